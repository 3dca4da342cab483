// The error log and the service-pack log: one appended record per event, in Windows-1252,
// each ended by CR LF. A record that cannot be written goes to standard error instead; a log
// failure never re-enters the dispatcher and never ends the program.
#include <cstdio>

#include "tq/encoding.hpp"
#include "tq/errors.hpp"
#include "tq/files.hpp"
#include "tq/house.hpp"
#include "tq/pathnames.hpp"

namespace tq {
namespace {

bool AppendRecord(const std::string& path, const std::string& text) {
  const std::string bytes = Utf8ToCp1252(text) + kCrLf;
  FileHandle fd = OpenForAppending(path);
  bool ok = fd && WriteAll(fd.get(), bytes);
  if (fd && !fd.Close()) ok = false;
  if (!ok)
    std::fprintf(stderr, "%s: could not write the log record: %s\n", path.c_str(), text.c_str());
  return ok;
}

}  // namespace

std::string Dispatcher::WriteErrorLog(const std::string& text) {
  std::string path = env_.BaseDirectory() + PathSeparator() + "R5Arodlog.txt";
  if (env_.IntegratedMode) {
    // Without a LOGFILE on the command line the base-directory log serves.
    std::string named = env_.LogfileArgument();
    if (!named.empty()) path = named;
  }
  if (!AppendRecord(path, text)) return "";
  return "Error logged to " + std::string(kMessageBreak) + Upper(path);
}

void Dispatcher::WriteServicePackLog(const std::string& text) {
  AppendRecord(env_.facts().servicePackLog, "! Fault " + env_.ProgramBaseName() + ": " + text);
}

}  // namespace tq
