// The platform's rules for where a command-line value ends and whether the LOGFILE value keeps
// its letter case: one source per platform.
#pragma once

#include <cstddef>
#include <string_view>

namespace tq {

// Where the value that starts at `from` in `line` ends (an index into `line`).
std::size_t CommandValueEnd(std::string_view line, std::size_t from);

// Whether the LOGFILE value is returned as written instead of in upper case.
bool LogfileKeepsCase();

}  // namespace tq
