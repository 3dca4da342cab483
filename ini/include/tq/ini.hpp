// The program's own INI reader and writer. They behave like the Windows private-profile
// functions (case-insensitive sections and keys, first of duplicates, one pair of quotes
// stripped, ";" comment lines, CRLF/LF/CR line ends, BOM and encoding detection), and go
// beyond them in two ways: every line a write does not change keeps its bytes, and every
// write replaces the file atomically (temporary file in the same folder, then rename), but for
// one case: a writable file in a folder where no temporary file can be made is rewritten where
// it stands. A replaced file keeps its mode and owner; a new one gets 0666 less the umask.
//
// Text passed in and out is UTF-8. Files are Windows-1252 unless their bytes say UTF-8
// (valid UTF-8 holding a non-ASCII character, or a UTF-8 BOM) or UTF-16LE (its BOM);
// a write keeps the file's encoding and line-end style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tq::ini {

// Like GetPrivateProfileString: the value of section/key in the file, or `fallback` with its
// trailing blanks removed when the file, section or key is missing. At most size - 1
// characters (code points) are returned. Never fails: an unreadable file reads as missing.
std::string ReadString(const std::string& file, std::string_view section, std::string_view key,
                       std::string_view fallback, std::size_t size);

// Like GetPrivateProfileInt: the value read as a C number from its start (decimal, or hex
// after "0x"), taken modulo 2^32; `fallback` when the key is missing or its value empty.
std::uint32_t ReadInt(const std::string& file, std::string_view section, std::string_view key,
                      std::int32_t fallback);

// Like WritePrivateProfileString: creates the file and the section as needed and replaces the
// entry; std::nullopt removes the key. Returns false when the write failed (missing folder,
// no permission, full disk), in which case the file is unchanged. A file without any write
// permission bit is never written, even by root (as a read-only file on Windows). Writing the value
// an entry already has leaves the file untouched.
bool WriteString(const std::string& file, std::string_view section, std::string_view key,
                 const std::optional<std::string>& value);

// --- The same rules on bytes in memory: no file system involved (tests and fuzzing) ---------
// `contents` is a file's bytes, std::nullopt for a missing file.

// The value of section/key as the readers see it (blanks and one pair of quotes removed, not
// cut to a buffer size), or std::nullopt when the section or key is missing.
std::optional<std::string> FindValue(std::string_view contents, std::string_view section,
                                     std::string_view key);

// What a write does to a file's bytes. kUnchanged: the file is to be left as it is (the entry
// already holds the value, or there is nothing to delete). kRefused: the file cannot hold the
// entry on one line (a line break in the section, key or value, "]" in the section, "=" in
// the key, or a key that would read as a header or comment).
struct Edit {
  enum class Result { kUnchanged, kChanged, kRefused };
  Result result = Result::kUnchanged;
  std::string contents;  // the new bytes when kChanged
};
Edit ApplyWrite(std::optional<std::string_view> contents, std::string_view section,
                std::string_view key, const std::optional<std::string>& value);

// What ReadString and ReadInt return for a value FindValue gave (std::nullopt: missing).
std::string StringValue(const std::optional<std::string>& value, std::string_view fallback,
                        std::size_t size);
std::uint32_t IntValue(const std::optional<std::string>& value, std::int32_t fallback);

}  // namespace tq::ini
