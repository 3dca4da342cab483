// Text and unit conversions at the Windows API boundary.
#include "tq/win32text.hpp"

#include "tq/win32api.hpp"

#include <climits>

namespace tq::win32 {

// Asks MultiByteToWideChar for the UTF-16 length with a null buffer, then converts into a string
// of that size. Passing the byte count means no terminator is counted. Empty input, input over
// INT_MAX, or a failed conversion gives an empty result.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
  return out;
}

// Works the same way as Wide, in the other direction.
std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

std::wstring BoxText(const std::string& utf8) {
  const std::wstring text = Wide(utf8);
  std::wstring out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c != L'\n' && c != L'\r') {
      out += c;
      continue;
    }
    // A pair of different break characters is one break, in either order.
    const wchar_t pair = c == L'\n' ? L'\r' : L'\n';
    // Two equal breaks stay two: "a\n\nb" becomes "a\r\n\r\nb".
    if (i + 1 < text.size() && text[i + 1] == pair) ++i;
    out += L"\r\n";
  }
  return out;
}

// Twips to pixels at 1440 twips per inch, with halves rounded away from zero. For example, 15
// twips at 144 dpi is 2160/1440 = 1.5, which becomes 2; -15 twips becomes -2.
int Pixels(int twips, unsigned dpi) {
  const long long scaled = static_cast<long long>(twips) * dpi;
  const long long half = scaled >= 0 ? 720 : -720;
  return static_cast<int>((scaled + half) / 1440);
}

}  // namespace tq::win32
