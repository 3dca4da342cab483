// The Windows side of the careful file operations: descriptors, whole reads and writes, the two
// atomic replacements through a locked temporary file, and file times. Every file is opened
// through the wide-character functions with the path converted from UTF-8 (win32.hpp); a file
// that another process holds open without sharing is waited for a bounded time.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <system_error>

#include "tq/files.hpp"
#include "tq/pathnames.hpp"
#include "tq/tempfile.hpp"
#include "win32.hpp"

namespace tq {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw fs::filesystem_error(what, PathFromUtf8(path),
                             std::error_code(err, std::generic_category()));
}

// The attributes a replacement carries over to the new file. Read-only is never among them: a
// read-only file is not replaced at all.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The attributes of `path`, or INVALID_FILE_ATTRIBUTES when it does not exist.
DWORD AttributesOf(const std::string& path) {
  return GetFileAttributesW(win32::FilePath(path).c_str());
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Gives the temporary file the attributes of the file it replaces (`replaced`), or those of a
// plain new file. The temporary file is hidden until then.
bool GiveAttributes(TemporaryFile& temp, DWORD replaced) {
  FILE_BASIC_INFO info{};
  info.FileAttributes = replaced == INVALID_FILE_ATTRIBUTES
                            ? FILE_ATTRIBUTE_ARCHIVE
                            : (replaced & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
  // Zero times leave the times as they are.
  if (SetFileInformationByHandle(HandleOf(temp.fd()), FileBasicInfo, &info, sizeof info)) {
    return true;
  }
  win32::SetErrnoFromLastError();
  return false;
}

// Where the end of a replacement stopped.
enum class Commit { kDone, kFlushFailed, kCloseFailed, kRenameFailed };

// The end both replacements share: the flush its durability asks for and the rename, which
// MOVEFILE_WRITE_THROUGH makes durable when it returns. errno tells why a step failed.
Commit CommitOver(TemporaryFile& temp, const std::string& target, Durability durability) {
  if (durability == Durability::kFlushed && !FlushFileBuffers(HandleOf(temp.fd()))) {
    win32::SetErrnoFromLastError();
    return Commit::kFlushFailed;
  }
  if (!temp.CloseForWriting()) return Commit::kCloseFailed;
  if (!temp.RenameOver(target)) return Commit::kRenameFailed;
  return Commit::kDone;
}

// Rewrites `target` where it stands, when no temporary file can be made beside it: not atomic,
// but the room for a longer file is taken before any byte changes.
bool WriteInPlace(const std::string& target, std::string_view bytes) {
  const win32::Handle h(win32::OpenWaitingForSharing(win32::FilePath(target), GENERIC_WRITE,
                                                     FILE_SHARE_READ, OPEN_EXISTING,
                                                     FILE_ATTRIBUTE_NORMAL));
  LARGE_INTEGER oldSize{};
  if (!h || !GetFileSizeEx(h.get(), &oldSize)) return false;
  LARGE_INTEGER newSize{};
  newSize.QuadPart = static_cast<LONGLONG>(bytes.size());
  const LARGE_INTEGER start{};
  if (newSize.QuadPart > oldSize.QuadPart &&
      (!SetFilePointerEx(h.get(), newSize, nullptr, FILE_BEGIN) || !SetEndOfFile(h.get()))) {
    return false;
  }
  if (!SetFilePointerEx(h.get(), start, nullptr, FILE_BEGIN)) return false;
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h.get(), bytes.data(), chunk, &put, nullptr)) return false;
    bytes.remove_prefix(put);
  }
  return SetEndOfFile(h.get()) != 0;
}

// FILETIME counts 100 ns since 1601; the system clock since 1970.
constexpr std::int64_t kFileTimeTo1970 = 116444736000000000;

fs::file_time_type FromFileTime(const FILETIME& ft) {
  const std::int64_t ticks =
      (static_cast<std::int64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) - kFileTimeTo1970;
  const std::chrono::sys_time<std::chrono::nanoseconds> sys{std::chrono::nanoseconds(ticks * 100)};
  return std::chrono::time_point_cast<fs::file_time_type::duration>(
      std::chrono::file_clock::from_sys(sys));
}

FILETIME ToFileTime(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  const std::int64_t ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count() / 100 +
      kFileTimeTo1970;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  return ft;
}

