// Encodings and letter case: UTF-8 decoding, Windows-1252 letter case and the Windows-1252 <->
// UTF-8 conversion used for INI files and logs. Invalid UTF-8 never stops a helper: each invalid
// byte is treated as a character of its own that has no case.
#include "tq/encoding.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace tq {
namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves undefined map to the C1
// control of the same number, as Windows' own conversion does, so every byte survives a round
// trip through UTF-8.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 byte of a code point, or -1 when the code page cannot hold it.
int Cp1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (std::size_t k = 0; k < kCp1252High.size(); ++k) {
    if (kCp1252High[k] == cp) return static_cast<int>(0x80 + k);
  }
  return -1;
}

// One unit of case-free comparison: an upper-cased code point, or an invalid byte kept apart
// from every code point.
struct Folded {
  std::uint64_t key;
  std::size_t len;
};

Folded FoldAt(std::string_view s, std::size_t i) {
  const Utf8Char d = DecodeUtf8(s, i);
  if (d.cp == kInvalidCodePoint) return {0x100000000ULL | static_cast<unsigned char>(s[i]), 1};
  return {UpperCp(d.cp), d.len};
}

// Whether `needle` matches `haystack` at byte `pos` ignoring case.
bool MatchesAt(std::string_view haystack, std::size_t pos, std::string_view needle) {
  std::size_t i = pos;
  std::size_t j = 0;
  while (j < needle.size()) {
    if (i >= haystack.size()) return false;
    const Folded a = FoldAt(haystack, i);
    const Folded b = FoldAt(needle, j);
    if (a.key != b.key) return false;
    i += a.len;
    j += b.len;
  }
  return true;
}

constexpr unsigned char UpperAscii(unsigned char b) { return b >= 'a' && b <= 'z' ? b - 0x20 : b; }

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;

std::uint64_t Load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The ASCII lower-case letters among eight bytes upper-cased, every other byte as it was: the
// high bit of each byte says "from 'a' up" and "above 'z'" without a carry into the next byte.
std::uint64_t UpperAscii8(std::uint64_t w) {
  const std::uint64_t low7 = w & ~kHighBits;
  const std::uint64_t fromA = low7 + kLowBits * (0x80 - 'a');
  const std::uint64_t aboveZ = low7 + kLowBits * (0x7F - 'z');
  return w & ~((fromA & ~aboveZ & ~w & kHighBits) >> 2);
}

bool IsAscii(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    if (Load8(s.data() + i) & kHighBits) return false;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

// Whether `length` bytes at `a` equal those at `b` ignoring ASCII letter case, eight at a time.
bool SameAsciiBytes(const char* a, const char* b, std::size_t length) {
  std::size_t k = 0;
  for (; k + 8 <= length; k += 8) {
    if (UpperAscii8(Load8(a + k)) != UpperAscii8(Load8(b + k))) return false;
  }
  for (; k < length; ++k) {
    if (UpperAscii(static_cast<unsigned char>(a[k])) !=
        UpperAscii(static_cast<unsigned char>(b[k])))
      return false;
  }
  return true;
}

// FindText for a needle of ASCII characters only. A byte from 0x80 up never folds to ASCII
// and never sits inside a character that folds to ASCII, and every ASCII byte begins a
// character of its own, so comparing bytes finds what comparing characters finds.
std::size_t FindAscii(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  const unsigned char first = UpperAscii(static_cast<unsigned char>(needle[0]));
  const bool caseless = first < 'A' || first > 'Z';  // such as the "#" of the placeholders
  const std::size_t last = haystack.size() - needle.size();
  for (std::size_t i = 0; i <= last; ++i) {
    if (caseless) {
      // Straight to the next byte equal to it: memchr looks at many bytes at a time.
      const void* next = std::memchr(haystack.data() + i, first, last - i + 1);
      if (!next) break;
      i = static_cast<std::size_t>(static_cast<const char*>(next) - haystack.data());
    } else if (UpperAscii(static_cast<unsigned char>(haystack[i])) != first) {
      continue;
    }
    if (SameAsciiBytes(haystack.data() + i + 1, needle.data() + 1, needle.size() - 1)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

char32_t UpperCp(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  switch (cp) {
    case 0xFF: return 0x178;
    case 0x161: return 0x160;
    case 0x153: return 0x152;
    case 0x17E: return 0x17D;
    default: return cp;
  }
}

char32_t LowerCp(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
  switch (cp) {
    case 0x178: return 0xFF;
    case 0x160: return 0x161;
    case 0x152: return 0x153;
    case 0x17D: return 0x17E;
    default: return cp;
  }
}

Utf8Char DecodeUtf8(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kInvalidCodePoint, 1};
  }
  if (s.size() - i < len) return {kInvalidCodePoint, 1};
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {kInvalidCodePoint, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values beyond U+10FFFF are not UTF-8.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {kInvalidCodePoint, 1};
  return {cp, len};
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Upper(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(UpperAscii(b));
      ++i;
      continue;
    }
    const Utf8Char d = DecodeUtf8(utf8, i);
    if (d.cp == kInvalidCodePoint) {
      out += utf8[i];
    } else {
      AppendUtf8(out, UpperCp(d.cp));
    }
    i += d.len;
  }
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      if (UpperAscii(ca) != UpperAscii(cb)) return false;
      ++i;
      ++j;
      continue;
    }
    const Folded x = FoldAt(a, i);
    const Folded y = FoldAt(b, j);
    if (x.key != y.key) return false;
    i += x.len;
    j += y.len;
  }
  return i == a.size() && j == b.size();
}

std::size_t FindText(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return 0;
  if (IsAscii(needle)) return FindAscii(haystack, needle);
  for (std::size_t i = 0; i < haystack.size(); i += DecodeUtf8(haystack, i).len) {
    if (MatchesAt(haystack, i, needle)) return i;
  }
  return std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

std::size_t Utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += DecodeUtf8(s, i).len) ++n;
  return n;
}

std::string Utf8Left(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) i += DecodeUtf8(s, i).len;
  return std::string(s.substr(0, i));
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b < 0xA0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char d = DecodeUtf8(utf8, i);
    const int b = d.cp == kInvalidCodePoint ? -1 : Cp1252Byte(d.cp);
    out += b < 0 ? '?' : static_cast<char>(b);
    i += d.len;
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII runs dominate INI files; skip them without decoding.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char d = DecodeUtf8(bytes, i);
    if (d.cp == kInvalidCodePoint) return false;
    i += d.len;
  }
  return true;
}

}  // namespace tq
