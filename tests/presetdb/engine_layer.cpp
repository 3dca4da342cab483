// Which engine layer the preset database tests run on: SQLite directly (the default), the same
// SQLite files through ODBC and the SQLite ODBC driver when TQ_TEST_ENGINE_LAYER is "odbc", or
// through ODBC addressed as Jet files are, without row keys, when it is "keyless". CTest runs
// every test of this binary all three ways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "tq/engine.hpp"

namespace {

class EngineLayer : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* layer = std::getenv("TQ_TEST_ENGINE_LAYER");
    const std::string_view name = layer ? layer : "";
    tq::engine::Engine::SetSqliteThroughOdbc(name == "odbc" || name == "keyless");
    tq::engine::Engine::SetSqliteRowKeys(name != "keyless");
  }
};

const auto* const kLayer = ::testing::AddGlobalTestEnvironment(new EngineLayer);

}  // namespace
