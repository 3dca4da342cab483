// The window's lifecycle driven as a user would: start-up and title, the help button, OK,
// Cancel and the close box with each answer, and what reaches the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "presets.hpp"
#include "rows.hpp"
#include "session.hpp"
#include "tq/pathnames.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

using Reason = ProgramEnd::Reason;

// One row per start mode: the command line handed to the session and the text the caption must
// carry after the fixed title "Erweiterte Konfiguration Cfg".
struct TitleRow {
  const char* name;
  const char* commandLine;
  const char* suffix;
};

class Title : public ::testing::TestWithParam<TitleRow> {};

// M1 is named in the machine file as well as in the settings, so the integrated row finds its
// machine, and the cfg marks every machine valid. The caption is compared whole, so the Silent row
// expects "Erweiterte Konfiguration Cfg - standalone", exactly as a plain start does.
TEST_P(Title, NamesTheProgramFolderAndTheStartMode) {
  Session s(GetParam().commandLine);
  s.Machines({"M1"}, {1});
  WriteFile(s.plant.q5mIni, "[Common]\r\nNameM1=M1\r\n");
  s.plant.WriteCfg("[Project]\r\nValidMachines=ALL\r\nForMachine1=TRUE\r\n");
  s.Start();
  EXPECT_EQ(s.form->Caption(), std::string("Erweiterte Konfiguration Cfg") + GetParam().suffix);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Window, Title,
    ::testing::Values(TitleRow{"Standalone", "", " - standalone"},
                      TitleRow{"Integrated", "/EXTERNAL R5AROD /LOGFILE /tmp/x.log", " - integriert"},
                      TitleRow{"Silent", "/EXTERNAL SILENT", " - standalone"}),
    kRowName);
// clang-format on

TEST(Window, NormalStartEnablesOkAndCancelAfterLoadingAndWaits) {
  // OK is checked before Start so that the test proves loading is what enables it. Start gives
  // nullopt because the window is left waiting for the user. A plain start may show no dialog and
  // report no failure.
  Session s;
  s.Machines({"M1"}, {1});
  EXPECT_FALSE(s.Item(layout::kCommandOK).Enabled());
  EXPECT_EQ(s.Start(), std::nullopt);
  EXPECT_TRUE(s.Item(layout::kCommandOK).Enabled());
  EXPECT_TRUE(s.Item(layout::kCommandCancel).Enabled());
  EXPECT_TRUE(s.plant.dialogs.shown.empty());
  EXPECT_EQ(s.plant.dispatcher->failuresReported(), 0);
}

// The help button is a toggle. The first click sets InfoMode, paints the button 0x00FF00 and
// disables the tab strip. The second click clears the flag, restores 0x8000000F and enables the
// strip again.
TEST(Window, HelpButtonTogglesInfoModeColourAndTabStrip) {
  Session s;
  s.Machines({"M1"}, {1});
  s.Start();
  s.user->Click(layout::kCommandQuest);
  EXPECT_TRUE(s.plant.env->InfoMode);
  EXPECT_EQ(s.Item(layout::kCommandQuest).BackColor(), 0x00FF00u);
  EXPECT_FALSE(s.Tabs().Enabled());
  s.user->Click(layout::kCommandQuest);
  EXPECT_FALSE(s.plant.env->InfoMode);
  EXPECT_EQ(s.Item(layout::kCommandQuest).BackColor(), 0x8000000Fu);
  EXPECT_TRUE(s.Tabs().Enabled());
}

// button is the control clicked while info mode is on. helpKey is the key under section [1031] of
// the program's own ini whose text the box must show.
struct ButtonInfoRow {
  const char* name;
  const char* button;
  const char* helpKey;
};

class ButtonInInfoMode : public ::testing::TestWithParam<ButtonInfoRow> {};