// The platform's own time functions want a handle opened for writing without truncating.
win32::Handle OpenForTimes(const std::string& path) {
  return win32::Handle(CreateFileW(win32::FilePath(path).c_str(),
                                   GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::_close(fd_);
}

bool FileHandle::Close() {
  const int fd = fd_;
  fd_ = -1;
  return ::_close(fd) == 0;
}

FileHandle OpenForAppending(const std::string& path) {
  if (path.empty()) return FileHandle();
  HANDLE h = win32::OpenWaitingForSharing(win32::FilePath(path), FILE_APPEND_DATA | SYNCHRONIZE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) {
    win32::SetErrnoFromLastError();
    return FileHandle();
  }
  const int fd =
      ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_APPEND | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return FileHandle(fd);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int put = ::_write(fd, bytes.data(), chunk);
    if (put < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

WholeFile ReadWholeFile(const std::string& path) {
  WholeFile f;
  const win32::Handle h(win32::OpenWaitingForSharing(
      win32::FilePath(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!h) {
    f.status = win32::SetErrnoFromLastError() == ENOENT ? WholeFile::Status::kMissing
                                                        : WholeFile::Status::kFailed;
    return f;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return f;
  }
  const auto size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  // The read-only attribute stands where POSIX keeps the write bits.
  f.info.st_mode = static_cast<decltype(f.info.st_mode)>(
      _S_IFREG | _S_IREAD | ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0 : _S_IWRITE));
  f.info.st_size = static_cast<decltype(f.info.st_size)>(size);
  f.bytes.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr)) {
      win32::SetErrnoFromLastError();
      return f;
    }
    if (got == 0) break;
    f.bytes.append(buffer, got);
  }
  f.status = WholeFile::Status::kOk;
  return f;
}

bool MayWrite(const std::string& path, const struct stat& info) {
  const DWORD attributes = AttributesOf(path);
  return (info.st_mode & _S_IWRITE) != 0 && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

void IgnoreFileSizeSignal() {
  // Windows has no file-size signal: a write beyond a quota fails like a full disk.
}

bool ReplaceFileContents(const std::string& target, std::string_view bytes, const struct stat* old,
                         Durability durability) {
  const DWORD replaced = AttributesOf(target);
  if (replaced != INVALID_FILE_ATTRIBUTES && (replaced & FILE_ATTRIBUTE_READONLY) != 0) {
    errno = EACCES;
    return false;
  }
  TemporaryFile temp = TemporaryFile::CreateBeside(target);
  if (!temp) return old != nullptr && WriteInPlace(target, bytes);
  // Leaving early destroys `temp`, which removes the file.
  return GiveAttributes(temp, replaced) && WriteAll(temp.fd(), bytes) &&
         CommitOver(temp, target, durability) == Commit::kDone;
}

void ReplaceFileAtomically(const std::string& source, const std::string& target,
                           Durability durability) {
  const DWORD replaced = AttributesOf(target);
  if (replaced != INVALID_FILE_ATTRIBUTES && (replaced & FILE_ATTRIBUTE_READONLY) != 0) {
    Fail("the file is read-only and cannot be replaced", target, EACCES);
  }
  const win32::Handle in(win32::OpenWaitingForSharing(
      win32::FilePath(source), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!in) Fail("cannot open the file to copy", source, win32::SetErrnoFromLastError());
  TemporaryFile temp = TemporaryFile::CreateBeside(target);
  if (!temp) Fail("cannot create a temporary file beside", target, temp.error());
  // Leaving early destroys `temp`, which removes the file.
  if (!GiveAttributes(temp, replaced)) {
    Fail("cannot give the copy the attributes of", target, errno);
  }
  char buf[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in.get(), buf, sizeof buf, &got, nullptr)) {
      Fail("cannot read " + source + " while copying to", target, win32::SetErrnoFromLastError());
    }
    if (got == 0) break;
    if (!WriteAll(temp.fd(), std::string_view(buf, got))) {
      Fail("cannot write the copy of " + source + " for", target, errno);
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
  const win32::Handle h = OpenForTimes(path);
  FILETIME creation, access, write;
  if (!h || !GetFileTime(h.get(), &creation, &access, &write)) return t;
  t.creation = FromFileTime(creation);
  t.lastAccess = FromFileTime(access);
  t.lastWrite = FromFileTime(write);
  return t;
}

void WriteFileTimes(const std::string& path, const FileTimes& times) {
  const win32::Handle h = OpenForTimes(path);
  if (!h) return;
  FILETIME creation{}, write{};
  if (times.creation) creation = ToFileTime(*times.creation);
  if (times.lastWrite) write = ToFileTime(*times.lastWrite);
  // The last-access time is not restored.
  if (!SetFileTime(h.get(), times.creation ? &creation : nullptr, nullptr,
                   times.lastWrite ? &write : nullptr)) {
    Fail("cannot set the file times of", path, win32::SetErrnoFromLastError());
  }
}

}  // namespace tq
