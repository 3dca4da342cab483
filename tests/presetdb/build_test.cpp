// The whole build: missing and unreadable sources, the integrated start's machine copy, the
// name pass, a second build, kept file times and the atomic replacement of the target.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "fixtures.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;
const std::string kNames = DefsRow("VisiWin32", "V32_A", "1") + DefsRow("VisiWinStudio", "Studio_A", "1");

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
            "Konnte die Datei:\"Tarvelquindors.mdb\" in der Vorlage nicht finden!\r\n\r\nIst das Bild in der Vorlage "
            "noch nicht vorhanden (also neu)?\r\nDann ist diese Meldung völlig normal und es wird eine neue Datei mit "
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
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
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

INSTANTIATE_TEST_SUITE_P(
    Rows, NamePass,
    ::testing::Values(NamePassRow{"LaterRecordWins", DefsRow("VisiWin32", "First", "1") + DefsRow("VISIWIN32", "Second", "1"), "Second"},
                      NamePassRow{"OtherSystemsIgnored", DefsRow("WinCC", "X", "1") + DefsRow("visiwin32", "Mine", "1"), "Mine"},
                      NamePassRow{"PartOutOfRangeSetsPlaceholder", DefsRow("VisiWin32", "Mine", "1") + DefsRow("VisiWin32", "Far", "51"), "###Var_Name"},
                      NamePassRow{"EmptyVarNameSetsPlaceholder", DefsRow("VisiWin32", "Mine", "1") + DefsRow("VisiWin32", "NULL", "2"), "###Var_Name"}),
    kRowName);

TEST(Build, UnreadableTargetIsReplacedByTheNewDatabase) {
  DbPlant p(Start::Silent, {"M1"});
  p.Template(kNames + TemplateRow(1, 1, "Speed", "1"));
  WriteFile(p.target, std::string(5000, 'x'));
  ASSERT_TRUE(p.Build());
  EXPECT_GT(p.plant.dispatcher->failuresReported(), 0);
  EXPECT_EQ(p.Result("ID, var_name, abs_min"), std::vector<std::string>{"1|Speed|0"});
}

// The generated records reach the source only with the build's commit; a source that cannot
// grow fails it. A file-size limit stands in for the full disk.
TEST(Build, FailedCommitOfTheNewPresetsStopsBeforeTheTargetIsReplaced) {
  DbPlant p(Start::Silent, {"M1", "M2"});
  std::string rows = kNames + TemplateRow(1, 1, "###Var_Name", "1");
  for (int id = 2; id <= 300; ++id) rows += TemplateRow(id, 2, "Page" + std::to_string(id), "1", std::string(200, 't'));
  p.Template(rows);
  p.plant.env->WithMorePages = false;
  ASSERT_TRUE(p.Build());
  ASSERT_EQ(p.Result("var_name"), (std::vector<std::string>{"V32_A", "V32_A"}));
  // The HMI's presets, one of them under the other platform's name: the build renames it.
  fs::remove(p.target);
  p.OldTarget(TargetRow(1, "M1", "Studio_A", "1", "11", "p") + TargetRow(2, "M2", "Other", "1", "12", "q"));

  p.plant.env->WithMorePages = true;  // 600 records: the source has to grow
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = fs::file_size(p.source);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ran = p.Build();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  ASSERT_TRUE(ran);
  const std::string log = ReadFile(p.plant.errorLog);
  EXPECT_NE(log.find("COMMIT"), std::string::npos) << log;
  EXPECT_EQ(p.Result("ID, var_name, abs_min, pass"), (std::vector<std::string>{"1|V32_A|11|p", "2|Other|12|q"}))
      << "the HMI keeps its presets, renamed as in any build that stops before the copy";
  EXPECT_EQ(Rows(p.source, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// A file-size limit makes the copy fail half-way (tests run as root: permissions cannot).
TEST(AtomicReplace, FailedCopyLeavesTheOldTargetWholeAndNoTemporaryFile) {
  TempDir dir;
  const std::string source = dir / "source.mdb", target = dir / "target.mdb";
  WriteFile(source, std::string(200000, 's'));
  WriteFile(target, "old target");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(ReplaceFileAtomically(source, target), fs::filesystem_error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(ReadFile(target), "old target");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2);
  ReplaceFileAtomically(source, target);
  EXPECT_EQ(ReadFile(target), ReadFile(source));
}

}  // namespace
}  // namespace tq::test
