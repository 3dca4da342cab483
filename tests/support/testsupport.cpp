#include "testsupport.hpp"

#include <fstream>
#include <random>
#include <sstream>

namespace tq::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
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
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

Plant::Plant(std::string commandLine, std::string programName) {
  root = dir.path().string();
  programDir = root + "/Cfg";
  std::filesystem::create_directories(programDir);
  component = programName.size() >= 7 ? programName.substr(0, programName.size() - 7) : "";
  componentDir = root + "/" + component;
  cfg = componentDir + "/" + component + ".cfg";
  programIni = root + "/parameter/Program.ini";
  q5mIni = root + "/parameter/q5mconfiguration.ini";
  errorLog = root + "/R5Arodlog.txt";
  servicePackLog = root + "/TovanServicePack.log";
  ProcessFacts facts{programDir + "/" + programName, std::move(commandLine), "USER=plant",
                     servicePackLog};
  env = std::make_unique<Environment>(facts);
  dispatcher = std::make_unique<Dispatcher>(*env, dialogs);
  env->Attach(*dispatcher);
}

void Plant::WriteCfg(const std::string& contents) { WriteFile(cfg, contents); }

}  // namespace tq::test
