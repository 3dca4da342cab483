// Which engine layer the preset database tests run on: SQLite directly (the default), or the
// same SQLite files through ODBC and the SQLite ODBC driver when TQ_TEST_ENGINE_LAYER is "odbc".
// CTest runs every test of this binary both ways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "tq/engine.hpp"

namespace {

class EngineLayer : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* layer = std::getenv("TQ_TEST_ENGINE_LAYER");
    tq::engine::Engine::SetSqliteThroughOdbc(layer && std::string_view(layer) == "odbc");
  }
};

const auto* const kLayer = ::testing::AddGlobalTestEnvironment(new EngineLayer);

}  // namespace
