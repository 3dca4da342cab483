// Names for the rows of table-driven tests. A row type with a `name` member gets its name in
// the CTest listing (through kRowName) and in a failure's "GetParam() = " line (through PrintTo)
// instead of a dump of its bytes, whose pointers change from build to build.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace tq::test {

template <class Row>
concept NamedRow = requires(const Row& row) {
  { row.name } -> std::convertible_to<std::string_view>;
};

// GoogleTest looks for PrintTo beside the row type only (argument-dependent lookup), and rows
// sit in anonymous namespaces: a test file brings this one in with `using ::tq::test::PrintTo;`.
template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* os) {
  *os << std::string_view(row.name);
}

// The name generator for INSTANTIATE_TEST_SUITE_P: each case is named after its row.
struct RowNameGenerator {
  template <NamedRow Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return std::string(info.param.name);
  }
};
inline constexpr RowNameGenerator kRowName{};

}  // namespace tq::test
