// The whole build: missing and unreadable sources, the integrated start's machine copy, the
// name pass, a second build and kept file times. What needs POSIX (file-size limits, modes, a
// child process) is in build_posix_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>

#include "fixtures.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;
const std::string kNames = PlatformNameRows();

TEST(Build, MissingSourceTouchesNothing) {
  DbPlant p(Start::Standalone, {"M1"});
  p.OldTarget(TargetRow(1, "M1", "Speed", "1", "11", "p"));
  const std::string before = ReadFile(p.target);
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(ReadFile(p.target), before);
  EXPECT_TRUE(p.plant.dialogs.shown.empty());
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 0);
}

TEST(Build, UnreadableSourceIsReportedOnceAndNothingIsCopied) {
  DbPlant p(Start::Silent, {"M1"});
  WriteFile(p.source, "this is no database");
  p.OldTarget(TargetRow(1, "M1", "Speed", "1", "11", "p"));
  const std::string before = ReadFile(p.target);
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 1);
  EXPECT_NE(ReadFile(p.plant.errorLog).find("is not an SQLite database"), std::string::npos);
  EXPECT_EQ(ReadFile(p.target), before);
  EXPECT_EQ(ReadFile(p.source), "this is no database");
}

TEST(Build, IntegratedWithoutMachineCopyShowsTheNoticeAndGoesOn) {
  DbPlant p(Start::Integrated, {"M1"});
  p.Template(kNames + TemplateRow(1, 1, "Speed", "1"));
  p.OldTarget(TargetRow(1, "M1", "Speed", "1", "11", "p"));
  ASSERT_TRUE(p.Build());
  ASSERT_EQ(p.plant.dialogs.shown.size(), 1u);
  const MessageBox& box = p.plant.dialogs.shown[0];
  EXPECT_EQ(box.text,
            "Konnte die Datei:\"Tarvelquindors.mdb\" in der Vorlage nicht finden!\r\n\r\nIst das "
            "Bild in der Vorlage "
            "noch nicht vorhanden (also neu)?\r\nDann ist diese Meldung völlig normal und es wird "
            "eine neue Datei mit "
            "den Standardwerten erzeugt.");
  EXPECT_EQ(box.buttons, Buttons::Ok);
  EXPECT_EQ(box.icon, Icon::Information);
  EXPECT_EQ(p.Result("ID, var_name, abs_min, pass"), std::vector<std::string>{"1|Speed|11|p"});
}

TEST(Build, IntegratedTakesTheMachineCopysValues) {
  DbPlant p(Start::Integrated, {"M1"});
  p.Template(kNames + TemplateRow(1, 1, "Speed", "1"));
  p.OldTarget(TargetRow(1, "M1", "Speed", "1", "11", "p"));
  p.MachineCopy(TargetRow(1, "M1", "Speed", "1", "77", "m"));
  ASSERT_TRUE(p.Build());
  EXPECT_TRUE(p.plant.dialogs.shown.empty());
  EXPECT_EQ(p.Result("ID, var_name, abs_min, pass"), std::vector<std::string>{"1|Speed|77|m"});
}

TEST(Build, SourceKeepsItsLastWriteTimeAndASecondBuildGivesTheSameResult) {
  DbPlant p(Start::Standalone, {"M1", "M2"});
  p.Template(kNames + TemplateRow(1, 1, "###Var_Name", "1") + TemplateRow(2, 1, "Other", "2"));
  // Whole seconds: the MinGW standard library sets and reads file times in seconds.
  const auto past = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                             std::chrono::hours(24 * 400));
  fs::last_write_time(p.source, past);
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(fs::last_write_time(p.source), past);
  const auto first = p.Result();
  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(Rows(p.source, "SELECT count(*) FROM PRESET_DEFS"), std::vector<std::string>{"4"});
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(p.Result(), first);
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 0);
  EXPECT_EQ(ReadFile(p.target), ReadFile(p.source));
}

TEST(Build, OldTableDifferingInLetterCaseOnlyIsNotDeletedAndTheAppendFailureIsReported) {
  DbPlant p(Start::Silent, {"M1"});
  p.Template(kNames + TemplateRow(1, 1, "Speed", "1") + "CREATE TABLE preset_defs (x INTEGER);");
  ASSERT_TRUE(p.Build());
  const std::string log = ReadFile(p.plant.errorLog);
  EXPECT_NE(log.find("WorkOnMDB"), std::string::npos) << log;
  EXPECT_NE(log.find("already exists"), std::string::npos) << log;
}