// "<crlf>" in the ini text must reach the box as "\r\n". In info mode OK and Cancel only explain
// themselves: the run does not end, both buttons stay enabled and Program.ini is byte for byte
// unchanged.
TEST_P(ButtonInInfoMode, OnlyShowsItsInfoText) {
  Session s;
  s.Machines({"M1"}, {1});
  WriteFile(s.plant.programDir + "/Tarvelquindors_Config.ini",
            std::string("[1031]\r\n") + GetParam().helpKey + "=What it does<crlf>in two lines\r\n");
  // The ini is read before Start, so that whatever the start or the click writes shows up in the
  // final comparison.
  const std::string before = s.ProgramIni();
  s.Start();
  s.user->Click(layout::kCommandQuest);
  EXPECT_EQ(Session::Run([&] { s.user->Click(GetParam().button); }), std::nullopt);
  ASSERT_EQ(s.user->Boxes().size(), 1u);
  EXPECT_EQ(s.user->Boxes()[0], (MessageBox{"What it does\r\nin two lines", "Info:", Buttons::Ok, 1,
                                            Icon::Information}));
  EXPECT_TRUE(s.Item(layout::kCommandOK).Enabled());
  EXPECT_TRUE(s.Item(layout::kCommandCancel).Enabled());
  EXPECT_EQ(s.ProgramIni(), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Window, ButtonInInfoMode,
                         ::testing::Values(ButtonInfoRow{"OK", layout::kCommandOK, "Help1"},
                                           ButtonInfoRow{"Cancel", layout::kCommandCancel, "Help2"}),
                         kRowName);
// clang-format on

enum class Door { CancelButton, CloseBox };

// integrated picks "/EXTERNAL R5AROD" over a plain start. door picks the Cancel button or the
// window's close box. answer is what the user gives to the one question.
struct CancelRow {
  const char* name;
  bool integrated;
  Door door;
  Answer answer;
};

class CancelQuestion : public ::testing::TestWithParam<CancelRow> {};

// Eight rows cross both modes, both doors and both answers. No answer may write Program.ini or the
// cfg. Only Yes logs the abort line.
TEST_P(CancelQuestion, AsksOnceAndEndsOnlyOnYesWithoutWritingSettings) {
  const CancelRow& row = GetParam();
  // An integrated start without LOGFILE logs to the base directory, as a standalone one does.
  Session s(row.integrated ? "/EXTERNAL R5AROD" : "");
  if (row.integrated) {
    WriteFile(s.plant.q5mIni, "[Common]\r\nNameM1=M1\r\n");
  }
  // The settings and cfg exist before start, so that comparing them before and after catches any
  // write.
  s.Machines({"M1"}, {1}, "[Tarvelquindors1]\r\nSwitch1=5\r\n", "ValidMachines=M1\r\n");
  const std::string iniBefore = s.ProgramIni();
  const std::string cfgBefore = ReadFile(s.plant.cfg);
  s.Start();
  // Ticking box 32 makes an unsaved edit. On No it must still show value 1, and on Yes it must not
  // reach the files.
  s.user->Click(layout::kCheckMa, 32);  // an edit that must not be saved
  s.user->WillAnswer(row.answer);

  std::optional<Reason> ended;
  bool closed = false;
  if (row.door == Door::CancelButton) {
    ended = Session::Run([&] { s.user->Click(layout::kCommandCancel); });
  } else {
    // The close box reports through Close's return value and Form::Closed, not by ending Run, so
    // closed captures the answer for that door.
    ended = Session::Run([&] { closed = s.user->Close(); });
  }

  ASSERT_EQ(s.user->Boxes().size(), 1u);
  const MessageBox& box = s.user->Boxes()[0];
  EXPECT_EQ(box.title, "Cancel?");
  EXPECT_EQ(box.buttons, Buttons::YesNo);
  EXPECT_EQ(box.defaultButton, 2);
  EXPECT_EQ(box.icon, Icon::Exclamation);
  // rfind with position 0 matches only at the start, so the text must begin with this prefix and
  // may go on. In the integrated rows it goes on with a note containing "standalone-mode".
  EXPECT_EQ(
      box.text.rfind("Cancel edits?\n\rRemark:\n\rUntil now no changes have been taken over ", 0),
      0u);
  EXPECT_EQ(box.text.find("standalone-mode") != std::string::npos, row.integrated);

  const bool yes = row.answer == Answer::Yes;
  // Yes on the Cancel button ends the run with Reason::Normal. Yes on the close box closes the
  // form while Run still gives nullopt.
  if (row.door == Door::CancelButton) {
    EXPECT_EQ(ended, yes ? std::optional<Reason>(Reason::Normal) : std::nullopt);
  } else {
    EXPECT_EQ(ended, std::nullopt);
    EXPECT_EQ(closed, yes);
    EXPECT_EQ(s.form->Closed(), yes);
  }
  EXPECT_EQ(s.ProgramIni(), iniBefore);
  EXPECT_EQ(ReadFile(s.plant.cfg), cfgBefore);
  const std::string log = ReadFile(s.plant.errorLog);
  EXPECT_EQ(
      log.find("Konfigurations-EXE wurde abgebrochen:     Tarvelquindors") != std::string::npos,
      yes);
  if (!yes) {
    EXPECT_EQ(s.Box(32).Value(), 1) << "the edit stays on screen";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Window, CancelQuestion,
    ::testing::Values(CancelRow{"StandaloneCancelYes", false, Door::CancelButton, Answer::Yes},
                      CancelRow{"StandaloneCancelNo", false, Door::CancelButton, Answer::No},
                      CancelRow{"StandaloneCloseYes", false, Door::CloseBox, Answer::Yes},
                      CancelRow{"StandaloneCloseNo", false, Door::CloseBox, Answer::No},
                      CancelRow{"IntegratedCancelYes", true, Door::CancelButton, Answer::Yes},
                      CancelRow{"IntegratedCancelNo", true, Door::CancelButton, Answer::No},
                      CancelRow{"IntegratedCloseYes", true, Door::CloseBox, Answer::Yes},
                      CancelRow{"IntegratedCloseNo", true, Door::CloseBox, Answer::No}),
    kRowName);

// Sees the pointer the way a painter would, in order.
struct PointerWatch : ui::FormObserver {
  // A pointer is appended only when it differs from the last one seen. Repeated notifications with
  // the same pointer therefore count once, and the list reads as the sequence a painter would
  // show.
  std::vector<ui::MousePointer> seen;
  void FormChanged(const ui::Form& f) override {
    if (seen.empty() || seen.back() != f.Pointer()) seen.push_back(f.Pointer());
  }
};

// The OK road disables both buttons and shows the hourglass, then the default pointer. It runs
// exactly one extra event pass, saves Program.ini and stamps S_Prog in the cfg.
TEST(Window, OkRoadDisablesButtonsShowsBusyPointerSavesAndEndsNormally) {
  Session s;
  s.Machines({"M1"}, {1}, "[Tarvelquindors1]\r\nInput1=1\r\n");
  s.Start();
  PointerWatch watch;
  s.form->AddObserver(watch);
  // eventRuns is taken after Start, so the check counts only the passes made during the OK click.
  const int eventRunsBefore = s.plant.dialogs.eventRuns;
  EXPECT_EQ(Session::Run([&] { s.user->Click(layout::kCommandOK); }), Reason::Normal);
  EXPECT_FALSE(s.Item(layout::kCommandOK).Enabled());
  EXPECT_FALSE(s.Item(layout::kCommandCancel).Enabled());
  EXPECT_EQ(s.plant.dialogs.eventRuns, eventRunsBefore + 1);
  EXPECT_EQ(watch.seen, (std::vector<ui::MousePointer>{ui::MousePointer::Hourglass,
                                                       ui::MousePointer::Default}));
  const std::string ini = s.ProgramIni();
  EXPECT_EQ(IniValue(ini, "Project", "WithMoreTarvelquindors"), "false");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Input1"), "3");
  EXPECT_EQ(IniValue(ReadFile(s.plant.cfg), "Info", "S_Prog"), "1.0.3 - Standalone");
  s.form->RemoveObserver(watch);
}

// Activation re-enables OK while the window waits. Once OK has been clicked, a later activation
// must leave it disabled. The result of that Run is not needed here.
TEST(Window, ActivationEnablesOkAgainButNotOnceTheOkRoadHasBegun) {
  Session s;
  s.Machines({"M1"}, {1});
  s.Start();
  s.Item(layout::kCommandOK).SetEnabled(false);
  s.form->Activate();
  EXPECT_TRUE(s.Item(layout::kCommandOK).Enabled());
  Session::Run([&] { s.user->Click(layout::kCommandOK); });
  s.form->Activate();
  EXPECT_FALSE(s.Item(layout::kCommandOK).Enabled());
}

// Program.ini names a machine but no component cfg is written. A silent start therefore ends at
// once with MissingConfiguration, writes a "File not found: " line to the service-pack log, and
// that reason gives exit status 2.
TEST(Window, MissingComponentConfigurationEndsTheStartWithOneReport) {
  Session s("/EXTERNAL SILENT");
  WriteFile(s.plant.programIni,
            "[Project]\r\nNumberOfMachines=1\r\n[Machine1]\r\nMachineName=M1\r\n");
  EXPECT_EQ(s.Start(), Reason::MissingConfiguration);
  const std::string sp = ReadFile(s.plant.servicePackLog);
  EXPECT_NE(sp.find("File not found: "), std::string::npos);
  EXPECT_EQ(ExitStatus(Reason::MissingConfiguration, *s.plant.dispatcher), 2);
}

// --- No machine known ---------------------------------------------------------------------------

enum class Mode { Standalone, Integrated, Silent };

// Each row sets up a start in which no machine can be found, and states the file and the words the
// notice must use.
struct NoMachineRow {
  const char* name;
  Mode mode;
  const char* programIni;  // nullptr: no Program.ini
  const char* q5mIni;      // nullptr: no q5mconfiguration.ini
  const char* file;        // the file the notice names, below the plant's root
  const char* why;
};

class NoMachine : public ::testing::TestWithParam<NoMachineRow> {};

// A non-silent start waits with zero tabs until OK ends it normally. A silent start ends normally
// by itself. The notice goes to one Ok dialog, or in silent mode to the service-pack log with the
// "! Fault Tarvelquindors_Config: " prefix. Settings are saved, but the preset database keeps its
// bytes.
TEST_P(NoMachine, SaysSoOnceAndOkSavesTheSettingsButLeavesThePresetDatabase) {
  const NoMachineRow& row = GetParam();
  Session s(row.mode == Mode::Integrated ? "/EXTERNAL R5AROD"
            : row.mode == Mode::Silent   ? "/EXTERNAL SILENT"
                                         : "");
  std::filesystem::create_directories(s.plant.root + "/parameter");
  if (row.programIni) WriteFile(s.plant.programIni, row.programIni);
  if (row.q5mIni) WriteFile(s.plant.q5mIni, row.q5mIni);
  s.plant.WriteCfg("[Project]\r\nValidMachines=ALL\r\nForMachine1=TRUE\r\n");
  WritePresetDatabases(s.plant);
  const std::string target = s.plant.componentDir + "/Tarvelquindors.mdb";
  // The preset database is read before start, so that any replacement shows as a byte difference
  // at the end.
  const std::string hmiPresets = ReadFile(target);

  std::optional<Reason> ended = s.Start();
  if (row.mode != Mode::Silent) {
    EXPECT_EQ(ended, std::nullopt);
    EXPECT_EQ(s.Tabs().TabsCount(), 0);
    ended = Session::Run([&] { s.user->Click(layout::kCommandOK); });
  }
  EXPECT_EQ(ended, Reason::Normal);

  // The path as the program spells it, with the platform's separator.
  std::string file = row.file;
  // The rows spell paths with '/'. The notice uses the platform separator, so on Windows
  // "parameter/Program.ini" is expected as "parameter\Program.ini".
  std::replace(file.begin(), file.end(), '/', PathSeparator());
  const std::string notice = "No machine is known: '" + s.plant.root + PathSeparator() + file +
                             "' " + row.why +
                             ". OK saves the settings and leaves the preset database as it is.";
  if (row.mode == Mode::Silent) {
    EXPECT_TRUE(s.plant.dialogs.shown.empty());
    EXPECT_EQ(ReadFile(s.plant.servicePackLog),
              "! Fault Tarvelquindors_Config: " + notice + "\r\n");
  } else {
    ASSERT_EQ(s.plant.dialogs.shown.size(), 1u);
    const MessageBox& box = s.plant.dialogs.shown[0];
    EXPECT_EQ(box.text, notice);
    EXPECT_EQ(box.title, "Tarvelquindors_Config");
    EXPECT_EQ(box.buttons, Buttons::Ok);
    EXPECT_EQ(box.icon, Icon::Information);
  }
  EXPECT_EQ(s.plant.dispatcher->failuresReported(), 0) << ReadFile(s.plant.errorLog);
  EXPECT_TRUE(ReadFile(target) == hmiPresets) << "the HMI's preset database was replaced";
  EXPECT_EQ(PresetMachines(s.plant), std::vector<std::string>{"Press"});
  EXPECT_EQ(IniValue(s.ProgramIni(), "Project", "WithMoreTarvelquindors"), "false");
  EXPECT_TRUE(IniValue(ReadFile(s.plant.cfg), "Info", "S_Prog").has_value());
}

// In the integrated row with a machine file, "NameM1=-" counts as naming none even though NameM2
// is set. Without that file, the integrated start says "does not exist" although Program.ini names
// Press.
INSTANTIATE_TEST_SUITE_P(
    Window, NoMachine,
    ::testing::Values(
        NoMachineRow{"StandaloneCountZero", Mode::Standalone,
                     "[Project]\r\nNumberOfMachines=0\r\n[Machine1]\r\nMachineName=Press\r\n",
                     nullptr, "parameter/Program.ini", "names none"},
        NoMachineRow{"StandaloneCountMissing", Mode::Standalone,
                     "[Machine1]\r\nMachineName=Press\r\n", nullptr, "parameter/Program.ini",
                     "names none"},
        NoMachineRow{"StandaloneWithoutProgramIni", Mode::Standalone, nullptr, nullptr,
                     "parameter/Program.ini", "does not exist"},
        NoMachineRow{"IntegratedWithoutMachineFile", Mode::Integrated,
                     "[Project]\r\nNumberOfMachines=1\r\n[Machine1]\r\nMachineName=Press\r\n",
                     nullptr, "parameter/q5mconfiguration.ini", "does not exist"},
        NoMachineRow{"IntegratedMachineFileNamesNone", Mode::Integrated,
                     "[Project]\r\nNumberOfMachines=1\r\n[Machine1]\r\nMachineName=Press\r\n",
                     "[Common]\r\nNameM1=-\r\nNameM2=Press\r\n", "parameter/q5mconfiguration.ini",
                     "names none"},
        NoMachineRow{"SilentCountZero", Mode::Silent, "[Project]\r\nNumberOfMachines=0\r\n",
                     nullptr, "parameter/Program.ini", "names none"}),
    kRowName);

// With six machines, only the first five get tabs, and one dialog names the sixth, Wrapper. OK
// still builds presets for all six.
TEST(Window, MachinesBeyondTheFifthHaveNoTabButTheirPresetsAreBuilt) {
  Session s;
  s.Machines({"M1", "M2", "M3", "M4", "M5", "Wrapper"}, {1, 2, 3, 4, 5, 6});
  WritePresetDatabases(s.plant);
  s.Start();
  ASSERT_EQ(s.plant.dialogs.shown.size(), 1u);
  EXPECT_NE(s.plant.dialogs.shown[0].text.find(
                "Only five machines can be edited; no tab for: Wrapper (its switch settings stay "
                "as they are; its presets are still built)"),
            std::string::npos)
      << s.plant.dialogs.shown[0].text;
  EXPECT_EQ(s.TabCaptions(), (std::vector<std::string>{"M1", "M2", "M3", "M4", "M5"}));
  EXPECT_EQ(Session::Run([&] { s.user->Click(layout::kCommandOK); }), Reason::Normal);
  EXPECT_EQ(PresetMachines(s.plant),
            (std::vector<std::string>{"M1", "M2", "M3", "M4", "M5", "Wrapper"}));
}

}  // namespace
}  // namespace tq::test
