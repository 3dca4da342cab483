// A display that is named but does not answer: the window module's entry says so instead of
// letting Qt end the process, and the real program with its module ends with status 3, one
// sentence on standard error and the plant untouched. A platform that needs no display (the
// offscreen one) still gets its window whatever DISPLAY says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "program_run.hpp"
#include "rows.hpp"
#include "tq/window_module.hpp"

#ifndef TQ_PROGRAM_FILE
#error "TQ_PROGRAM_FILE names the built program"
#endif
#ifndef TQ_WINDOW_MODULE_FILE
#error "TQ_WINDOW_MODULE_FILE names the built window module"
#endif

extern "C" tq::WindowToolkit* tq_create_window_toolkit(const char* programName, char* error,
                                                       std::size_t errorSize);

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

// An X display number on which no server listens on this machine (no socket, no lock file).
std::string DeadDisplay() {
  for (int n = 77;; ++n) {
    const std::string number = std::to_string(n);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
        !std::filesystem::exists("/tmp/.X" + number + "-lock")) {
      return ":" + number;
    }
  }
}

// A Wayland socket name that exists nowhere: the runtime folder it would be in does not exist.
constexpr const char* kNoWaylandRuntime = "/nonexistent/tq-runtime";
constexpr const char* kNoWaylandSocket = "tq-no-such-wayland";

// The variables that choose and name the display, as one row sets them; unset when empty.
struct DisplayVariables {
  std::string platform;  // QT_QPA_PLATFORM
  std::string x;         // DISPLAY
  std::string wayland;   // WAYLAND_DISPLAY (with a runtime folder that does not exist)

  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    if (!platform.empty()) entries.push_back("QT_QPA_PLATFORM=" + platform);
    if (!x.empty()) entries.push_back("DISPLAY=" + x);
    if (!wayland.empty()) {
      entries.push_back("WAYLAND_DISPLAY=" + wayland);
      entries.push_back(std::string("XDG_RUNTIME_DIR=") + kNoWaylandRuntime);
    }
    return entries;
  }
};

// Sets a row's variables in this process for one test and puts the old ones back after it.
class ScopedDisplayVariables {
 public:
  explicit ScopedDisplayVariables(const DisplayVariables& v) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(name);
    }
    for (const std::string& entry : v.Entries()) {
      const auto eq = entry.find('=');
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
  }
  ~ScopedDisplayVariables() {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i]) {
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kNames[i]);
      }
    }
  }
  ScopedDisplayVariables(const ScopedDisplayVariables&) = delete;
  ScopedDisplayVariables& operator=(const ScopedDisplayVariables&) = delete;

 private:
  static constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                           "XDG_RUNTIME_DIR"};
  std::vector<std::optional<std::string>> saved_;
};

struct EntryRow {
  const char* name;
  DisplayVariables variables;
  std::string reason;  // empty: the toolkit is made
};
class WindowModuleEntry : public ::testing::TestWithParam<EntryRow> {};

TEST_P(WindowModuleEntry, MakesTheToolkitOrSaysWhyNot) {
  const EntryRow& row = GetParam();
  ScopedDisplayVariables scoped(row.variables);
  char error[512] = "(nothing said)";
  std::unique_ptr<WindowToolkit> toolkit(
      tq_create_window_toolkit("Tarvelquindors_Config", error, sizeof error));
  if (row.reason.empty()) {
    EXPECT_NE(toolkit, nullptr) << error;
  } else {
    EXPECT_EQ(toolkit, nullptr);
    EXPECT_EQ(std::string(error), row.reason);
  }
}

const std::string kDead = DeadDisplay();

INSTANTIATE_TEST_SUITE_P(
    QtDisplay, WindowModuleEntry,
    ::testing::Values(
        EntryRow{"OffscreenWithoutAnyDisplay", {"offscreen", "", ""}, ""},
        EntryRow{"OffscreenWhateverDisplaySays", {"offscreen", kDead, kNoWaylandSocket}, ""},
        EntryRow{"DisplayThatDoesNotAnswer",
                 {"", kDead, ""},
                 "no display answers (DISPLAY=" + kDead + ")."},
        EntryRow{"WaylandDisplayWithoutSocket",
                 {"", "", kNoWaylandSocket},
                 std::string("no display answers (WAYLAND_DISPLAY=") + kNoWaylandSocket + ")."},
        EntryRow{"NeitherDisplayAnswers",
                 {"", kDead, kNoWaylandSocket},
                 "no display answers (DISPLAY=" + kDead + ", WAYLAND_DISPLAY=" + kNoWaylandSocket +
                     ")."},
        EntryRow{"XcbChosenOnADeadDisplay",
                 {"xcb", kDead, ""},
                 "no display answers (QT_QPA_PLATFORM=xcb, DISPLAY=" + kDead + ")."},
        EntryRow{"NoDisplayNamed",
                 {"", "", ""},
                 "no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)."}),
    kRowName);

// The real program file and its module in a plant's program folder, started as a user would.
struct ProgramRow {
  const char* name;
  DisplayVariables variables;
  bool integrated;
};
class ProgramWithoutDisplay : public ::testing::TestWithParam<ProgramRow> {};

TEST_P(ProgramWithoutDisplay, EndsWithStatusThreeAndOneSentenceTouchingNothing) {
  const ProgramRow& row = GetParam();
  Plant plant;
  WriteFile(plant.programIni,
            "[Project]\r\nNumberOfMachines=1\r\n[Machine1]\r\nMachineName=Press\r\n"
            "[Tarvelquindors1]\r\nSwitch1=255\r\n");
  WriteFile(plant.q5mIni, "[Common]\r\nNameM1=Press\r\nSaveAndRestore=" + plant.root + "/copy\r\n");
  plant.WriteCfg("[Project]\r\nForMachine1=TRUE\r\n");
  DeployProgram(plant, TQ_PROGRAM_FILE, TQ_WINDOW_MODULE_FILE);
  const auto before = SnapshotFiles(plant.root);
  const std::vector<std::string> args =
      row.integrated
          ? std::vector<std::string>{"/EXTERNAL", "R5AROD", "/LOGFILE", plant.root + "/Errors.txt"}
          : std::vector<std::string>{};

  const ProgramRun run = RunDeployed(plant, args, row.variables.Entries());

  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.out, "");
  // One line that says what is missing and that nothing changed.
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find("no display answers"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Nothing was changed."), std::string::npos) << run.err;
  EXPECT_EQ(SnapshotFiles(plant.root), before);
}

INSTANTIATE_TEST_SUITE_P(
    QtDisplay, ProgramWithoutDisplay,
    ::testing::Values(ProgramRow{"DisplayThatDoesNotAnswer", {"", kDead, ""}, false},
                      ProgramRow{"WaylandDisplayWithoutSocket", {"", "", kNoWaylandSocket}, false},
                      ProgramRow{"IntegratedOnADeadDisplay", {"", kDead, ""}, true},
                      ProgramRow{
                          "IntegratedOnAMissingWaylandSocket", {"", "", kNoWaylandSocket}, true}),
    kRowName);

}  // namespace
}  // namespace tq::test
