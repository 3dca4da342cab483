// Record generation through a whole build: which template records and machines are used, IDs
// across machines, placeholders, platform names.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

// System names in mixed letter case: the Studio test still finds Studio_A under "VISIWINSTUDIO".
const std::string kNames =
    DefsRow("VisiWin32", "V32_A", "1") + DefsRow("VISIWINSTUDIO", "Studio_A", "1") +
    DefsRow("visiwin32", "V32_B", "2") + DefsRow("VisiWinStudio", "Studio_B", "2");

struct SelectionRow {
  const char* name;
  Start start;
  std::vector<std::string> machines;
  std::string cfgProject;  // "" = every machine valid
  bool withMorePages;
  // Each entry is one target row as "ID|machine_type|part".
  std::vector<std::string> expected;  // ID|machine_type|part
};

class Selection : public ::testing::TestWithParam<SelectionRow> {};

TEST_P(Selection, GeneratesTheSelectedRecordsPerValidMachine) {
  const SelectionRow& row = GetParam();
  DbPlant p(row.start, row.machines, row.cfgProject);
  p.plant.env->WithMorePages = row.withMorePages;
  // Template IDs out of insertion order: generation follows ID order.
  p.Template(kNames + TemplateRow(3, 1, "c", "3") + TemplateRow(1, 1, "a", "1") +
             TemplateRow(2, 2, "b", "2") + TemplateRow(4, 3, "d", "4") +
             TemplateRow(5, 0, "e", "5") +
             "INSERT INTO Source_PRESET_DEFS (ID, part, var_name) VALUES (6, NULL, 'f');");
  // Parts are 1, 1, 2, 3, 0 and NULL for IDs 1 to 6; only parts 1 and (with WithMorePages) 2 are
  // generated, renumbered from 1, e.g. a, b, c give "1|M1|1", "2|M1|2", "3|M1|1".
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(p.Result("ID, machine_type, part"), row.expected);
  // Only an Integrated start may show dialogs here.
  EXPECT_TRUE(p.plant.dialogs.shown.empty() || row.start == Start::Integrated);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, Selection,
    ::testing::Values(
        SelectionRow{"PagesDisabledPartOneOnly", Start::Standalone, {"M1"}, "", false, {"1|M1|1", "2|M1|1"}},
        SelectionRow{"PagesEnabledPartsOneAndTwoInIdOrder", Start::Standalone, {"M1"}, "", true,
                     {"1|M1|1", "2|M1|2", "3|M1|1"}},
        SelectionRow{"IdsRunOnAcrossMachines", Start::Standalone, {"M1", "M2"}, "", false,
                     {"1|M1|1", "2|M1|1", "3|M2|1", "4|M2|1"}},
        SelectionRow{"StandaloneForMachine2Only", Start::Standalone, {"M1", "M2", "M3"},
                     "ForMachine2=TRUE\r\nForMachine3=false\r\n", false, {"1|M2|1", "2|M2|1"}},
        SelectionRow{"IntegratedSubstringMakesM1Valid", Start::Integrated, {"M10", "M2", "M1", "M3"},
                     "ValidMachines=M10,M2\r\n", false,
                     {"1|M10|1", "2|M10|1", "3|M2|1", "4|M2|1", "5|M1|1", "6|M1|1"}},
        SelectionRow{"IntegratedAllInAnyCase", Start::Integrated, {"A", "B"}, "ValidMachines=aLl\r\n", false,
                     {"1|A|1", "2|A|1", "3|B|1", "4|B|1"}},
        SelectionRow{"IntegratedEmptyValidTextNoMachine", Start::Integrated, {"A"}, "ValidMachines=\r\n", false, {}}),
    kRowName);
// clang-format on

struct PlatformRow {
  const char* name;
  Start start;
  bool vwStudio;
  std::string expectedVarName;
};

class Placeholders : public ::testing::TestWithParam<PlatformRow> {};

