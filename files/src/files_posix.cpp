// The POSIX side of the careful file operations: descriptors, whole reads and writes, the
// file-size signal, the two atomic replacements through a locked temporary file and file times.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "tq/files.hpp"
#include "tq/tempfile.hpp"

namespace tq {
namespace {

namespace fs = std::filesystem;

// Blocks SIGXFSZ in this thread while it lives; one raised by a write of its own is taken back
// before the mask is restored, so the write just fails with EFBIG.
class FileSizeSignalGuard {
 public:
  FileSizeSignalGuard() {
    sigemptyset(&xfsz_);
    sigaddset(&xfsz_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &xfsz_, &old_);
    sigset_t pending;
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGXFSZ) == 1;
  }
  ~FileSizeSignalGuard() {
    sigset_t pending;
    if (!pendingBefore_ && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
      const timespec now{0, 0};
      sigtimedwait(&xfsz_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
  FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

 private:
  sigset_t xfsz_;
  sigset_t old_;
  bool pendingBefore_ = false;
};

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

// Where the end of a replacement stopped.
enum class Commit { kDone, kFlushFailed, kCloseFailed, kRenameFailed };

// The end every replacement shares: the flush its durability asks for, the close that shows a
// delayed write error, the rename, and for a flushed replacement the flush of the folder that
// makes the rename itself durable. errno tells why a step failed.
Commit CommitOver(TemporaryFile& temp, const std::string& target, Durability durability) {
  if (durability == Durability::kFlushed && ::fsync(temp.fd()) != 0) return Commit::kFlushFailed;
  if (!temp.CloseForWriting()) return Commit::kCloseFailed;
  if (!temp.RenameOver(target)) return Commit::kRenameFailed;
  if (durability == Durability::kFlushed) {
    const fs::path parent = fs::path(target).parent_path();
    const FileHandle folder(
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
  }
  return Commit::kDone;
}

// Rewrites `target` where it stands (see ReplaceFileContents). This one write is not atomic:
// a kill in the middle leaves a torn file. The mode and owner stay those of the file.
bool WriteInPlace(const std::string& target, std::string_view bytes, const struct stat& old) {
  FileHandle fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
  struct stat now {};
  // The file read before must still be the one written.
  if (!fd || ::fstat(fd.get(), &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
    return false;
  }
  const auto newSize = static_cast<off_t>(bytes.size());
  const FileSizeSignalGuard guard;
  if (newSize > now.st_size && ::posix_fallocate(fd.get(), 0, newSize) != 0) {
    // Where the file system cannot reserve, the C library writes the room instead and may have
    // lengthened the file before it failed.
    [[maybe_unused]] const int restored = ::ftruncate(fd.get(), now.st_size);
    return false;
  }
  // A descriptor just opened stands at the file's start: the write begins there.
  bool ok = WriteAll(fd.get(), bytes) && ::ftruncate(fd.get(), newSize) == 0;
  return fd.Close() && ok;
}

// The platform's "open for writing without truncating": the times are only read and set when
// the file can be opened so.
bool CanOpenForWriting(const std::string& path) {
  const FileHandle fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  return static_cast<bool>(fd);
}

}  // namespace

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileHandle::Close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

FileHandle OpenForAppending(const std::string& path) {
  if (path.empty()) return FileHandle();
  return FileHandle(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

WholeFile ReadWholeFile(const std::string& path) {
  WholeFile f;
  const FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    f.status = errno == ENOENT ? WholeFile::Status::kMissing : WholeFile::Status::kFailed;
    return f;
  }
  if (::fstat(fd.get(), &f.info) != 0 || !S_ISREG(f.info.st_mode)) return f;
  f.bytes.reserve(static_cast<std::size_t>(f.info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return f;
    }
    f.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  f.status = WholeFile::Status::kOk;
  return f;
}

bool MayWrite(const std::string& path, const struct stat& info) {
  return (info.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool ReplaceFileContents(const std::string& target, std::string_view bytes, const struct stat* old,
                         Durability durability) {
  TemporaryFile temp = TemporaryFile::CreateBeside(target);
  if (!temp) return old != nullptr && WriteInPlace(target, bytes, *old);
  bool ok = old == nullptr || temp.TakeModeAndOwnerOf(*old);
  {
    const FileSizeSignalGuard guard;
    ok = ok && WriteAll(temp.fd(), bytes);
  }
  // Leaving early destroys `temp`, which removes the file.
  return ok && CommitOver(temp, target, durability) == Commit::kDone;
}

void ReplaceFileAtomically(const std::string& source, const std::string& target,
                           Durability durability) {
  struct stat replaced {};
  const bool replacing = ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  const FileHandle in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) Fail("cannot open the file to copy", source, errno);
  // A hidden name: the existence check never takes the temporary file for a real one. A kill
  // leaves it for the next start's sweep.
  TemporaryFile temp = TemporaryFile::CreateBeside(target);
  if (!temp) Fail("cannot create a temporary file beside", target, temp.error());
  // Leaving early destroys `temp`, which removes the file.
  if (replacing && !temp.TakeModeAndOwnerOf(replaced))
    Fail("cannot give the copy the mode of", target, errno);
  {
    const FileSizeSignalGuard guard;
    char buf[1 << 16];
    for (;;) {
      const ssize_t got = ::read(in.get(), buf, sizeof buf);
      if (got < 0) {
        if (errno == EINTR) continue;
        Fail("cannot read " + source + " while copying to", target, errno);
      }
      if (got == 0) break;
      if (!WriteAll(temp.fd(), std::string_view(buf, static_cast<std::size_t>(got)))) {
        Fail("cannot write the copy of " + source + " for", target, errno);
      }
    }
  }
  switch (CommitOver(temp, target, durability)) {
    case Commit::kDone: return;
    case Commit::kFlushFailed: Fail("cannot flush the copy for", target, errno);
    case Commit::kCloseFailed: Fail("cannot close the copy for", target, errno);
    case Commit::kRenameFailed: Fail("cannot rename the copy over", target, errno);
  }
}

FileTimes ReadFileTimes(const std::string& path) {
  FileTimes t;
  if (!CanOpenForWriting(path)) return t;
  t.lastWrite = fs::last_write_time(path);
  return t;
}

void WriteFileTimes(const std::string& path, const FileTimes& times) {
  if (!CanOpenForWriting(path)) return;
  // The last-access time is not restored; POSIX has no settable creation time.
  if (times.lastWrite) fs::last_write_time(path, *times.lastWrite);
}

}  // namespace tq
