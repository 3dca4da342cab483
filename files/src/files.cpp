// The file operation that std::filesystem serves on every platform: names found whatever their
// letter case.
#include <algorithm>

#include "tq/files.hpp"
#include "tq/pathnames.hpp"

namespace tq {
namespace {

namespace fs = std::filesystem;

// Only A to Z are folded (adding 32 turns 'A', 65, into 'a', 97); every other byte, UTF-8 letters
// included, must match exactly, and names of different lengths never match.
bool SameAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::string PathIgnoringCase(const std::string& folder, const std::string& name) {
  const std::string prefix = folder + PathSeparator();
  std::string exact = prefix + name;
  std::error_code ec;
  if (fs::exists(PathFromUtf8(exact), ec)) return exact;
  std::string found;
  const fs::path where =
      folder.empty() ? fs::path(std::string(1, PathSeparator())) : PathFromUtf8(folder);
  // When the folder cannot be listed, the error code leaves the loop empty and the exact spelling
  // is returned.
  for (const auto& entry : fs::directory_iterator(where, ec)) {
    std::string candidate = Utf8FromPath(entry.path().filename());
    // Of "B.ini", "a.INI" and "A.ini", the byte-order minimum "A.ini" wins.
    if (SameAscii(candidate, name) && (found.empty() || candidate < found)) found = candidate;
  }
  return found.empty() ? exact : prefix + found;
}

}  // namespace tq
