// Several entries of one INI file read and written in a row, with the file read once and
// replaced once. Each read and write gives what the single-call functions of tq/ini.hpp give at
// that point of the sequence, and the bytes left in the file equal those of the single writes
// made one after another; only the file system sees one replacement instead of one per entry.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tq::ini {

class Batch {
 public:
  // Reads `file` (a link is followed, as a single write follows it). Never fails: a file that
  // cannot be read reads as missing and refuses every write, as it would call by call.
  explicit Batch(std::string file);

  // The path given to the constructor.
  const std::string& File() const { return file_; }

  // As ReadString and ReadInt of tq/ini.hpp, on the file with the writes of this batch applied.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback,
                         std::size_t size) const;
  std::uint32_t ReadInt(std::string_view section, std::string_view key,
                        std::int32_t fallback) const;

  // As WriteString of tq/ini.hpp, applied in memory: false where that call would fail before
  // touching the file (a missing folder, a read-only or unreadable file, an entry that cannot
  // stand on one line); true otherwise.
  bool WriteString(std::string_view section, std::string_view key,
                   const std::optional<std::string>& value);

  // Replaces the file once with every write applied; nothing is touched when no write changed
  // it. False when the replacement failed: the file then keeps its old bytes. After a commit
  // the batch goes on from the bytes written.
  bool Commit();

 private:
  std::string file_;
  std::string target_;  // the file a link leads to
  bool writable_ = false;
  bool existed_ = false;                 // the file stood there when read
  struct stat info_ {};                  // its status then, kept by the replacement
  std::optional<std::string> contents_;  // nullopt while the file is missing
  bool changed_ = false;
};

}  // namespace tq::ini
