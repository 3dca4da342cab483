// Path names on Windows: "\" separates folders ("/" is read as one too), and a file with the
// hidden or the system attribute does not show in a directory listing.
#include "tq/pathnames.hpp"
#include "win32.hpp"

namespace tq {

char PathSeparator() { return '\\'; }

std::string_view PathSeparators() { return "\\/"; }

bool IsVisibleRegularFile(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(win32::FilePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

}  // namespace tq
