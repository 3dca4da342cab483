// The editor driven as a user would: what the boxes show after a start, after each kind of
// click, in info mode, with pages 3 and 4 switched, and what the OK road writes.
#include <gtest/gtest.h>

#include <array>

#include "rows.hpp"
#include "session.hpp"
#include "tq/pagemodel.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

using pages::Column;

// The five values of slot 0 of frame 0 as the boxes show them: S, I0, I1, O0, O1.
using SlotValues = std::array<int, 5>;

// Looks up the five box indices of slot position c through pages::SlotAt and reads what each box
// shows, in the S, I0, I1, O0, O1 order of SlotValues, so a result compares directly with a table
// row.
SlotValues Shown(const Session& s, int c) {
  const pages::Slot slot = pages::SlotAt(c);
  return {s.Box(slot.sw).Value(), s.Box(slot.in0).Value(), s.Box(slot.in1).Value(),
          s.Box(slot.out0).Value(), s.Box(slot.out1).Value()};
}

// Words for slot 0 of block 0 (bit 0 of Switch1, bits 0 and 1 of Input1 and Output1).
std::string SlotWords(SlotValues v) {
  // Each channel pair is packed with bit 0 from the first box and bit 1 from the second: {0, 1, 1,
  // 0, 1} gives Switch1=0, Input1=3 and Output1=2. Only three keys of block 0 are written, so
  // every other key is missing and reads as zero.
  return "[Tarvelquindors1]\r\nSwitch1=" + std::to_string(v[0]) +
         "\r\nInput1=" + std::to_string(v[1] + 2 * v[2]) +
         "\r\nOutput1=" + std::to_string(v[3] + 2 * v[4]) + "\r\n";
}

// --- Normalisation of a switch slot ---------------------------------------------------------

struct NormaliseRow {
  const char* name;
  // Slot values put into the words before start; shown is what both the boxes and the model must
  // hold once the editor has normalised the slot.
  SlotValues read;
  SlotValues shown;
};

class Normalisation : public ::testing::TestWithParam<NormaliseRow> {};

TEST_P(Normalisation, FirstPageShowsTheSlotNormalisedAndOkWritesItSo) {
  // Three views of the same slot must agree after start: the boxes, the model's check states and,
  // after OK, the written words.
  const NormaliseRow& row = GetParam();
  Session s;
  s.Machines({"M1"}, {1}, SlotWords(row.read));
  s.Start();
  EXPECT_EQ(Shown(s, 0), row.shown);
  // Model indices 0, 16, 17, 32 and 33 are checked in step with row.shown, so the model holds the
  // normalised values and not the ones read.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(
        s.editor().CheckState(1, 0, std::array{0, 16, 17, 32, 33}[static_cast<std::size_t>(i)]),
        row.shown[static_cast<std::size_t>(i)]);
  }
  // Changing to another tab and back never changes a consistent page.
  Session two;
  // Only section Tarvelquindors1 is given, so M2 reads all zeros; leaving M1's tab for M2's and
  // returning must redraw M1's slot unchanged.
  two.Machines({"M1", "M2"}, {1, 2}, SlotWords(row.read));
  two.Start();
  two.user->SelectTab(layout::kTabStripMachine, 2);
  two.user->SelectTab(layout::kTabStripMachine, 1);
  EXPECT_EQ(Shown(two, 0), row.shown);

  // Run wraps the OK click because OK ends the program; other tests compare Run's return with
  // ProgramEnd::Reason::Normal.
  Session::Run([&] { s.user->Click(layout::kCommandOK); });
  const std::string ini = s.ProgramIni();
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Input1"),
            std::to_string(row.shown[1] + 2 * row.shown[2]));
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Output1"),
            std::to_string(row.shown[3] + 2 * row.shown[4]));
  // Slots 1 to 7 of block 0 are absent from the words, so normalisation puts them in switch mode
  // and Switch1 carries bits 1 to 7 set (254) plus slot 0's own switch bit: 255 for switch mode,
  // 254 otherwise.
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Switch1"), std::to_string(254 + row.shown[0]));
}

