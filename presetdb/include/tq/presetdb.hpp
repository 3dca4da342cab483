// The preset definitions database: the build that the OK road runs, the generation of
// records per machine, the take-over of old values and the two renaming passes.
#pragma once

#include "tq/environment.hpp"
#include "tq/errors.hpp"

namespace tq {

class PresetDatabase {
 public:
  PresetDatabase(Environment& env, Dispatcher& dispatcher) : env_(env), dispatcher_(dispatcher) {}
  // Rebuilds PRESET_DEFS in the source database and copies it over the target database.
  void WorkOnMDB();

 private:
  Environment& env_;
  Dispatcher& dispatcher_;
};

}  // namespace tq
