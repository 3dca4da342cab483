/*
 * Holds the shared test fixtures: a uniquely named scratch folder that is removed with its object,
 * whole-file byte reads and writes by UTF-8 path, and a Plant. The Plant lays out its paths under
 * that folder and wires an Environment to a Dispatcher whose boxes go to the scripted dialogs.
 */
#include "testsupport.hpp"

#include <fstream>
#include <random>
#include <sstream>

#include "tq/pathnames.hpp"

namespace tq::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  // Draws random names until create_directory reports that it made a new folder; a name already
  // taken returns false and the loop tries another.
  for (;;) {
    auto candidate = base / ("tq-test-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Gives the owner full rights again so that a test which took away read or write permission
  // cannot keep remove_all from deleting the tree; the error_code overloads keep the destructor
  // from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& rel) const {
  return Utf8FromPath(path_ / PathFromUtf8(rel));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  std::ostringstream s;
  // A missing or unreadable file leaves nothing to copy, so the result is an empty string rather
  // than an error.
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(PathFromUtf8(path).parent_path());
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

Plant::Plant(std::string commandLine, std::string programName) {
  // The platform's own separator, as the program writes the paths it works out.
  const std::string sep(1, PathSeparator());
  root = Utf8FromPath(dir.path());
  programDir = root + sep + "Cfg";
  std::filesystem::create_directories(PathFromUtf8(programDir));
  // Drops a seven-character suffix from the program name: "Tarvelquindors_Config" (21 characters)
  // gives "Tarvelquindors"; a name shorter than seven characters gives an empty component.
  component = programName.size() >= 7 ? programName.substr(0, programName.size() - 7) : "";
  componentDir = root + sep + component;
  cfg = componentDir + sep + component + ".cfg";
  programIni = root + sep + "parameter" + sep + "Program.ini";
  q5mIni = root + sep + "parameter" + sep + "q5mconfiguration.ini";
  errorLog = root + sep + "R5Arodlog.txt";
  servicePackLog = root + sep + "TovanServicePack.log";
  ProcessFacts facts{programDir + sep + programName, std::move(commandLine), "USER=plant",
                     servicePackLog};
  // The environment is built first because the dispatcher takes it by reference; Attach then hands
  // the dispatcher back to the environment.
  env = std::make_unique<Environment>(facts);
  dispatcher = std::make_unique<Dispatcher>(*env, dialogs);
  env->Attach(*dispatcher);
}

void Plant::WriteCfg(const std::string& contents) { WriteFile(cfg, contents); }

}  // namespace tq::test