// The rows follow one rule: a slot with no channel bit becomes switch mode; once any channel bit
// is set the switch bit clears and each channel turns output if its output bit is set, otherwise
// input. So {0, 1, 0, 1, 0} keeps channel 0 as output and makes channel 1 an input, giving {0, 0,
// 1, 1, 0}.
INSTANTIATE_TEST_SUITE_P(
    Editor, Normalisation,
    ::testing::Values(
        NormaliseRow{"AllClearBecomesSwitchMode", {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},
        NormaliseRow{"SwitchModeStays", {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},
        NormaliseRow{"SwitchWithAnInputLeavesSwitchMode", {1, 1, 0, 0, 0}, {0, 1, 1, 0, 0}},
        NormaliseRow{"SwitchWithAnOutput", {1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}},
        NormaliseRow{"BothBitsOfAChannelKeepTheOutput", {0, 1, 0, 1, 0}, {0, 0, 1, 1, 0}},
        NormaliseRow{"OutputAndOutput", {0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}},
        NormaliseRow{"InputAndOutput", {0, 1, 0, 0, 1}, {0, 1, 0, 0, 1}},
        NormaliseRow{"EverythingSet", {1, 1, 1, 1, 1}, {0, 0, 0, 1, 1}}),
    kRowName);

// --- Reading a word ----------------------------------------------------------------------------

struct ParseRow {
  const char* name;
  const char* text;
  // The int32 that LeadingNumber must return for text.
  std::int32_t value;
};

class LeadingNumberParse : public ::testing::TestWithParam<ParseRow> {};

// A number far below the smallest double, written out digit by digit.
const std::string kTinyFraction = "0." + std::string(400, '0') + "1";

// The rows show a leading sign and number are read and whatever follows is ignored, text not
// starting with a digit gives 0, and halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4,
// and .6 rounds to 1.
TEST_P(LeadingNumberParse, TakesTheLeadingNumberRoundedHalfToEven) {
  EXPECT_EQ(LeadingNumber(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, LeadingNumberParse,
    ::testing::Values(ParseRow{"Plain", "253", 253}, ParseRow{"Negative", "-1", -1},
                      ParseRow{"HalfDown", "2.5", 2}, ParseRow{"HalfUp", "3.5", 4},
                      ParseRow{"TrailingText", "12abc", 12}, ParseRow{"NoNumber", "abc", 0},
                      ParseRow{"SignOnly", "-", 0}, ParseRow{"FractionOnly", ".6", 1},
                      ParseRow{"Plus", "+7", 7},
                      ParseRow{"TinyFractionOfManyDigits", kTinyFraction.c_str(), 0}),
    kRowName);

// 99999999999 is beyond the 32-bit range and a run of 400 nines is beyond any double; both must
// throw Failure.
TEST(Editor, NumberBeyond32BitsIsAnOverflow) {
  EXPECT_THROW(LeadingNumber("99999999999"), Failure);
  EXPECT_THROW(LeadingNumber(std::string(400, '9')), Failure);  // beyond any double
}

struct WordRow {
  const char* name;
  const char* key;
  const char* value;
  // first is the model index of bit 0 of the word, step the distance between the indices of
  // successive bits, bits how many bits are checked and expected the pattern they must hold;
  // Switch5 uses indices 0, 2, 4 up to 14, Input5 uses 16 to 31.
  int first;
  int step;
  int bits;
  std::uint32_t expected;
};

class ReadWord : public ::testing::TestWithParam<WordRow> {};

TEST_P(ReadWord, SetsExactlyTheBitsOfItsPositions) {
  const WordRow& row = GetParam();
  Session s;
  // Pages 3 and 4 hold the word unshown, so the state is as read.
  s.Machines({"M1"}, {1},
             std::string("[Tarvelquindors1]\r\n") + row.key + "=" + row.value + "\r\n");
  s.Start();
  // Bit j of expected is compared with check state first + step * j of layer 1; for Switch5=5 that
  // sets indices 0 and 4 and clears the other six even indices up to 14.
  for (int j = 0; j < row.bits; ++j) {
    EXPECT_EQ(s.editor().CheckState(1, 1, row.first + row.step * j),
              static_cast<int>((row.expected >> j) & 1U))
        << j;
  }
}

// Only the bits a word owns are taken: 65536 on Input5 has nothing in bits 0 to 15, 511 on Switch6
// keeps its low eight bits (255), and -1 on Output8 sets all sixteen. A key the words don't hold
// reads as zero.
INSTANTIATE_TEST_SUITE_P(
    Editor, ReadWord,
    ::testing::Values(WordRow{"Switch5Is5", "Switch5", "5", 0, 2, 8, 5},
                      WordRow{"Input5Full", "Input5", "65535", 16, 1, 16, 65535},
                      WordRow{"Input5Bit16Ignored", "Input5", "65536", 16, 1, 16, 0},
                      WordRow{"Output8MinusOneSetsAll", "Output8", "-1", 176, 1, 16, 65535},
                      WordRow{"Switch6HighBitsIgnored", "Switch6", "511", 48, 2, 8, 255},
                      WordRow{"MissingKeyIsZero", "Other", "1", 96, 2, 8, 0}),
    kRowName);

// --- Clicks ------------------------------------------------------------------------------------

enum class Target { Switch, Input0, Input1, Output0, Output1 };

struct ClickRow {
  const char* name;
  int frame;
  int slot;  // j of the slot in its block
  // Slot values written before start; every row's before is already a normalised slot, so the
  // ASSERT after start can compare it unchanged.
  SlotValues before;
  Target target;
  SlotValues after;
};

// Turns frame and slot into a slot position with pages::SlotPosition, then picks the box index of
// the targeted column from that slot's five indices.
int IndexOf(int frame, int slot, Target t) {
  const pages::Slot s = pages::SlotAt(pages::SlotPosition(frame, slot));
  switch (t) {
    case Target::Switch: return s.sw;
    case Target::Input0: return s.in0;
    case Target::Input1: return s.in1;
    case Target::Output0: return s.out0;
    case Target::Output1: return s.out1;
  }
  return 0;
}

// The words of machine 1 holding `v` in slot j of block b and switch mode elsewhere.
std::string WordsWithSlot(int b, int j, SlotValues v) {
  // Block b's keys are numbered b + 1. The switch word starts with all eight slots in switch mode,
  // clears bit j and puts v[0] there; input and output place the slot's two channel bits at 2j and
  // 2j + 1. For b = 1, j = 3, v = {0, 1, 0, 0, 1}: Switch2=247, Input2=64, Output2=128.
  const int n = b + 1;
  std::uint32_t sw = 255U & ~(1U << j);
  sw |= static_cast<std::uint32_t>(v[0]) << j;
  const std::uint32_t in = static_cast<std::uint32_t>(v[1] << (2 * j) | v[2] << (2 * j + 1));
  const std::uint32_t out = static_cast<std::uint32_t>(v[3] << (2 * j) | v[4] << (2 * j + 1));
  return "[Tarvelquindors1]\r\nSwitch" + std::to_string(n) + "=" + std::to_string(sw) +
         "\r\nInput" + std::to_string(n) + "=" + std::to_string(in) + "\r\nOutput" +
         std::to_string(n) + "=" + std::to_string(out) + "\r\n";
}

class Click : public ::testing::TestWithParam<ClickRow> {};

// A click sets the clicked box, never clears it, and the slot is normalised around it: clicking
// the switch clears both channels, clicking a channel's input or output gives that channel the
// clicked role and leaves switch mode, and a channel that had neither becomes input. From switch
// mode, Output0 gives {0, 0, 1, 1, 0}.
TEST_P(Click, SetsTheClickedBoxAndNormalisesItsSlot) {
  const ClickRow& row = GetParam();
  Session s;
  s.Machines({"M1"}, {1}, WordsWithSlot(row.frame, row.slot, row.before));
  s.Start();
  const int c = pages::SlotPosition(row.frame, row.slot);
  ASSERT_EQ(Shown(s, c), row.before);
  s.user->Click(layout::kCheckMa,
                static_cast<std::int16_t>(IndexOf(row.frame, row.slot, row.target)));
  EXPECT_EQ(Shown(s, c), row.after);
  const pages::Slot slot = pages::SlotAt(c);
  // The model must match the boxes too, and the click must report no failure.
  EXPECT_EQ(
      (SlotValues{s.editor().CheckState(1, 0, slot.sw), s.editor().CheckState(1, 0, slot.in0),
                  s.editor().CheckState(1, 0, slot.in1), s.editor().CheckState(1, 0, slot.out0),
                  s.editor().CheckState(1, 0, slot.out1)}),
      row.after);
  EXPECT_EQ(s.plant.dispatcher->failuresReported(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Editor, Click,
    ::testing::Values(
        ClickRow{"SetSwitchChangesNothing", 0, 0, {1, 0, 0, 0, 0}, Target::Switch, {1, 0, 0, 0, 0}},
        ClickRow{"SwitchClearsBothChannels", 1, 3, {0, 1, 0, 0, 1}, Target::Switch, {1, 0, 0, 0, 0}},
        ClickRow{"Input0FromSwitchMode", 2, 7, {1, 0, 0, 0, 0}, Target::Input0, {0, 1, 1, 0, 0}},
        ClickRow{"Input1OfOutputOutput", 3, 0, {0, 0, 0, 1, 1}, Target::Input1, {0, 0, 1, 1, 0}},
        ClickRow{"Input0OfOutputInput", 0, 5, {0, 0, 1, 1, 0}, Target::Input0, {0, 1, 1, 0, 0}},
        ClickRow{"SetInputStaysSet", 1, 1, {0, 1, 1, 0, 0}, Target::Input1, {0, 1, 1, 0, 0}},
        ClickRow{"Output0FromSwitchMode", 0, 0, {1, 0, 0, 0, 0}, Target::Output0, {0, 0, 1, 1, 0}},
        ClickRow{"Output1KeepsOtherOutput", 2, 2, {0, 0, 1, 1, 0}, Target::Output1, {0, 0, 0, 1, 1}},
        ClickRow{"SetOutputStaysSet", 3, 7, {0, 1, 0, 0, 1}, Target::Output1, {0, 1, 0, 0, 1}}),
    kRowName);
// clang-format on

TEST(Editor, RightClickOutsideInfoModeSetsTheModelToo) {
  Session s;
  s.Machines({"M1"}, {1});
  s.Start();
  // The expected {0, 0, 1, 1, 0} shows box 32 is output 0 of slot 0; a right click outside info
  // mode sets it just like a left click, starting from switch mode because no words are given.
  s.user->Click(layout::kCheckMa, 32, ui::MouseButton::Right);
  EXPECT_EQ(Shown(s, 0), (SlotValues{0, 0, 1, 1, 0}));
}

// --- Info mode ---------------------------------------------------------------------------------

TEST(Editor, InfoModeClickOnEveryBoxChangesNothingAndShowsItsColumnsText) {
  Session s;
  s.Machines({"M1"}, {1}, "[Tarvelquindors1]\r\nInput2=5\r\nOutput3=6\r\n");
  // Help11, Help12 and Help13 hold each column's info text; the <CRLF> marker in any letter case
  // must come out as a line break.
  WriteFile(s.plant.programDir + "/Tarvelquindors_Config.ini",
            "[1031]\r\nHelp11=switch<CRLF>mode\r\nHelp12=input\r\nHelp13=output<crlf>\r\n");
  s.Start();
  // The question command puts the editor into info mode, where box clicks show text instead of
  // changing values.
  s.user->Click(layout::kCommandQuest);
  const auto shownBefore = [&] {
    std::vector<int> v;
    // Not every index below 192 is a box, so only existing boxes are read.
    for (int i = 0; i < 192; ++i) {
      if (s.form->Has(layout::kCheckMa, static_cast<std::int16_t>(i)))
        v.push_back(s.Box(i).Value());
    }
    return v;
  };
  const std::vector<int> before = shownBefore();
  std::vector<int> stateBefore;
  // Model states 0 to 200 of layer 0 are recorded to prove that no click touched the model.
  for (int i = 0; i < 201; ++i) stateBefore.push_back(s.editor().CheckState(1, 0, i));
  int clicks = 0;
  // Each of the four blocks has 16 rows of three columns; HasBox skips missing pairs, and the
  // total of 160 means 40 of the 48 pairs in a block have a box.
  for (int b = 0; b < 4; ++b) {
    for (int r = 0; r < 16; ++r) {
      for (Column col : {Column::Switch, Column::Input, Column::Output}) {
        if (!pages::HasBox(col, r)) continue;
        s.user->Click(layout::kCheckMa, static_cast<std::int16_t>(pages::BoxIndex(b, col, r)));
        ++clicks;
        // Each click must add exactly one message box, titled and iconed as information.
        ASSERT_EQ(s.user->Boxes().size(), static_cast<std::size_t>(clicks));
        const MessageBox& box = s.user->Boxes().back();
        EXPECT_EQ(box.title, "Info:");
        EXPECT_EQ(box.icon, Icon::Information);
        EXPECT_EQ(box.text, col == Column::Switch  ? "switch\r\nmode"
                            : col == Column::Input ? "input"
                                                   : "output\r\n");
      }
    }
  }
  EXPECT_EQ(clicks, 160);
  EXPECT_EQ(shownBefore(), before);
  for (int i = 0; i < 201; ++i)
    EXPECT_EQ(s.editor().CheckState(1, 0, i), stateBefore[static_cast<std::size_t>(i)]);
}

TEST(Editor, InfoModeRightClickLeavesTheBoxAsItWas) {
  Session s;
  s.Machines({"M1"}, {1});
  s.Start();
  s.user->Click(layout::kCommandQuest);
  // A right click in info mode also only shows the info text: slot 0's switch box keeps the 1 it
  // had from switch mode.
  s.user->Click(layout::kCheckMa, 0, ui::MouseButton::Right);
  EXPECT_EQ(s.Box(0).Value(), 1);
  EXPECT_EQ(s.user->Boxes().size(), 1u);
}

TEST(Editor, InfoModeClickOnPagesSwitchKeepsPagesAndTabs) {
  Session s;
  s.Machines({"M1"}, {1});
  WriteFile(s.plant.programDir + "/Tarvelquindors_Config.ini", "[1031]\r\nHelp15=pages\r\n");
  s.Start();
  s.user->Click(layout::kCommandQuest);
  // In info mode the pages switch must not flip: its box stays 0, WithMorePages stays false, tabs
  // are not rebuilt, and InfoClickGuard is clear again afterwards.
  s.user->Click(layout::kCheckSeite34);
  EXPECT_EQ(s.Item(layout::kCheckSeite34).Value(), 0);
  EXPECT_FALSE(s.plant.env->WithMorePages);
  EXPECT_FALSE(s.editor().InfoClickGuard());
  EXPECT_EQ(s.TabCaptions(), (std::vector<std::string>{"M1"}));
  ASSERT_EQ(s.user->Boxes().size(), 1u);
  EXPECT_EQ(s.user->Boxes()[0].text, "pages");
  // Tabs cannot be changed in info mode.
  s.user->SelectTab(layout::kTabStripMachine, 1);
  EXPECT_EQ(s.user->Boxes().size(), 1u);
}

// --- Tabs and pages ------------------------------------------------------------------------------

TEST(Editor, OnlySelectedMachinesGetTabsAndEachTabShowsItsOwnMachine) {
  Session s;
  // Machines 1 to 3 exist but only 1 and 3 are selected, so M2 gets no tab and its words go back
  // on OK as read; tab indices start at 1, so tab 2 is M3.
  s.Machines({"M1", "M2", "M3"}, {1, 3},
             "[Tarvelquindors1]\r\nOutput1=1\r\n[Tarvelquindors2]\r\nOutput1=2\r\n"
             "[Tarvelquindors3]\r\nOutput1=3\r\n");
  s.Start();
  EXPECT_EQ(s.TabCaptions(), (std::vector<std::string>{"M1", "M3"}));
  EXPECT_EQ(Shown(s, 0), (SlotValues{0, 0, 1, 1, 0}));
  s.user->SelectTab(layout::kTabStripMachine, 2);
  EXPECT_EQ(Shown(s, 0), (SlotValues{0, 0, 0, 1, 1}));
  Session::Run([&] { s.user->Click(layout::kCommandOK); });
  const std::string ini = s.ProgramIni();
  EXPECT_EQ(IniValue(ini, "Tarvelquindors2", "Output1"), "2");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors2", "Switch1"), std::nullopt)
      << "machine 2 is not written";
  // M3 is written in full, so even Output8, a key it never had, appears as 0.
  EXPECT_EQ(IniValue(ini, "Tarvelquindors3", "Output8"), "0");
}

TEST(Editor, IntegratedStartWithValidTextAllInAnyCaseSelectsEveryMachine) {
  // Integrated mode takes names from the Q5M INI, stopping at the '-' entry, and ValidMachines
  // matches all without regard to case.
  Session s("/EXTERNAL R5AROD");
  WriteFile(s.plant.q5mIni, "[Common]\r\nNameM1=Press\r\nNameM2=Oven\r\nNameM3=-\r\n");
  s.plant.WriteCfg("[Project]\r\nValidMachines=aLL\r\n");
  s.Start();
  EXPECT_EQ(s.TabCaptions(), (std::vector<std::string>{"Press", "Oven"}));
}

TEST(Editor, PagesThreeAndFourOnAndOffKeepEveryValueWithThreeMachines) {
  Session s;
  s.Machines({"A", "B", "C"}, {1, 2, 3}, "[Tarvelquindors3]\r\nInput5=1\r\nOutput1=2\r\n", "",
             "WithMoreTarvelquindors=True\r\n");
  s.Start();
  EXPECT_TRUE(s.plant.env->WithMorePages);
  EXPECT_EQ(s.Item(layout::kCheckSeite34).Value(), 1);
  EXPECT_EQ(s.TabCaptions(),
            (std::vector<std::string>{"A 1/2", "A 3/4", "B 1/2", "B 3/4", "C 1/2", "C 3/4"}));
  EXPECT_EQ(s.plant.dispatcher->failuresReported(), 0);
  s.user->SelectTab(layout::kTabStripMachine, 6);
  // Tab 6 is C 3/4: Input5=1 sets channel 0 as input and normalisation makes channel 1 an input
  // too.
  EXPECT_EQ(Shown(s, 0), (SlotValues{0, 1, 1, 0, 0}));
  s.user->Click(layout::kCheckMa, 33);  // C, pages 3/4: channel 1 to output
  EXPECT_EQ(Shown(s, 0), (SlotValues{0, 1, 0, 0, 1}));

  // Turning pages 3/4 off collapses to one tab per machine and selects the first; turning it back
  // on must still hold the click made on C 3/4.
  s.user->Click(layout::kCheckSeite34);
  EXPECT_FALSE(s.plant.env->WithMorePages);
  EXPECT_EQ(s.TabCaptions(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(s.Tabs().SelectedTab(), 1);
  s.user->Click(layout::kCheckSeite34);
  EXPECT_EQ(s.TabCaptions().size(), 6u);
  s.user->SelectTab(layout::kTabStripMachine, 6);
  EXPECT_EQ(Shown(s, 0), (SlotValues{0, 1, 0, 0, 1}));
  s.user->SelectTab(layout::kTabStripMachine, 5);
  // C 1/2 read Output1=2: channel 1 is output and channel 0 became input by normalisation.
  EXPECT_EQ(Shown(s, 0), (SlotValues{0, 1, 0, 0, 1}));

  Session::Run([&] { s.user->Click(layout::kCommandOK); });
  const std::string ini = s.ProgramIni();
  // The flag is written as lowercase true, and Input5 and Output5 come out as 1 and 2 from the
  // edited slot {0, 1, 0, 0, 1}.
  EXPECT_EQ(IniValue(ini, "Project", "WithMoreTarvelquindors"), "true");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors3", "Input5"), "1");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors3", "Output5"), "2");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors3", "Output1"), "2");
  EXPECT_EQ(s.plant.dispatcher->failuresReported(), 0);
}

TEST(Editor, SettingsAreWrittenInFullAndUnshownPagesAsRead) {
  Session s;
  // Inconsistent words on pages 3/4 (never shown) must come back byte for byte.
  s.Machines(
      {"M1"}, {1},
      "[Tarvelquindors1]\r\nSwitch5=255\r\nInput5=65535\r\nOutput5=21845\r\nSwitch8=170\r\n");
  s.Start();
  Session::Run([&] { s.user->Click(layout::kCommandOK); });
  const std::string ini = s.ProgramIni();
  // Eight blocks of Switch, Input and Output make the 24 keys; Switch4, absent from the words, is
  // written as 255 because its slots normalise to switch mode.
  EXPECT_EQ(IniKeys(ini, "Tarvelquindors1").size(), 24u);
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Switch5"), "255");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Input5"), "65535");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Output5"), "21845");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Switch8"), "170");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Switch4"), "255");
}

// --- Limits --------------------------------------------------------------------------------------

struct EmptyRow {
  const char* name;
  // machines lists the plant's machines and selected the numbers chosen for editing; neither row
  // selects any.
  std::vector<std::string> machines;
  std::vector<int> selected;
};

class EmptyState : public ::testing::TestWithParam<EmptyRow> {};

TEST_P(EmptyState, NoTabsNothingForMachinesButOkStillWritesPagesSwitchAndStamp) {
  Session s;
  s.Machines(GetParam().machines, GetParam().selected);
  s.Start();
  EXPECT_EQ(s.Tabs().TabsCount(), 0);
  // With no tab, a box click and two pages-switch clicks must change nothing and report nothing.
  s.user->Click(layout::kCheckMa, 20);
  s.user->Click(layout::kCheckSeite34);
  s.user->Click(layout::kCheckSeite34);
  EXPECT_EQ(s.Box(20).Value(), 0);
  EXPECT_EQ(s.plant.dispatcher->failuresReported(), 0);
  // Only a plant without any machine says so (once); unselected machines are no news.
  EXPECT_EQ(s.plant.dialogs.shown.size(), GetParam().machines.empty() ? 1u : 0u);
  EXPECT_EQ(Session::Run([&] { s.user->Click(layout::kCommandOK); }), ProgramEnd::Reason::Normal);
  const std::string ini = s.ProgramIni();
  // OK still writes the pages flag and the edit stamp, but no machine section.
  EXPECT_EQ(IniValue(ini, "Project", "WithMoreTarvelquindors"), "false");
  EXPECT_EQ(ini.find("[Tarvelquindors"), std::string::npos);
  EXPECT_EQ(IniValue(ReadFile(s.plant.cfg), "Info", "S_Prog"), "1.0.3 - Standalone");
  EXPECT_EQ(s.plant.dispatcher->failuresReported(), 0);
}

INSTANTIATE_TEST_SUITE_P(Editor, EmptyState,
                         ::testing::Values(EmptyRow{"NoMachineSelected", {"M1", "M2"}, {}},
                                           EmptyRow{"NoMachinesAtAll", {}, {}}),
                         kRowName);

TEST(Editor, MachinesBeyondTheFifthAreReportedOnceByNameAndGetNoTab) {
  // SILENT start: Start returns Normal by itself, and the program INI is read afterwards without
  // any OK click.
  Session s("/EXTERNAL SILENT");
  // Seven machines are selected (M7 is not), so the two past the fifth, M6 and M8, are named in
  // one failure and get no tab.
  s.Machines({"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8"}, {1, 2, 3, 4, 5, 6, 8},
             "[Tarvelquindors6]\r\nSwitch1=1\r\n");
  EXPECT_EQ(s.Start(), ProgramEnd::Reason::Normal);
  EXPECT_EQ(s.plant.dispatcher->failuresReported(), 1);
  const std::string log = ReadFile(s.plant.errorLog);
  EXPECT_NE(
      log.find(
          "SetupUserInterFace (Nr. 9) :Only five machines can be edited; no tab for: M6, M8 (their "
          "switch settings stay as they are; their presets are still built)"),
      std::string::npos)
      << log;
  EXPECT_EQ(s.TabCaptions(), (std::vector<std::string>{"M1", "M2", "M3", "M4", "M5"}));
  const std::string ini = s.ProgramIni();
  // M1 had no words and is written with Switch1=255, all slots in switch mode; M6 is not edited,
  // so its section keeps only the key it was given.
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Switch1"), "255");
  EXPECT_EQ(IniKeys(ini, "Tarvelquindors5").size(), 24u);
  EXPECT_EQ(IniKeys(ini, "Tarvelquindors6"), (std::vector<std::string>{"Switch1"}));
}

TEST(Editor, FailedSaveIsReportedOnceNamingTheFile) {
  Session s;
  s.Machines({"M1", "M2"}, {1, 2});
  s.Start();
  // The file turns into a folder before OK: no write can succeed.
  std::filesystem::remove(s.plant.programIni);
  std::filesystem::create_directories(s.plant.programIni);
  // The prepared answer Yes goes to the error box that the failed write raises.
  s.user->WillAnswer(Answer::Yes);
  EXPECT_EQ(Session::Run([&] { s.user->Click(layout::kCommandOK); }), ProgramEnd::Reason::Normal);
  ASSERT_EQ(s.user->Boxes().size(), 1u);
  EXPECT_EQ(s.user->Boxes()[0].title, "Unexpected error");
  EXPECT_NE(
      s.user->Boxes()[0].text.find("The settings could not be written to " + s.plant.programIni),
      std::string::npos);
  EXPECT_EQ(s.plant.dispatcher->failuresReported(), 1);
  // The edit stamp in the configuration file is still written although the program INI could not
  // be.
  EXPECT_EQ(IniValue(ReadFile(s.plant.cfg), "Info", "S_Prog"), "1.0.3 - Standalone");
}

TEST(Editor, SettingsAreSavedToTheBaseDirectoryWhenProgramIniIsMissing) {
  // Integrated start with no program INI present: the click on box 32 must still reach the file
  // ProgramIni reads, giving Output1=1 and Input1=2 from {0, 0, 1, 1, 0}, and the stamp names the
  // integrated mode.
  Session s("/EXTERNAL R5AROD");
  WriteFile(s.plant.q5mIni, "[Common]\r\nNameM1=M1\r\n");
  s.plant.WriteCfg("[Project]\r\nValidMachines=M1\r\n");
  s.Start();
  s.user->Click(layout::kCheckMa, 32);
  Session::Run([&] { s.user->Click(layout::kCommandOK); });
  const std::string ini = s.ProgramIni();
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Output1"), "1");
  EXPECT_EQ(IniValue(ini, "Tarvelquindors1", "Input1"), "2");
  EXPECT_EQ(IniValue(ReadFile(s.plant.cfg), "Info", "S_Prog"), "1.0.3 - Integrated");
}

}  // namespace
}  // namespace tq::test
