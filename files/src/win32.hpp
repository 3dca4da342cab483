// The Windows side's shared helpers: UTF-8 and UTF-16 conversions at the API boundary, paths
// for the wide file functions, Win32 errors as errno values, one owner per handle, and the
// bounded wait for a file that another process holds open.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tq::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The UTF-16 path for the wide file functions: "/" written as "\", and a path of MAX_PATH
// characters or more made absolute and given the "\\?\" prefix (UNC paths "\\?\UNC\"), so that
// a long path is used whole instead of being cut or refused.
std::wstring FilePath(const std::string& utf8);

// The errno value of a Win32 error code, so that failures read as they do on POSIX.
int ErrnoOf(DWORD error);

// Sets errno from GetLastError() and returns it.
int SetErrnoFromLastError();

// An open Win32 file handle, closed with the object. Move-only.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&&) = delete;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Another process that holds a file open without sharing it makes an open or a rename fail
// with a sharing violation. Such an attempt is repeated for up to this long, the time the
// database engine waits for a locked database, and then fails.
constexpr DWORD kSharingWaitMilliseconds = 5000;

// Whether `error` means that another process holds the file.
bool IsHeldByAnother(DWORD error);

// CreateFileW, repeated while another process holds the file (see kSharingWaitMilliseconds).
HANDLE OpenWaitingForSharing(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                             DWORD flags);

}  // namespace tq::win32
