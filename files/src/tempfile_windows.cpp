// Temporary files beside replaced files on Windows. The writer's open handle is the lock: it
// shares nothing but deletion, so another process can neither open the file nor take it for a
// leftover while the writer lives, and Windows closes the handle when the writer dies. The
// file is hidden, so no existence check takes it for a real one; the replacement gives it the
// replaced file's attributes before the rename.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <filesystem>

#include "tempname.hpp"
#include "tq/pathnames.hpp"
#include "tq/tempfile.hpp"
#include "win32.hpp"

namespace tq {
namespace {

namespace fs = std::filesystem;

void CloseQuietly(int& fd) {
  if (fd >= 0) ::_close(fd);
  fd = -1;
}

}  // namespace

int RemoveLeftoverTemporaryFiles(const std::string& folder) {
  int removed = 0;
  std::error_code ec;
  const fs::path where = folder.empty() ? fs::path(".") : PathFromUtf8(folder);
  // Increments with an error code: a folder that cannot be read further ends the sweep quietly.
  for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsTemporaryFileName(Utf8FromPath(it->path().filename()))) continue;
    // Sharing nothing, the open fails while a writer still holds the file; a link of that name
    // is opened as itself, not followed. The file goes when the handle closes.
    const win32::Handle h(CreateFileW(
        win32::FilePath(Utf8FromPath(it->path())).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
        nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (h && GetFileInformationByHandle(h.get(), &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      ++removed;
    } else if (h) {
      // Not a leftover file after all: keep it.
      FILE_DISPOSITION_INFO keep{FALSE};
      SetFileInformationByHandle(h.get(), FileDispositionInfo, &keep, sizeof keep);
    }
  }
  return removed;
}

TemporaryFile TemporaryFile::CreateBeside(const std::string& target) {
  TemporaryFile t;
  const fs::path path = PathFromUtf8(target);
  const std::string folder = path.has_parent_path() ? Utf8FromPath(path.parent_path()) : ".";
  const std::string targetName = Utf8FromPath(path.filename());
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    t.path_ = folder + PathSeparator() + NewTemporaryFileName(targetName);
    HANDLE h = CreateFileW(win32::FilePath(t.path_).c_str(), GENERIC_WRITE | DELETE,
                           FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      t.error_ = win32::SetErrnoFromLastError();
      if (t.error_ == EEXIST) continue;
      return t;
    }
    t.fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (t.fd_ < 0) {
      t.error_ = errno;
      DeleteFileW(win32::FilePath(t.path_).c_str());
      CloseHandle(h);
      return t;
    }
    // One descriptor serves for writing and as the lock; CloseForWriting keeps it open.
    t.lock_ = t.fd_;
    t.error_ = 0;
    return t;
  }
  return t;
}

TemporaryFile::~TemporaryFile() {
  // Deletion is shared: the file goes once the handle below is closed.
  if (!renamed_ && *this) DeleteFileW(win32::FilePath(path_).c_str());
  fd_ = -1;
  CloseQuietly(lock_);
}

bool TemporaryFile::TakeModeAndOwnerOf(const struct stat&) {
  // Windows keeps no mode bits or owner here: the replacement itself gives the file the replaced
  // file's attributes, and the folder's inherited access rules apply to it as to the old file.
  return true;
}

bool TemporaryFile::CloseForWriting() {
  if (fd_ < 0) return true;
  fd_ = -1;
  // The handle stays open as the lock until the rename; a write error shows in the flush, which
  // a replacement that needs it asks for.
  return true;
}

bool TemporaryFile::RenameOver(const std::string& target) {
  if (!*this) return false;
  const std::wstring from = win32::FilePath(path_);
  const std::wstring to = win32::FilePath(target);
  const ULONGLONG until = GetTickCount64() + win32::kSharingWaitMilliseconds;
  for (;;) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      renamed_ = true;
      CloseQuietly(lock_);
      return true;
    }
    const DWORD error = GetLastError();
    // A target that another process holds open without sharing deletion cannot be replaced
    // until it lets go (the read-only attribute, which also refuses, is checked before).
    const bool held = win32::IsHeldByAnother(error) || error == ERROR_ACCESS_DENIED;
    if (!held || GetTickCount64() >= until) {
      errno = win32::ErrnoOf(error);
      return false;
    }
    Sleep(50);
  }
}

}  // namespace tq