TEST(Build, FailedTableRebuildStopsBeforeTheTargetIsReplaced) {
  DbPlant p(Start::Silent, {"M1"});
  p.Template(kNames + TemplateRow(1, 1, "Speed", "1") + "CREATE TABLE preset_defs (x INTEGER);");
  p.OldTarget(TargetRow(1, "M1", "Speed", "1", "11", "p"));
  const std::string before = ReadFile(p.target);
  ASSERT_TRUE(p.Build());
  // One report for the failed append; no record is generated into a table that is not there.
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 1);
  EXPECT_EQ(ReadFile(p.target), before) << "the HMI keeps its presets";
}

// A build whose generation made no record for a reason other than the template's and the
// machines' own says (a failure) leaves the HMI's presets as they are; an empty table replaces
// them only when the template selects nothing.
struct EmptyGenerationRow {
  const char* name;
  std::string templateRows;
  int failures;
  bool replaced;
};

class EmptyGeneration : public ::testing::TestWithParam<EmptyGenerationRow> {};

TEST_P(EmptyGeneration, ReplacesThePresetsOnlyWhenNothingFailed) {
  DbPlant p(Start::Silent, {"M1"});
  p.Template(kNames + GetParam().templateRows);
  p.OldTarget(TargetRow(1, "M1", "V32_A", "1", "11", "p"));
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), GetParam().failures)
      << ReadFile(p.plant.errorLog);
  EXPECT_EQ(
      p.Result("ID, var_name, abs_min, pass"),
      GetParam().replaced ? std::vector<std::string>{} : std::vector<std::string>{"1|V32_A|11|p"});
}

// One record more than the 16-bit count holds: the count overflows and nothing is generated.
const std::string kTemplateBeyondTheCount =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32768)"
    " INSERT INTO Source_PRESET_DEFS SELECT i, '###machine', 1, 1, 'V' || i, 3, 0, i, 'Text',"
    " 'Page', 0, 100, 10, 90, '5' FROM n;";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, EmptyGeneration,
    ::testing::Values(EmptyGenerationRow{"TemplateBeyondTheCounter", kTemplateBeyondTheCount, 1, false},
                      EmptyGenerationRow{"NoSelectedRecord", TemplateRow(1, 3, "###Var_Name", "1"), 0, true}),
    kRowName);
// clang-format on

struct NamePassRow {
  const char* name;
  std::string defs;
  std::string expected;  // var_name generated from template "###Var_Name" for part 1
};

class NamePass : public ::testing::TestWithParam<NamePassRow> {};

TEST_P(NamePass, FillsThePlatformNames) {
  DbPlant p(Start::Standalone, {"M1"});
  p.Template(GetParam().defs + TemplateRow(1, 1, "###Var_Name", "1"));
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(p.Result("var_name"), std::vector<std::string>{GetParam().expected});
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 0) << "the name pass reports nothing";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, NamePass,
    ::testing::Values(NamePassRow{"LaterRecordWins", DefsRow("VisiWin32", "First", "1") + DefsRow("VISIWIN32", "Second", "1"), "Second"},
                      NamePassRow{"OtherSystemsIgnored", DefsRow("WinCC", "X", "1") + DefsRow("visiwin32", "Mine", "1"), "Mine"},
                      NamePassRow{"PartOutOfRangeSetsPlaceholder", DefsRow("VisiWin32", "Mine", "1") + DefsRow("VisiWin32", "Far", "51"), "###Var_Name"},
                      NamePassRow{"EmptyVarNameSetsPlaceholder", DefsRow("VisiWin32", "Mine", "1") + DefsRow("VisiWin32", "NULL", "2"), "###Var_Name"}),
    kRowName);
// clang-format on

TEST(Build, UnreadableTargetIsReplacedByTheNewDatabase) {
  DbPlant p(Start::Silent, {"M1"});
  p.Template(kNames + TemplateRow(1, 1, "Speed", "1"));
  WriteFile(p.target, std::string(5000, 'x'));
  ASSERT_TRUE(p.Build());
  EXPECT_GT(p.plant.dispatcher->failuresReported(), 0);
  EXPECT_EQ(p.Result("ID, var_name, abs_min"), std::vector<std::string>{"1|Speed|0"});
}

}  // namespace
}  // namespace tq::test
