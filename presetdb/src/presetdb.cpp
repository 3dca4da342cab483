#include "tq/presetdb.hpp"

namespace tq {

void PresetDatabase::WorkOnMDB() {}

}  // namespace tq
