// Text encodings and letter case: UTF-8 decoding and encoding, Windows-1252 <-> UTF-8, and
// letter case under Windows-1252 rules (ASCII and the Latin-1 letters), which is how INI
// sections, keys and the program's fixed words compare. Every text these helpers take and give
// is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tq {

std::string Upper(std::string_view utf8);
// Text equality ignoring letter case.
bool SameText(std::string_view a, std::string_view b);
// Byte position of the first occurrence of `needle` in `haystack`, ignoring letter case, or npos.
std::size_t FindText(std::string_view haystack, std::string_view needle);
// Blanks (spaces only, not tabs) removed at both ends.
std::string_view Trim(std::string_view s);

// Code points in a UTF-8 text, and its first n code points.
std::size_t Utf8Length(std::string_view s);
std::string Utf8Left(std::string_view s, std::size_t n);

// One UTF-8 sequence starting at byte i of s (i < s.size()): its code point, or
// kInvalidCodePoint for a byte that starts no valid sequence (overlong forms and surrogates
// included); len is the bytes taken, at least 1.
inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;
struct Utf8Char {
  char32_t cp;
  std::size_t len;
};
Utf8Char DecodeUtf8(std::string_view s, std::size_t i);
// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// The other case of a letter under Windows-1252 rules: ASCII, the Latin-1 letters (not the
// multiplication and division signs), and the letter pairs of the code page's extras (Š Œ Ž Ÿ).
// Anything else is returned as it is.
char32_t UpperCp(char32_t cp);
char32_t LowerCp(char32_t cp);

// Windows-1252 <-> UTF-8. A character that Windows-1252 cannot hold becomes "?".
std::string Cp1252ToUtf8(std::string_view bytes);
std::string Utf8ToCp1252(std::string_view utf8);
// True when the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace tq
