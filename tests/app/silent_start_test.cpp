// A silent start end to end: in process on the headless backend, and the real program file
// copied into a plant's program folder and run with no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "program_run.hpp"
#include "rows.hpp"
#include "session.hpp"

#ifndef TQ_PROGRAM_FILE
#error "TQ_PROGRAM_FILE names the built program"
#endif

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

// A plant with two machines of which the first is selected, its settings and an own INI
// that names English texts.
void WriteFixture(Plant& plant) {
  WriteFile(plant.programIni,
            "[Project]\r\nNumberOfMachines=2\r\n[Machine1]\r\nMachineName=Press\r\n"
            "[Machine2]\r\nMachineName=Oven\r\n"
            "[Tarvelquindors1]\r\nSwitch1=255\r\nInput1=3\r\nOutput1=0\r\nInput5=7\r\n"
            "[Tarvelquindors2]\r\nSwitch1=9\r\n");
  plant.WriteCfg("[Project]\r\nForMachine1=TRUE\r\nForMachine2=false\r\n");
}

// Runs the real program file from the plant's program folder with no display of any kind (the
// silent start must not need one); returns its exit status.
int RunProgram(const Plant& plant, const std::vector<std::string>& args) {
  DeployProgram(plant, TQ_PROGRAM_FILE);
  return RunDeployed(plant, args).status;
}

TEST(SilentStart, InProcessRunsTheOkRoadWithoutAnyBox) {
  Plant plant("/EXTERNAL SILENT");
  WriteFixture(plant);
  EXPECT_EQ(RunSilentStart(*plant.env, *plant.dispatcher), 0);
  EXPECT_TRUE(plant.dialogs.shown.empty());
  const std::string ini = ReadFile(plant.programIni);
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Input1"), "3");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors2", "Switch1"), "9");
}

TEST(SilentStart, ProgramFileDoesTheWholeJobWithNoDisplay) {
  Plant plant;
  WriteFixture(plant);
  ASSERT_EQ(RunProgram(plant, {"/EXTERNAL", "SILENT"}), 0);

  const std::string ini = ReadFile(plant.programIni);
  EXPECT_EQ(IniValue(ini, "Project", "WithMoreTarvelquindors"), "false");
  // The first page is shown, hence normalised: slot 0 in channel mode clears its switch bit.
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Switch1"), "254");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Input1"), "3");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Switch2"), "255");
  // Pages 3 and 4 were never shown: written as read.
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Input5"), "7");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Switch5"), "0");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Output8"), "0");
  // The unselected machine is left exactly as it was.
  EXPECT_EQ(IniValue(ini, "Tarvelquindors2", "Switch1"), "9");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors2", "Input1"), std::nullopt);

  const std::string cfg = ReadFile(plant.cfg);
  EXPECT_EQ(IniValue(cfg, "Info", "S_Prog"), "1.0.3 - Standalone");
  EXPECT_TRUE(IniValue(cfg, "Info", "S_Editor").has_value());

  const std::string own = ReadFile(plant.programDir + "/Tarvelquindors_Config.ini");
  EXPECT_EQ(IniValue(own, "Language", "Language"), "1031");
  EXPECT_EQ(IniValue(own, "1031", "Caption_Header_"),
            "Tarvelquindors - Konfiguration Tarvelquindors");
  EXPECT_EQ(IniValue(own, "1031", "TTT_CheckMa191_"), "0");

  EXPECT_FALSE(std::filesystem::exists(plant.errorLog)) << ReadFile(plant.errorLog);
  EXPECT_FALSE(std::filesystem::exists(plant.servicePackLog)) << ReadFile(plant.servicePackLog);
}

