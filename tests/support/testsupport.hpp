// Shared test fixtures: a scratch plant folder per test and a run environment wired to a
// scripted dialog, so a test sees every box a user would have seen.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tq/dialogs.hpp"
#include "tq/environment.hpp"
#include "tq/errors.hpp"

namespace tq::test {

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The UTF-8 path of `rel` inside the folder.
  std::string operator/(const std::string& rel) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);  // creates parent folders

// A plant laid out in a temporary folder: <root>/Cfg/<program>, <root>/parameter,
// <root>/<component>. Nothing is created but the program folder; tests add what they need.
struct Plant {
  explicit Plant(std::string commandLine = "", std::string programName = "Tarvelquindors_Config");

  TempDir dir;
  std::string root;            // the base directory
  std::string programDir;      // root/Cfg
  std::string component;       // the component name
  std::string componentDir;    // root/<component>
  std::string cfg;             // root/<component>/<component>.cfg
  std::string programIni;      // root/parameter/Program.ini
  std::string q5mIni;          // root/parameter/q5mconfiguration.ini
  std::string errorLog;        // root/R5Arodlog.txt
  std::string servicePackLog;  // root/TovanServicePack.log

  ScriptedDialogs dialogs;
  std::unique_ptr<Environment> env;
  std::unique_ptr<Dispatcher> dispatcher;

  // Writes a minimal component configuration file so GetCFGPath finds it.
  void WriteCfg(const std::string& contents = "[Project]\r\n");
};

}  // namespace tq::test
