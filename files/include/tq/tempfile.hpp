// The temporary file beside a file that is being replaced, for every writer of the program (the
// INI writer, the preset database copy): one name pattern, one lock, one way to take over the
// replaced file's mode, and the sweep that removes what a killed writer left behind.
//
// A temporary file is named ".<target name>.tq-XXXXXX" (six letters or digits) in the target's
// folder; the leading dot hides it from the program's own existence check. Its writer holds an
// exclusive flock on it from creation until the rename, and the kernel drops that lock when the
// writer dies, so a file of the pattern whose lock can be taken belongs to no running process.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace tq {

// True for a file name (no folder) of the temporary-file pattern.
bool IsTemporaryFileName(std::string_view name);

// Removes the leftovers of killed writers in `folder`: regular files named by the pattern whose
// lock no process holds. Everything else stays, and a file that cannot be removed is left
// quietly. Returns how many were removed.
int RemoveLeftoverTemporaryFiles(const std::string& folder);

// One temporary file, created and locked beside its target. Removed with the object unless it
// has been renamed over the target. Move-only.
class TemporaryFile {
 public:
  // Creates the file with the mode of a plain file creation (0666 less the umask). On failure
  // the object is empty and error() holds the errno of the last attempt.
  static TemporaryFile CreateBeside(const std::string& target);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  explicit operator bool() const { return fd_ >= 0 || lock_ >= 0; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  // The descriptor to write through; -1 once closed.
  int fd() const { return fd_; }

  // Gives the file the mode and owner of the file it replaces. Only a privileged process can
  // give it another owner; otherwise it keeps ours and the set-id bits are dropped. False when
  // the mode cannot be set.
  bool TakeModeAndOwnerOf(const struct stat& replaced);

  // Closes the descriptor written through and reports whether the close succeeded (a delayed
  // write error shows here). The lock is kept until the rename.
  bool CloseForWriting();

  // Renames the file over `target`; false (errno set) when that fails.
  bool RenameOver(const std::string& target);

 private:
  TemporaryFile() = default;
  std::string path_;
  int fd_ = -1;
  int lock_ =
      -1;  // a second descriptor of the same open file: holds the lock after CloseForWriting
  int error_ = 0;
  bool renamed_ = false;
};

}  // namespace tq
