// UTF-8 to UTF-16 and back for the ODBC layer.
#include "odbc_text.hpp"

#include "tq/encoding.hpp"

namespace tq::engine {

// Converts text between UTF-8 and UTF-16 code units. ToWide splits each code point at or above
// 0x10000 into a high and a low surrogate. FromWide joins a valid pair back into one code point
// before writing it as UTF-8. Bad input becomes U+FFFD in either direction.
WideText ToWide(std::string_view utf8) {
  WideText out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char d = DecodeUtf8(utf8, i);
    const char32_t cp = d.cp == kInvalidCodePoint ? U'\uFFFD' : d.cp;
    i += d.len;
    if (cp >= 0x10000) {
      // For U+1F600, v is 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is
      // 0xDC00 + 0x200 = 0xDE00.
      const char32_t v = cp - 0x10000;
      out += static_cast<SQLWCHAR>(0xD800 + (v >> 10));
      out += static_cast<SQLWCHAR>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<SQLWCHAR>(cp);
    }
  }
  return out;
}

std::string FromWide(const SQLWCHAR* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    char32_t cp = text[i];
    // A high surrogate is joined only when a low one follows within length; otherwise it, like a
    // lone low surrogate, goes to the next branch.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = U'\uFFFD';
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace tq::engine
