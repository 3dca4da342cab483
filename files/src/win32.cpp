// The Windows side's shared helpers (see win32.hpp).
#include "win32.hpp"

#include <cerrno>

namespace tq::win32 {

// Asks for the converted length first, then fills a string of exactly that size; the input length
// is passed explicitly, so no terminator is counted. Empty input returns at once.
std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

// The same two-call measure-then-fill scheme, in the other direction.
std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// Slashes become backslashes first, so "C:/a/b" turns into "C:\a\b".
std::wstring FilePath(const std::string& utf8) {
  std::wstring path = Wide(utf8);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  // Short paths and paths already carrying the "\\?\" prefix pass unchanged. Longer ones get the
  // prefix, which lifts the MAX_PATH limit.
  if (path.size() < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0) return path;
  // "\\?\" paths are taken literally: "." and ".." must be resolved before.
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  // If the full path cannot be found, the path is returned unprefixed.
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  // The first call counts the terminator and this one does not, so the resize drops the trailing
  // null.
  const DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(written);
  // A network path such as "\\server\share\x" becomes "\\?\UNC\server\share\x".
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    // Any Windows error not listed here is reported as EIO.
    default: return EIO;
  }
}

int SetErrnoFromLastError() {
  errno = ErrnoOf(GetLastError());
  return errno;
}

// These two errors mean another process has the file open or locked; waiting may clear them.
bool IsHeldByAnother(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Retries every 50 ms while the file is held by another process, until kSharingWaitMilliseconds
// have passed. Any other error returns at once.
HANDLE OpenWaitingForSharing(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                             DWORD flags) {
  const ULONGLONG until = GetTickCount64() + kSharingWaitMilliseconds;
  for (;;) {
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD error = GetLastError();
    if (!IsHeldByAnother(error) || GetTickCount64() >= until) {
      // Sets the open's error again, so the caller's SetErrnoFromLastError sees it and not one
      // left by the clock call.
      SetLastError(error);
      return h;
    }
    Sleep(50);
  }
}

}  // namespace tq::win32
