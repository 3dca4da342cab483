// What the benchmark programs share: writing a plant's files, and the program's objects for a
// silent, headless run on a plant, set up as the program file sets them up.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "tq/dialogs.hpp"
#include "tq/errors.hpp"

namespace tq::bench {

inline void Write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Environment, dialogs and dispatcher for the program file at <root>/Cfg, logging to
// <root>/TovanServicePack.log.
struct Program {
  explicit Program(const std::filesystem::path& root)
      : env(ProcessFacts{(root / "Cfg" / "Tarvelquindors_Config").string(), "", "USER=bench",
                         (root / "TovanServicePack.log").string()}),
        dispatcher(env, dialogs) {
    env.Attach(dispatcher);
  }
  Environment env;
  ScriptedDialogs dialogs;
  Dispatcher dispatcher;
};

}  // namespace tq::bench
