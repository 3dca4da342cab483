// The real program file asked for its usage text or its version: the answer on standard output,
// status 0, and not one file of the plant read into a start or written. Any other command line,
// even one that holds those words, is still a start.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "program_run.hpp"
#include "rows.hpp"
#include "session.hpp"

#ifndef TQ_PROGRAM_FILE
#error "TQ_PROGRAM_FILE names the built program"
#endif

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

// A standalone plant with one selected machine: any start would write its settings, its stamp
// or the program's own INI.
struct UsagePlant {
  UsagePlant() {
    WriteFile(plant.programIni,
              "[Project]\r\nNumberOfMachines=1\r\n[Machine1]\r\nMachineName=Press\r\n"
              "[Tarvelquindors1]\r\nSwitch1=255\r\n");
    plant.WriteCfg("[Project]\r\nForMachine1=TRUE\r\n");
    DeployProgram(plant, TQ_PROGRAM_FILE);
  }
  Plant plant;
};

struct AnswerRow {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> mustSay;  // each of these appears in the answer
};
class UsageAnswers : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(UsageAnswers, AreWrittenAndTouchNothing) {
  const AnswerRow& row = GetParam();
  UsagePlant p;
  const auto before = SnapshotFiles(p.plant.root);
  const ProgramRun run = RunDeployed(p.plant, row.args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const auto& text : row.mustSay) EXPECT_NE(run.out.find(text), std::string::npos) << text;
  EXPECT_EQ(SnapshotFiles(p.plant.root), before);
}

const std::vector<std::string> kUsage{
    "Usage: Tarvelquindors_Config ",
    "(no arguments)",
    "/EXTERNAL R5AROD [/LOGFILE <path>]",
    "/EXTERNAL SILENT",
    "  0  normal end, no failure reported\n",
    "  1  normal end, at least one failure reported\n",
    "  2  stopped",
    "  3  the start needs the window and cannot have it",
};

INSTANTIATE_TEST_SUITE_P(
    ProgramFile, UsageAnswers,
    ::testing::Values(AnswerRow{"Help", {"--help"}, kUsage}, AnswerRow{"ShortHelp", {"-h"}, kUsage},
                      AnswerRow{"Version", {"--version"}, {"Tarvelquindors_Config 1.0.3\n"}}),
    kRowName);

TEST(ProgramFile, VersionIsOneLineOfNameAndVersion) {
  UsagePlant p;
  EXPECT_EQ(RunDeployed(p.plant, {"--version"}).out, "Tarvelquindors_Config 1.0.3\n");
}

TEST(ProgramFile, HelpAndShortHelpSayTheSame) {
  UsagePlant p;
  const std::string help = RunDeployed(p.plant, {"--help"}).out;
  EXPECT_EQ(help.rfind("Usage: ", 0), 0u) << help;
  EXPECT_EQ(RunDeployed(p.plant, {"-h"}).out, help);
}

// Only the whole command line asks; with anything more, or in another spelling, it is a start
// as always: a silent start does its work, a start that needs the window says it cannot have one.
// After SILENT the words up to the next keyword belong to its value, so that is no silent start.
struct StartRow {
  const char* name;
  std::vector<std::string> args;
  int status;
  bool settingsWritten;
};
class StillStarts : public ::testing::TestWithParam<StartRow> {};

TEST_P(StillStarts, AsTheCommandLineSays) {
  const StartRow& row = GetParam();
  UsagePlant p;
  const std::string settings = ReadFile(p.plant.programIni);
  const ProgramRun run = RunDeployed(p.plant, row.args);
  EXPECT_EQ(run.status, row.status) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(p.plant.programIni) != settings, row.settingsWritten);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ProgramFile, StillStarts,
    ::testing::Values(StartRow{"VersionInsideTheSilentValue", {"/EXTERNAL", "SILENT", "--version"}, 3, false},
                      StartRow{"SilentWithHelpBefore", {"--help", "/EXTERNAL", "SILENT"}, 0, true},
                      StartRow{"HelpInCapitals", {"--HELP"}, 3, false},
                      StartRow{"HelpWithAValue", {"--help", "x"}, 3, false},
                      StartRow{"SlashHelp", {"/help"}, 3, false}),
    kRowName);
// clang-format on

}  // namespace
}  // namespace tq::test
