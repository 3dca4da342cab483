// Text between the program (UTF-8) and ODBC's wide characters (UTF-16), so that no text passes
// through the system's ANSI code page on its way to or from a driver.
#pragma once

#include <string>
#include <string_view>

#include "odbc_api.hpp"

namespace tq::engine {

using WideText = std::basic_string<SQLWCHAR>;

// Bytes that are not valid UTF-8 become U+FFFD.
WideText ToWide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string FromWide(const SQLWCHAR* text, std::size_t length);

}  // namespace tq::engine