TEST_P(Placeholders, AreReplacedWithThePlatformsNames) {
  const PlatformRow& row = GetParam();
  DbPlant p(row.start, {"M1"});
  // VWStudio=true is put at the top of Program.ini's [Project] section; the Integrated case sets
  // it too yet still expects the VisiWin32 name.
  if (row.vwStudio) {
    WriteFile(p.plant.programIni, "[Project]\r\nVWStudio=true\r\n" + ReadFile(p.plant.programIni));
  }
  p.Template(
      kNames +
      TemplateRow(1, 1, "###machine_###Var_Name_###machine", "7", "###MACHINE and ###machine") +
      "INSERT INTO Source_PRESET_DEFS (ID, machine_type, part, var_name, offset_or_bitno, text)"
      " VALUES (2, NULL, 1, 'x###var_name', 8, NULL);");
  // Record 2 has a lower-case ###var_name and leaves page_name and abs_max out of its INSERT, so
  // they stay NULL; substr(3, size - 6) cuts "M1_" and "_M1", turning "M1_V32_A_M1" into "V32_A".
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(p.Result("ID, machine_type, var_name, offset_or_bitno, text, page_name, abs_max"),
            (std::vector<std::string>{
                "1|M1|" + row.expectedVarName + "|7|M1 and ###machine|Page M1|100",
                "2|NULL|x" + row.expectedVarName.substr(3, row.expectedVarName.size() - 6) +
                    "|8|NULL|NULL|NULL"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, Placeholders,
    ::testing::Values(PlatformRow{"StandaloneVisiWin32", Start::Standalone, false, "M1_V32_A_M1"},
                      PlatformRow{"StandaloneVisiWinStudio", Start::Standalone, true, "M1_Studio_A_M1"},
                      PlatformRow{"IntegratedAlwaysVisiWin32", Start::Integrated, true, "M1_V32_A_M1"}),
    kRowName);
// clang-format on

TEST(Generation, TemplateFieldsAndTypesAreCopiedInOrder) {
  DbPlant p(Start::Standalone, {"M1"});
  p.Template(kNames + TemplateRow(1, 1, "a", "1"));
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(
      Rows(p.target,
           "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('PRESET_DEFS')"),
      Rows(p.target,
           "SELECT group_concat(name || ' ' || type, ', ') FROM "
           "pragma_table_info('Source_PRESET_DEFS')"));
}

TEST(Generation, PartAfterVarNameFailsOnTheFirstVarName) {
  DbPlant p(Start::Silent, {"M1"});
  // The template table has only four columns, with var_name before part.
  p.Template(
      kNames + "INSERT INTO Source_PRESET_DEFS VALUES (1, '###machine', 'V_###Var_Name', 1);",
      "CREATE TABLE Source_DEFS (System TEXT(20), Var_Name TEXT(50), Part INTEGER);"
      "CREATE TABLE Source_PRESET_DEFS (ID INTEGER, machine_type TEXT(50), var_name TEXT(50), part "
      "INTEGER);");
  ASSERT_TRUE(p.Build());
  std::string log = ReadFile(p.plant.errorLog);
  EXPECT_NE(log.find("CreateRecordSets (Nr. 9) :Subscript out of range"), std::string::npos) << log;
  // The build still ends normally after logging the error, and the record is written with an empty
  // var_name, not NULL.
  EXPECT_EQ(p.Result("ID, machine_type, var_name, part"), std::vector<std::string>{"1|M1||1"});
}

TEST(Generation, NoSelectedRecordsExaminesNoMachine) {
  // The only template record is part 2 and WithMorePages keeps the value the environment gave it,
  // so the target ends with no rows and no failure is reported.
  DbPlant p(Start::Standalone, {"M1"}, "ForMachine1=true\r\n");
  p.Template(kNames + TemplateRow(1, 2, "a", "1"));
  ASSERT_TRUE(p.Build());
  EXPECT_TRUE(p.Result().empty());
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 0);
}

}  // namespace
}  // namespace tq::test
