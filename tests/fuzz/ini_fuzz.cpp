// Fuzz target of the INI reader and writer: random file bytes plus a random read or write.
// Besides "no crash, no sanitizer report" it checks what a write may change: the written
// entry reads back as written, every other entry of the file reads as before, the bytes
// outside the written line stay as they were, and a second identical write changes nothing.
// Now and then the same call runs on a real file, which must agree with the in-memory rules.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzzsplit.hpp"
#include "tq/encoding.hpp"
#include "tq/ini.hpp"

namespace {

using tq::fuzz::Fail;

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// What a reader returns for a value written as `v` (blanks trimmed, one pair of quotes off).
std::string ReadBack(std::string_view v) {
  std::string_view t = TrimBlanks(v);
  if (t.size() >= 2 && t.front() == t.back() && (t.front() == '"' || t.front() == '\'')) {
    t = t.substr(1, t.size() - 2);
  }
  return std::string(t);
}

bool PlainAscii(std::string_view s) {
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) return false;
  }
  return true;
}

// How the file's bytes are read: 0 Windows-1252, 1 UTF-8, 2 UTF-8 after a byte-order mark
// (skipped), 3 UTF-16LE.
int Reading(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return 2;
  if (bytes.substr(0, 2) == "\xFF\xFE") return 3;
  bool high = false;
  for (char c : bytes) high = high || static_cast<unsigned char>(c) >= 0x80;
  return high && tq::IsValidUtf8(bytes) ? 1 : 0;
}

