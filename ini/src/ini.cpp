// The program's own INI reader and writer. A file is scanned line by line in its own encoding;
// only the lines a lookup has to understand are decoded to UTF-8, and a write splices the one
// changed line into the original bytes, so every other byte (binary garbage and NULs included)
// stays as it was. Every call reads the file anew, and a write replaces the file atomically.
#include "tq/ini.hpp"

#include "tq/encoding.hpp"
#include "tq/files.hpp"
#include "tq/ini_batch.hpp"

namespace tq::ini {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeadingBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

void AppendUtf16Le(std::string& out, unsigned long unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

bool HasHighByte(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

enum class Encoding { kCp1252, kUtf8, kUtf16Le };

// A line of a file: its text is [begin, end), its line end [end, next).
struct Line {
  std::size_t begin;
  std::size_t end;
  std::size_t next;
  bool HasLineEnd() const { return next > end; }
};

// A file's bytes with the encoding, byte-order mark and line-end style they show.
class Document {
 public:
  explicit Document(std::string_view bytes) : bytes_(bytes) {
    if (bytes.starts_with(kUtf16LeBom)) {
      encoding_ = Encoding::kUtf16Le, start_ = kUtf16LeBom.size(), unit_ = 2;
    } else if (bytes.starts_with(kUtf8Bom)) {
      encoding_ = Encoding::kUtf8, start_ = kUtf8Bom.size();
    } else if (HasHighByte(bytes) && IsValidUtf8(bytes)) {
      encoding_ = Encoding::kUtf8;
    }
    // The first line end found sets the style of added lines; a file without one gets CRLF.
    eol_ = Encode("\r\n");
    for (std::size_t pos = start_; pos < bytes_.size();) {
      const Line line = NextLine(pos);
      if (line.HasLineEnd()) {
        eol_ = std::string(bytes_.substr(line.end, line.next - line.end));
        break;
      }
      pos = line.next;
    }
  }

  std::string_view bytes() const { return bytes_; }
  std::size_t start() const { return start_; }
  const std::string& eol() const { return eol_; }

  Line NextLine(std::size_t pos) const {
    const std::size_t n = bytes_.size();
    if (unit_ == 1) {
      const std::size_t e = bytes_.find_first_of("\r\n", pos);
      if (e == std::string_view::npos) return {pos, n, n};
      if (bytes_[e] == '\r' && e + 1 < n && bytes_[e + 1] == '\n') return {pos, e, e + 2};
      return {pos, e, e + 1};
    }
    // UTF-16LE: line ends are whole units; an odd last byte belongs to the last line.
    for (std::size_t e = pos; e + 1 < n; e += 2) {
      const unsigned u = UnitAt(e);
      if (u == '\n') return {pos, e, e + 2};
      if (u == '\r') {
        if (e + 3 < n && UnitAt(e + 2) == '\n') return {pos, e, e + 4};
        return {pos, e, e + 2};
      }
    }
    return {pos, n, n};
  }

  // What completes a UTF-16LE file cut in the middle of a unit, so that added lines stay aligned.
  std::string_view UnitPadding() const {
    return unit_ == 2 && (bytes_.size() - start_) % 2 != 0 ? std::string_view("\0", 1)
                                                           : std::string_view();
  }

  bool EndsWithLineEnd() const {
    if (bytes_.size() <= start_) return true;
    return NextLineEndAtEnd();
  }

  // The line's text in UTF-8; `scratch` holds it when it had to be converted.
  std::string_view Text(const Line& line, std::string& scratch) const {
    const std::string_view raw = bytes_.substr(line.begin, line.end - line.begin);
    switch (encoding_) {
      case Encoding::kUtf8: return raw;
      case Encoding::kCp1252:
        if (!HasHighByte(raw)) return raw;
        scratch = Cp1252ToUtf8(raw);
        return scratch;
      case Encoding::kUtf16Le: scratch = DecodeUtf16(line); return scratch;
    }
    return raw;
  }

  // True when the file's encoding holds every character of the UTF-8 text (Encode loses none).
  bool Holds(std::string_view utf8) const {
    if (!IsValidUtf8(utf8)) return false;
    return encoding_ != Encoding::kCp1252 || Cp1252ToUtf8(Utf8ToCp1252(utf8)) == utf8;
  }

  // UTF-8 text in the file's encoding; what the encoding cannot hold becomes "?".
  std::string Encode(std::string_view utf8) const {
    if (encoding_ == Encoding::kCp1252) return Utf8ToCp1252(utf8);
    std::string out;
    out.reserve(utf8.size() * unit_);
    for (std::size_t i = 0; i < utf8.size();) {
      const Utf8Char c = DecodeUtf8(utf8, i);
      i += c.len;
      if (encoding_ == Encoding::kUtf8) {
        if (c.cp == kInvalidCodePoint) {
          out += '?';
        } else {
          out.append(utf8.substr(i - c.len, c.len));
        }
        continue;
      }
      const unsigned long cp = c.cp == kInvalidCodePoint ? '?' : static_cast<unsigned long>(c.cp);
      if (cp >= 0x10000) {
        AppendUtf16Le(out, 0xD800 + ((cp - 0x10000) >> 10));
        AppendUtf16Le(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        AppendUtf16Le(out, cp);
      }
    }
    return out;
  }

 private:
  unsigned UnitAt(std::size_t i) const {
    return static_cast<unsigned char>(bytes_[i]) | (static_cast<unsigned char>(bytes_[i + 1]) << 8);
  }

  bool NextLineEndAtEnd() const {
    const std::size_t n = bytes_.size();
    if (unit_ == 1) return bytes_[n - 1] == '\n' || bytes_[n - 1] == '\r';
    if ((n - start_) % 2 != 0) return false;
    const unsigned u = UnitAt(n - 2);
    return u == '\n' || u == '\r';
  }

  // Unpaired surrogates read as U+FFFD; they are never written back unless their line changes.
  std::string DecodeUtf16(const Line& line) const {
    std::string out;
    out.reserve(line.end - line.begin);
    for (std::size_t i = line.begin; i + 1 < line.end; i += 2) {
      const unsigned u = UnitAt(i);
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < line.end) {
        const unsigned low = UnitAt(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          AppendUtf8(out, static_cast<char32_t>(0x10000 +
                                                ((static_cast<unsigned long>(u) - 0xD800) << 10) +
                                                (low - 0xDC00)));
          i += 2;
          continue;
        }
      }
      AppendUtf8(out, static_cast<char32_t>(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u));
    }
    return out;
  }

  std::string_view bytes_;
  Encoding encoding_ = Encoding::kCp1252;
  std::size_t start_ = 0;  // after the byte-order mark
  std::size_t unit_ = 1;
  std::string eol_;
};

enum class Kind { kBlank, kHeader, kComment, kEntry, kOther };

struct Parsed {
  Kind kind = Kind::kOther;
  std::string_view name;   // section name of a header, key of an entry
  std::string_view value;  // an entry's value with blanks removed, quotes kept
};

Parsed Parse(std::string_view text) {
  const std::string_view s = TrimLeadingBlanks(text);
  if (s.empty()) return {Kind::kBlank, {}, {}};
  if (s.front() == '[') {
    const std::size_t close = s.find(']');
    if (close != std::string_view::npos)
      return {Kind::kHeader, TrimBlanks(s.substr(1, close - 1)), {}};
  }
  if (s.front() == ';') return {Kind::kComment, {}, {}};
  const std::size_t eq = s.find('=');
  if (eq == std::string_view::npos) return {Kind::kOther, {}, {}};
  return {Kind::kEntry, TrimBlanks(s.substr(0, eq)), TrimBlanks(s.substr(eq + 1))};
}

// Where section/key stands in a file, found as the readers find it: the first section of that
// name (lines before the first header form the section ""), and in it the first such key.
struct Location {
  bool sectionFound = false;
  std::optional<Line> keyLine;
  std::string keySpelling;
  std::string value;  // blanks removed, quotes kept
  // Where a new key goes: after the section's last line that is not blank, else its header.
  std::size_t insertAt = 0;
  bool insertNeedsLineEnd = false;
};

Location Locate(const Document& doc, std::string_view section, std::string_view key) {
  Location loc;
  bool inTarget = false;
  bool beforeFirstHeader = true;
  std::string scratch;
  for (std::size_t pos = doc.start(); pos < doc.bytes().size();) {
    const Line line = doc.NextLine(pos);
    pos = line.next;
    const Parsed p = Parse(doc.Text(line, scratch));
    if (p.kind == Kind::kHeader) {
      beforeFirstHeader = false;
      if (inTarget) break;
      if (!loc.sectionFound && SameText(p.name, section)) {
        inTarget = loc.sectionFound = true;
        loc.insertAt = line.next;
        loc.insertNeedsLineEnd = !line.HasLineEnd();
      }
      continue;
    }
    if (beforeFirstHeader && section.empty() && !loc.sectionFound) {
      inTarget = loc.sectionFound = true;
      loc.insertAt = doc.start();
    }
    if (!inTarget) continue;
    if (p.kind != Kind::kBlank) {
      loc.insertAt = line.next;
      loc.insertNeedsLineEnd = !line.HasLineEnd();
    }
    if (p.kind == Kind::kEntry && SameText(p.name, key)) {
      loc.keyLine = line;
      loc.keySpelling = std::string(p.name);
      loc.value = std::string(p.value);
      break;
    }
  }
  return loc;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool Representable(std::string_view section, std::string_view key,
                   const std::optional<std::string>& value) {
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos) return false;
  if (HasLineBreak(key) || key.find('=') != std::string_view::npos) return false;
  if (!key.empty() && (key.front() == '[' || key.front() == ';')) return false;
  return !value || !HasLineBreak(*value);
}

std::uint32_t ParseCInteger(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (IsBlank(s[i]) || s[i] == '\v' || s[i] == '\f')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Unsigned arithmetic gives the modulo-2^32 result the platform reports for long numbers.
  std::uint32_t v = 0;
  if (s.substr(i).starts_with("0x")) {
    for (i += 2; i < s.size(); ++i) {
      const char c = s[i];
      unsigned d = 0;
      if (c >= '0' && c <= '9') {
        d = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<unsigned>(c - 'A' + 10);
      } else {
        break;
      }
      v = v * 16 + d;
    }
  } else {
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return negative ? 0u - v : v;
}

}  // namespace

std::optional<std::string> FindValue(std::string_view contents, std::string_view section,
                                     std::string_view key) {
  const Document doc(contents);
  const Location loc = Locate(doc, TrimBlanks(section), TrimBlanks(key));
  if (!loc.keyLine) return std::nullopt;
  return std::string(Unquote(loc.value));
}

Edit ApplyWrite(std::optional<std::string_view> contents, std::string_view section,
                std::string_view key, const std::optional<std::string>& value) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  if (!Representable(section, key, value)) return {Edit::Result::kRefused, {}};
  if (!contents && !value) return {};
  const Document doc(contents.value_or(std::string_view{}));
  const std::string_view bytes = doc.bytes();
  const Location loc = Locate(doc, section, key);
  std::string out;
  if (!value) {
    if (!loc.keyLine) return {};
    out.reserve(bytes.size());
    out.append(bytes.substr(0, loc.keyLine->begin)).append(bytes.substr(loc.keyLine->next));
    return {Edit::Result::kChanged, std::move(out)};
  }
  // A name the file cannot hold would be written as "?" and name another entry, which every
  // later write would add again.
  if (!doc.Holds(section) || !doc.Holds(key)) return {Edit::Result::kRefused, {}};
  const std::string_view newValue = TrimLeadingBlanks(*value);
  if (loc.keyLine) {
    if (loc.value == newValue) return {};
    const Line& line = *loc.keyLine;
    out.reserve(bytes.size() + value->size());
    out.append(bytes.substr(0, line.begin))
        .append(doc.Encode(loc.keySpelling + "=" + std::string(newValue)))
        .append(bytes.substr(line.end));
  } else {
    const std::string entry =
        doc.Encode(std::string(key) + "=" + std::string(newValue)) + doc.eol();
    out.reserve(bytes.size() + entry.size() + section.size() + 8);
    if (loc.sectionFound) {
      out.append(bytes.substr(0, loc.insertAt));
      if (loc.insertAt == bytes.size()) out.append(doc.UnitPadding());
      if (loc.insertNeedsLineEnd) out.append(doc.eol());
      out.append(entry).append(bytes.substr(loc.insertAt));
    } else {
      out.append(bytes).append(doc.UnitPadding());
      if (!doc.EndsWithLineEnd()) out.append(doc.eol());
      std::string header = "[";  // appended, not "[" + ...: see ReplaceFile
      header.append(section).append("]");
      out.append(doc.Encode(header)).append(doc.eol()).append(entry);
    }
  }
  if (contents && out == *contents) return {};
  return {Edit::Result::kChanged, std::move(out)};
}

std::string StringValue(const std::optional<std::string>& value, std::string_view fallback,
                        std::size_t size) {
  if (size == 0) return {};
  if (value) return Utf8Left(*value, size - 1);
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  return Utf8Left(fallback, size - 1);
}

std::uint32_t IntValue(const std::optional<std::string>& value, std::int32_t fallback) {
  if (!value || value->empty()) return static_cast<std::uint32_t>(fallback);
  return ParseCInteger(*value);
}

namespace {

std::optional<std::string> ValueInFile(const std::string& file, std::string_view section,
                                       std::string_view key) {
  const WholeFile f = ReadWholeFile(file);
  if (f.status != WholeFile::Status::kOk) return std::nullopt;
  return FindValue(f.bytes, section, key);
}

}  // namespace

std::string ReadString(const std::string& file, std::string_view section, std::string_view key,
                       std::string_view fallback, std::size_t size) {
  if (size == 0) return {};
  return StringValue(ValueInFile(file, section, key), fallback, size);
}

std::uint32_t ReadInt(const std::string& file, std::string_view section, std::string_view key,
                      std::int32_t fallback) {
  return IntValue(ValueInFile(file, section, key), fallback);
}

bool WriteString(const std::string& file, std::string_view section, std::string_view key,
                 const std::optional<std::string>& value) {
  // A write of its own is a batch of one: the same checks, the same replacement.
  Batch batch(file);
  return batch.WriteString(section, key, value) && batch.Commit();
}

}  // namespace tq::ini
