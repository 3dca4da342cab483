// The file operations that std::filesystem serves on every platform: file times and names
// found whatever their letter case.
#include <algorithm>
#include <cstdio>

#include "tq/files.hpp"

namespace tq {
namespace {

namespace fs = std::filesystem;

bool SameAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// The platform's "open for writing without truncating": the times are only read and set when
// the file can be opened so.
bool CanOpenForWriting(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

FileTimes ReadFileTimes(const std::string& path) {
  FileTimes t;
  if (!CanOpenForWriting(path)) return t;
  t.lastWrite = fs::last_write_time(path);
  return t;
}

void WriteFileTimes(const std::string& path, const FileTimes& times) {
  if (!CanOpenForWriting(path)) return;
  // The last-access time is not restored; POSIX has no settable creation time.
  if (times.lastWrite) fs::last_write_time(path, *times.lastWrite);
}

std::string PathIgnoringCase(const std::string& folder, const std::string& name) {
  std::string exact = folder + "/" + name;
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  std::string found;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? "/" : folder, ec)) {
    std::string candidate = entry.path().filename().string();
    if (SameAscii(candidate, name) && (found.empty() || candidate < found)) found = candidate;
  }
  return found.empty() ? exact : folder + "/" + found;
}

}  // namespace tq
