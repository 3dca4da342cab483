// Regression tests for findings of the INI fuzz target, on real files.
#include <gtest/gtest.h>

#include <string>

#include "rows.hpp"
#include "testsupport.hpp"
#include "tq/ini.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

struct NameCase {
  const char* name;
  std::string before;  // "" : no file
  std::string section;
  std::string key;
};

class UnholdableName : public ::testing::TestWithParam<NameCase> {};

// A section or key name that the file's encoding cannot hold would be written as "?" and so
// name another entry: every later write appended the same entry again. Such a write is
// refused and leaves the file as it was.
TEST_P(UnholdableName, IsRefusedAndLeavesTheFile) {
  const NameCase& c = GetParam();
  TempDir dir;
  const std::string file = dir / "f.ini";
  if (!c.before.empty()) WriteFile(file, c.before);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(ini::WriteString(file, c.section, c.key, std::string("1")));
  }
  if (c.before.empty()) {
    EXPECT_FALSE(std::filesystem::exists(file));
  } else {
    EXPECT_EQ(ReadFile(file), c.before);
  }
  EXPECT_EQ(
      ini::ApplyWrite(c.before.empty() ? std::nullopt : std::optional<std::string_view>(c.before),
                      c.section, c.key, std::string("1"))
          .result,
      ini::Edit::Result::kRefused);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Ini, UnholdableName,
    ::testing::Values(NameCase{"GreekSectionInCp1252File", "[S]\r\nk=\xE4\r\n", "\xCE\x9E", "k"},
                      NameCase{"GreekKeyInAsciiFile", "[S]\r\nk=v\r\n", "S", "\xCE\xA9"},
                      NameCase{"InvalidUtf8SectionNewFile", "", "\x95\x95", "k"},
                      NameCase{"InvalidUtf8KeyInUtf8File", "\xEF\xBB\xBF[S]\r\nk=v\r\n", "S", "k\xFF"}),
    kRowName);
// clang-format on

// Names the encoding holds still work: the Windows-1252 letters in a Windows-1252 file, any
// character in a UTF-8 file.
TEST(UnholdableName, HoldableNamesAreWritten) {
  TempDir dir;
  const std::string file = dir / "f.ini";
  WriteFile(file, "[S]\r\nk=\xE4\r\n");
  EXPECT_TRUE(ini::WriteString(file,
                               "\xC3\x9C"
                               "bersicht",
                               "k", std::string("1")));
  EXPECT_EQ(ini::ReadString(file,
                            "\xC3\x9C"
                            "bersicht",
                            "k", "", 255),
            "1");
  WriteFile(file, "\xEF\xBB\xBF[S]\r\nk=v\r\n");
  EXPECT_TRUE(ini::WriteString(file, "S", "\xCE\xA9", std::string("2")));
  EXPECT_EQ(ini::ReadString(file, "S", "\xCE\xA9", "", 255), "2");
}

}  // namespace
}  // namespace tq::test
