// Command-line values on POSIX. A "/" ends a keyword's value, but here a path begins with one:
// a value ends only where a blank is followed by "/" and one of our own keywords, and the
// LOGFILE value keeps its letter case, as file names do here.
#include "commandline_rules.hpp"
#include "tq/encoding.hpp"

namespace tq {
namespace {

constexpr std::string_view kKeywords[] = {"EXTERNAL", "LOGFILE"};

}  // namespace

std::size_t CommandValueEnd(std::string_view line, std::size_t from) {
  for (std::size_t i = from; i + 1 < line.size(); ++i) {
    if (line[i] != ' ' || line[i + 1] != '/') continue;
    for (std::string_view k : kKeywords) {
      if (SameText(line.substr(i + 2, k.size()), k)) return i;
    }
  }
  return line.size();
}

bool LogfileKeepsCase() { return true; }

}  // namespace tq
