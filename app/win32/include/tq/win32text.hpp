// What crosses the boundary to the Windows API: UTF-8 inside the program, UTF-16 outside, the
// line breaks of the program's messages, and twips at the window's dots per inch.
#pragma once

#include <string>

namespace tq::win32 {

// UTF-8 to UTF-16 and back; an invalid sequence becomes U+FFFD, never a cut-off text.
std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// A message text for a Windows box: every line break the program composes (LF CR, CR LF, a lone
// LF or CR) becomes one CR LF, which is what a Windows box breaks on exactly once.
std::wstring BoxText(const std::string& utf8);

// Twips (1/1440 inch) to pixels at `dpi` dots per inch, rounded to the nearest pixel: 15 twips
// are one pixel at 96 dpi. A control's right and bottom edges are converted as positions of
// their own, so controls that touch in twips touch in pixels at every scale.
int Pixels(int twips, unsigned dpi);

}  // namespace tq::win32
