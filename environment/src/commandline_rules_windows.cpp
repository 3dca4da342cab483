// Command-line values on Windows, as the command line always read there: a value ends at the
// next "/" or at the end of the text, and every value is returned in upper case.
#include <algorithm>

#include "commandline_rules.hpp"

namespace tq {

std::size_t CommandValueEnd(std::string_view line, std::size_t from) {
  // `from` is the separator after the keyword, which may itself be a "/": the value begins
  // after it.
  if (from + 1 >= line.size()) return line.size();
  return std::min(line.find('/', from + 1), line.size());
}

bool LogfileKeepsCase() { return false; }

}  // namespace tq
