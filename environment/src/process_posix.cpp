// The facts of the running process, read once in main().
#include <cstdlib>
#include <filesystem>

#include "tq/environment.hpp"

extern char** environ;

namespace tq {

ProcessFacts CurrentProcessFacts(int argc, char** argv) {
  ProcessFacts facts;
  std::error_code ec;
  // The program folder is where the program file stands, never the working directory.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  facts.programFile = ec ? std::filesystem::absolute(argv[0]).string() : exe.string();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) facts.commandLine += ' ';
    facts.commandLine += argv[i];
  }
  if (environ && environ[0]) facts.firstEnvironmentEntry = environ[0];
  const char* log = std::getenv("TOVAN_SERVICEPACK_LOG");
  facts.servicePackLog = log && *log ? log : "/var/log/TovanServicePack.log";
  return facts;
}

}  // namespace tq