// The demo plant laid out as run.sh does it, template database included: its shipped texts
// hold every key the start reads, so the program's own INI keeps its bytes.
TEST(SilentStart, ProgramFileOnTheDemoPlantLeavesItsShippedTextsAsTheyAre) {
  Plant plant;
  std::filesystem::copy(
      TQ_SOURCE_DIR "/examples/plant", plant.root,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  const std::string makeDb =
      "'" TQ_SOURCE_DIR "/scripts/make-demo-db' '" + plant.root + "/Tarvelquindors' >/dev/null";
  ASSERT_EQ(std::system(makeDb.c_str()), 0);
  const std::string ownIni = plant.programDir + "/Tarvelquindors_Config.ini";
  const std::string shipped = ReadFile(ownIni);
  ASSERT_FALSE(shipped.empty()) << "the demo plant ships no " << ownIni;

  EXPECT_EQ(RunProgram(plant, {"/EXTERNAL", "SILENT"}), 0) << ReadFile(plant.errorLog);
  EXPECT_EQ(FirstDifference(shipped, ReadFile(ownIni)), "");
  EXPECT_TRUE(std::filesystem::exists(plant.root + "/Tarvelquindors/Tarvelquindors.mdb"));
}

TEST(SilentStart, ProgramFileEndsWithStatusTwoWithoutTheComponentConfiguration) {
  Plant plant;
  WriteFixture(plant);
  std::filesystem::remove(plant.cfg);
  const std::string before = ReadFile(plant.programIni);
  EXPECT_EQ(RunProgram(plant, {"/EXTERNAL", "SILENT"}), 2);
  EXPECT_EQ(ReadFile(plant.programIni), before);
  EXPECT_NE(ReadFile(plant.servicePackLog).find("! Fault Tarvelquindors_Config: File not found: "),
            std::string::npos);
}

TEST(SilentStart, ProgramFileReportsAFailedSaveInTheLogsAndEndsWithStatusOne) {
  Plant plant;
  WriteFixture(plant);
  // A folder where Program.ini belongs: the settings cannot be written.
  std::filesystem::remove(plant.programIni);
  std::filesystem::create_directories(plant.programIni);
  EXPECT_EQ(RunProgram(plant, {"/EXTERNAL", "SILENT"}), 1);
  const std::string log = ReadFile(plant.errorLog);
  EXPECT_NE(
      log.find("/ WriteInputs (Nr. 75) :The settings could not be written to " + plant.programIni),
      std::string::npos)
      << log;
  EXPECT_NE(ReadFile(plant.servicePackLog).find("Unexpected error!"), std::string::npos);
}

// Settings the user protected: a Program.ini without any write bit is read-only for the
// program, even running as root. The save fails, is reported once naming the file, and the
// file keeps every byte; the rest of the OK road goes on.
struct ProtectedRow {
  const char* name;
  std::filesystem::perms mode;
};

class ProtectedSettings : public ::testing::TestWithParam<ProtectedRow> {};

TEST_P(ProtectedSettings, AreReportedOnceAndKeepTheirBytes) {
  Plant plant;
  WriteFixture(plant);
  std::filesystem::permissions(plant.programIni, GetParam().mode);
  const std::string before = ReadFile(plant.programIni);
  EXPECT_EQ(RunProgram(plant, {"/EXTERNAL", "SILENT"}), 1);
  EXPECT_EQ(ReadFile(plant.programIni), before);
  EXPECT_EQ(std::filesystem::status(plant.programIni).permissions(), GetParam().mode);
  const std::string log = ReadFile(plant.errorLog);
  const std::string report =
      "/ WriteInputs (Nr. 75) :The settings could not be written to " + plant.programIni;
  const std::size_t first = log.find(report);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(report, first + 1), std::string::npos) << "reported more than once:\n" << log;
  EXPECT_EQ(IniValue(ReadFile(plant.cfg), "Info", "S_Prog"), "1.0.3 - Standalone");
}

INSTANTIATE_TEST_SUITE_P(
    SilentStart, ProtectedSettings,
    ::testing::Values(ProtectedRow{"ReadOnlyForEveryone", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read},
                      ProtectedRow{"NoPermissionAtAll", std::filesystem::perms::none}),
    kRowName);

TEST(SilentStart, OtherStartsSayTheWindowIsMissingAndChangeNothing) {
  Plant plant;
  WriteFixture(plant);
  const std::string before = ReadFile(plant.programIni);
  EXPECT_EQ(RunProgram(plant, {}), 3);
  EXPECT_EQ(ReadFile(plant.programIni), before);
  EXPECT_FALSE(std::filesystem::exists(plant.programDir + "/Tarvelquindors_Config.ini"));
}

}  // namespace
}  // namespace tq::test
