// Every file operation of the program that needs care: the descriptor, whole reads and writes,
// the atomic replacements with their durability, file times, names found whatever their letter
// case, and the file-size signal. The rest of the program reaches the file system through here
// (or through std::filesystem for plain questions), so this library is where another operating
// system's file code goes: one source file per platform where they differ.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tq {

// An open file descriptor, closed with the object. Move-only.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&&) = delete;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (it can report a delayed write error).
  bool Close();

 private:
  int fd_ = -1;
};

// Opens `path` for appending, creating it (mode 0644 less the umask) when missing; an empty
// handle when that fails or the path is empty.
FileHandle OpenForAppending(const std::string& path);

// Writes all of `bytes` at the descriptor's position, going on after an interrupted write.
// False (errno set) when a write fails.
bool WriteAll(int fd, std::string_view bytes);

// A whole regular file read at once, with its status as opened.
struct WholeFile {
  enum class Status { kOk, kMissing, kFailed };
  Status status = Status::kFailed;
  std::string bytes;
  struct stat info {};
};
WholeFile ReadWholeFile(const std::string& path);

// Whether the program may write the existing file `path` (`info` its status). A file without
// any write bit is read-only for the program even when it runs as root, as the read-only
// attribute is on Windows; otherwise the process's own write permission decides, as it would
// for an ordinary open.
bool MayWrite(const std::string& path, const struct stat& info);

// The file-size limit policy: a write past the process's limit fails with EFBIG and is
// reported like a full disk; the signal never ends the program in the middle of a file. The
// replacements of this library keep SIGXFSZ blocked while they write, so that holds in any
// process that uses them; the program also ignores the signal from its start, for the writes
// that SQLite and the logs make.
void IgnoreFileSizeSignal();

// What a replacement promises beyond atomicity. Both write a hidden temporary file beside the
// target and rename it over the target, so a reader or a killed program sees the old file or
// the new one, never a part.
enum class Durability {
  // The rename alone: a power loss soon after may still lose the new file. For files written
  // often and in small pieces, where flushing each write would cost seconds (the INI files).
  kRenameOnly,
  // The new file is flushed to disk before the rename and its folder after it, so the
  // replacement outlives a power loss once the call returns (the preset database).
  kFlushed,
};

// Replaces `target` by `bytes`. `old` is the replaced file's status (its mode and owner are
// kept), or nullptr for a new file (0666 less the umask). When no temporary file can be made
// beside an existing target (a folder without write permission, no free inode) the file is
// rewritten where it stands instead: not atomic, but the room for a longer file is taken
// before any byte changes, so a full disk or the size limit leaves the old bytes. False when
// the file could not be replaced; the old file is then unchanged.
bool ReplaceFileContents(const std::string& target, std::string_view bytes, const struct stat* old,
                         Durability durability);

// Replaces the file at `target` by a byte copy of `source`. The target keeps its mode and
// owner; a new target gets the mode of a plain file creation (never the source's: a private
// template must not make a private copy). Throws std::filesystem::filesystem_error on failure;
// the old target is then untouched and the temporary file removed.
void ReplaceFileAtomically(const std::string& source, const std::string& target,
                           Durability durability);

// File times of one file as the platform keeps them; a time the platform cannot read or set
// (the creation time on POSIX) stays empty.
struct FileTimes {
  std::optional<std::filesystem::file_time_type> creation;
  std::optional<std::filesystem::file_time_type> lastAccess;
  std::optional<std::filesystem::file_time_type> lastWrite;
};
// Both read and set the times only of a file that can be opened for writing without
// truncating it, as the platform's own time functions require; other files give empty times
// and are left alone. The last-access time is never restored.
FileTimes ReadFileTimes(const std::string& path);
void WriteFileTimes(const std::string& path, const FileTimes& times);

// The path of `name` in `folder`, found as Windows finds it: the exact spelling when it exists,
// else the entry whose name matches ignoring ASCII letter case (the first in byte order when
// several do), else the exact spelling. An empty folder stands for the root.
std::string PathIgnoringCase(const std::string& folder, const std::string& name);

}  // namespace tq
