// Path names on POSIX: "/" separates folders, and a name beginning with "." is hidden.
#include <sys/stat.h>

#include "tq/pathnames.hpp"

namespace tq {

char PathSeparator() { return '/'; }

std::string_view PathSeparators() { return "/"; }

bool IsVisibleRegularFile(const std::string& path) {
  if (path.empty()) return false;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.empty() || name.front() == '.') return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace tq