bool Utf16(std::string_view bytes) { return bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE"; }

// The (section, key) pairs a file holds, in UTF-8, parsed independently of the reader (at most
// `limit`). UTF-16 files are left out: their pairs are checked through the written entry only.
std::vector<std::pair<std::string, std::string>> Entries(std::string_view bytes,
                                                         std::size_t limit) {
  std::vector<std::pair<std::string, std::string>> out;
  if (Utf16(bytes)) return out;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const bool utf8 = tq::IsValidUtf8(bytes);
  auto text = [&](std::string_view s) { return utf8 ? std::string(s) : tq::Cp1252ToUtf8(s); };
  std::string section;
  std::size_t i = 0;
  while (i < bytes.size() && out.size() < limit) {
    std::size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = TrimBlanks(bytes.substr(i, end - i));
    i = end;
    if (i < bytes.size()) {
      // CRLF, CR or LF: one line end.
      const bool cr = bytes[i] == '\r';
      ++i;
      if (cr && i < bytes.size() && bytes[i] == '\n') ++i;
    }
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      if (close != std::string_view::npos) {
        section = text(TrimBlanks(line.substr(1, close - 1)));
        continue;
      }
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    out.emplace_back(section, text(TrimBlanks(line.substr(0, eq))));
  }
  return out;
}

std::size_t CountLineBreakBytes(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (c == '\r' || c == '\n') ? 1 : 0;
  return n;
}

// The bytes that differ between two files lie within one line (plus at most a new section
// header, its entry and a line end added before them).
void CheckOnlyOneLineChanged(std::string_view before, std::string_view after) {
  std::size_t p = 0;
  while (p < before.size() && p < after.size() && before[p] == after[p]) ++p;
  std::size_t s = 0;
  while (s < before.size() - p && s < after.size() - p &&
         before[before.size() - 1 - s] == after[after.size() - 1 - s]) {
    ++s;
  }
  std::string_view oldMiddle = before.substr(p, before.size() - p - s);
  std::string_view newMiddle = after.substr(p, after.size() - p - s);
  if (CountLineBreakBytes(oldMiddle) > 2) Fail("a write changed more than its own line");
  if (CountLineBreakBytes(newMiddle) > 6) Fail("a write added more than a section and an entry");
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder in memory when there is one: each atomic write syncs the disk.
std::filesystem::path ScratchBase() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// One scratch folder per fuzzing process, for the file round trips. Held by a pointer that is
// never freed, so the clean-up at exit can still read it.
const std::string& Scratch() {
  static const std::string* const dir = [] {
    std::string t = (ScratchBase() / "tq-fuzz-ini-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    auto* held = new std::string(t);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Scratch(), ec);
    });
    return held;
  }();
  return *dir;
}

void FileRoundTrip(const std::optional<std::string>& contents, const std::string& section,
                   const std::string& key, const std::optional<std::string>& value, bool write) {
  const std::string file = Scratch() + "/f.ini";
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (contents) {
    std::ofstream(file, std::ios::binary) << *contents;
  }
  if (!write) {
    std::string got = tq::ini::ReadString(file, section, key, "", 255);
    std::optional<std::string> want =
        tq::ini::FindValue(contents ? std::string_view(*contents) : "", section, key);
    std::string cut = tq::Utf8Left(want.value_or(""), 254);
    // The default's trailing blanks go; a found value keeps them.
    if (got != cut) Fail("ReadString on a file disagrees with FindValue");
    return;
  }
  tq::ini::Edit edit = tq::ini::ApplyWrite(contents, section, key, value);
  bool ok = tq::ini::WriteString(file, section, key, value);
  bool exists = std::filesystem::exists(file);
  std::string now = exists ? ReadAll(file) : std::string();
  switch (edit.result) {
    case tq::ini::Edit::Result::kChanged:
      if (!ok || !exists || now != edit.contents)
        Fail("WriteString wrote other bytes than ApplyWrite");
      break;
    case tq::ini::Edit::Result::kUnchanged:
      if (exists != contents.has_value() || (contents && now != *contents))
        Fail("an unchanged write touched the file");
      break;
    case tq::ini::Edit::Result::kRefused:
      if (ok) Fail("a refused write reported success");
      if (exists != contents.has_value() || (contents && now != *contents))
        Fail("a refused write touched the file");
      break;
  }
  for (const auto& entry : std::filesystem::directory_iterator(Scratch())) {
    if (entry.path().filename() != "f.ini") Fail("a write left a temporary file behind");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tq::fuzz::Fields f = tq::fuzz::Split(data, size, 4);
  const std::string& section = f.parts[0];
  const std::string& key = f.parts[1];
  std::optional<std::string> value = f.parts[2];
  std::optional<std::string> contents = f.parts[3];
  const bool write = (f.op & 1) != 0;
  if (f.op & 2) value.reset();     // a write without a value deletes the key
  if (f.op & 4) contents.reset();  // a missing file
  const bool onDisk = (f.op & 0xF8) == 0xF8;

  std::optional<std::string_view> view;
  if (contents) view = *contents;

  if (!write) {
    (void)tq::ini::FindValue(view.value_or(""), section, key);
    if (onDisk) FileRoundTrip(contents, section, key, value, false);
    return 0;
  }

  tq::ini::Edit edit = tq::ini::ApplyWrite(view, section, key, value);
  if (onDisk) FileRoundTrip(contents, section, key, value, true);
  if (edit.result == tq::ini::Edit::Result::kRefused) return 0;

  const std::string before = contents.value_or("");
  const std::string& after =
      edit.result == tq::ini::Edit::Result::kChanged ? edit.contents : before;
  std::optional<std::string> readBack = tq::ini::FindValue(after, section, key);

  // The written entry reads back as written (values the file's encoding holds exactly).
  if (value && PlainAscii(*value) && PlainAscii(section) && PlainAscii(key)) {
    if (readBack != ReadBack(*value)) Fail("the written entry does not read back");
  }
  if (!value && readBack && !Utf16(before) && Reading(before) == Reading(after)) {
    // Only the first of duplicate keys goes, as on the platform; a later one may show through.
    std::size_t same = 0;
    for (const auto& [s2, k2] : Entries(before, std::string::npos)) {
      if (tq::SameText(TrimBlanks(k2), TrimBlanks(key))) ++same;
    }
    if (same < 2) Fail("a deleted key is still found");
  }

  // A second identical write has nothing left to do (a delete may find a duplicate to take).
  if (edit.result == tq::ini::Edit::Result::kChanged) {
    if (value && Reading(before) == Reading(after) &&
        tq::ini::ApplyWrite(std::string_view(after), section, key, value).result !=
            tq::ini::Edit::Result::kUnchanged) {
      Fail("writing the same entry twice changed the file twice");
    }
    if (!Utf16(before)) CheckOnlyOneLineChanged(before, after);
  }

  // Every other entry reads as before. Only where the file is still read in the same encoding:
  // deleting the one line that is not UTF-8 can leave bytes that now read as UTF-8; those
  // bytes are kept, but the names they spell change with the reading.
  if (Reading(before) != Reading(after)) return 0;
  for (const auto& [s2, k2] : Entries(before, 64)) {
    if (tq::SameText(TrimBlanks(s2), TrimBlanks(section)) &&
        tq::SameText(TrimBlanks(k2), TrimBlanks(key)))
      continue;
    // Deleting the only line of a section can uncover a later section of the same name, whose
    // entries then read (first of duplicate sections, as on the platform).
    if (!value && tq::SameText(TrimBlanks(s2), TrimBlanks(section))) continue;
    if (tq::ini::FindValue(before, s2, k2) != tq::ini::FindValue(after, s2, k2)) {
      Fail("a write changed another entry");
    }
  }
  return 0;
}
