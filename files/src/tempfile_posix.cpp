// Temporary files beside replaced files: creation under the lock, the replaced file's mode and
// owner, the rename, and the sweep of killed writers' leftovers.
#include "tq/tempfile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tempname.hpp"

namespace tq {
namespace {

namespace fs = std::filesystem;

void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

int RemoveLeftoverTemporaryFiles(const std::string& folder) {
  int removed = 0;
  std::error_code ec;
  // Increments with an error code: a folder that cannot be read further ends the sweep quietly.
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!IsTemporaryFileName(it->path().filename().string())) continue;
    const std::string path = it->path().string();
    // O_NOFOLLOW: a link of that name is not ours. O_NONBLOCK: opening a FIFO must not hang.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // A running writer holds the lock, so only a dead writer's file can be locked here. The
    // name must still lead to the file that was locked when it is removed.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

TemporaryFile TemporaryFile::CreateBeside(const std::string& target) {
  TemporaryFile t;
  const fs::path path(target);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string targetName = path.filename().string();
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name = NewTemporaryFileName(targetName);
    t.path_ = (folder / name).string();
    // 0666: the umask (and a default ACL of the folder) make the mode of a plain new file.
    t.fd_ = ::open(t.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (t.fd_ < 0) {
      t.error_ = errno;
      if (t.error_ == EEXIST) continue;
      return t;
    }
    int locked = -1;
    while ((locked = ::flock(t.fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    t.lock_ = locked == 0 ? ::fcntl(t.fd_, F_DUPFD_CLOEXEC, 0) : -1;
    struct stat st {};
    if (t.lock_ < 0 || ::fstat(t.fd_, &st) != 0) {
      t.error_ = errno;
      ::unlink(t.path_.c_str());
      CloseQuietly(t.fd_);
      CloseQuietly(t.lock_);
      return t;
    }
    // Another start's sweep can take a new file for a leftover in the moment between its
    // creation and the lock, and remove it; then its name is gone and another is tried.
    if (st.st_nlink == 0) {
      CloseQuietly(t.fd_);
      CloseQuietly(t.lock_);
      t.error_ = ENOENT;
      continue;
    }
    t.error_ = 0;
    return t;
  }
  return t;
}

TemporaryFile::~TemporaryFile() {
  if (!renamed_ && *this) ::unlink(path_.c_str());
  CloseQuietly(fd_);
  CloseQuietly(lock_);
}

bool TemporaryFile::TakeModeAndOwnerOf(const struct stat& replaced) {
  const int fd = fd_ >= 0 ? fd_ : lock_;
  bool sameOwner = replaced.st_uid == ::geteuid() && replaced.st_gid == ::getegid();
  if (!sameOwner) sameOwner = ::fchown(fd, replaced.st_uid, replaced.st_gid) == 0;
  // Set-id bits belong to the owner they were given for; a file that keeps ours drops them.
  const mode_t bits = sameOwner ? 07777 : 0777;
  return ::fchmod(fd, replaced.st_mode & bits) == 0;
}

bool TemporaryFile::CloseForWriting() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

bool TemporaryFile::RenameOver(const std::string& target) {
  if (!*this || ::rename(path_.c_str(), target.c_str()) != 0) return false;
  renamed_ = true;
  return true;
}

}  // namespace tq
