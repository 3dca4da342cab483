// The form model's toolkit behaviours and the window layout, checked on the headless backend.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rows.hpp"
#include "tq/headless.hpp"
#include "tq/layout.hpp"
#include "tq/pagemodel.hpp"

namespace tq::ui {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

// Records every event in order, so the toolkit's ordering rules can be checked.
struct Recorder : FormEvents {
  // Each entry is one event as text, such as "click Box value 1". The tests compare the whole
  // vector, so both the order and the count of events are checked.
  std::vector<std::string> events;
  // Copied into `cancel` on every QueryUnload. While it is true, a close attempt leaves the form
  // open.
  bool refuseClose = false;
  // For a check box, Value() is read while the event is being handled. So a user click records the
  // value it has after the toggle: 0 becomes "value 1".
  void Click(Control& c) override {
    events.push_back(
        "click " + c.Name() +
        (c.Type() == ControlType::CheckBox ? " value " + std::to_string(c.Value()) : ""));
  }
  // The button is recorded as its integer. The tests below expect 1 for a plain user click and 2
  // for MouseButton::Right.
  void MouseUp(Control& c, MouseButton b, int, float, float) override {
    events.push_back("mouseup " + c.Name() + " button " + std::to_string(static_cast<int>(b)));
  }
  // The int argument is ignored. Only the cancel flag is answered.
  void QueryUnload(bool& cancel, int) override {
    events.push_back("queryunload");
    cancel = refuseClose;
  }
};

// An empty `index` makes a control that is not an array member; Index() on such a control fails
// with 5. `helpId` defaults to 0.
ControlSpec Spec(const char* name, ControlType type, std::optional<std::int16_t> index = {},
                 std::int32_t helpId = 0) {
  ControlSpec spec;
  spec.name = name;
  spec.type = type;
  spec.index = index;
  spec.helpId = helpId;
  return spec;
}

struct FormTest : ::testing::Test {
  FormTest() {
    form.SetEvents(&events);
    frameControl = &form.Add(Spec("Frame", ControlType::Frame));
    // Both boxes share the name "Box" and differ by index; the indices need not be contiguous.
    // Passing the frame as container is what lets disabling the frame silence them.
    form.Add(Spec("Box", ControlType::CheckBox, 3), frameControl);
    form.Add(Spec("Box", ControlType::CheckBox, 7), frameControl);
    form.Add(Spec("Strip", ControlType::TabStrip));
    form.Add(Spec("Button", ControlType::CommandButton, {}, 4));
    form.Add(Spec("Line", ControlType::Line, 0));
  }
  // Declared before `user`, which takes a reference to it.
  Form form{"f", "title", 100, 100};
  Recorder events;
  ScriptedDialogs dialogs;
  HeadlessWindow user{form, dialogs};
  Control* frameControl = nullptr;
};

// Click must come before MouseUp, and the value must already be 1 when Click is recorded. The
// window must also have repainted at least once.
TEST_F(FormTest, UserClickTogglesTheBoxBeforeItsMouseUp) {
  user.Click("Box", 3);
  EXPECT_EQ(form.Item("Box", 3).Value(), 1);
  EXPECT_EQ(events.events, (std::vector<std::string>{"click Box value 1", "mouseup Box button 1"}));
  EXPECT_GT(user.controlRepaints, 0);
}

// A right click neither toggles the box nor raises Click, but MouseUp is still delivered, with
// button 2.
TEST_F(FormTest, RightClickDoesNotToggleButStillSendsMouseUp) {
  user.Click("Box", 3, MouseButton::Right);
  EXPECT_EQ(form.Item("Box", 3).Value(), 0);
  EXPECT_EQ(events.events, (std::vector<std::string>{"mouseup Box button 2"}));
}

// The second SetValue(1) finds the value already 1 and raises nothing. Code-set values raise Click
// just as user clicks do.
TEST_F(FormTest, SettingAValueRaisesClickOnlyWhenItChanges) {
  form.Item("Box", 7).SetValue(1);
  form.Item("Box", 7).SetValue(1);
  form.Item("Box", 7).SetValue(0);
  EXPECT_EQ(events.events, (std::vector<std::string>{"click Box value 1", "click Box value 0"}));
}

// The box itself stays enabled. Only its container is disabled, yet the user's click is still
// ignored and its value stays 0.
TEST_F(FormTest, DisabledControlsAndTheContentsOfADisabledFrameIgnoreTheUser) {
  form.Item("Button").SetEnabled(false);
  user.Click("Button");
  frameControl->SetEnabled(false);
  user.Click("Box", 3);
  EXPECT_TRUE(events.events.empty());
  EXPECT_EQ(form.Item("Box", 3).Value(), 0);
}

// Tabs are numbered from 1. The first tab added becomes selected without raising Click.
TEST_F(FormTest, TabStripSelectsTheFirstTabAddedAndRaisesClickOnEverySelection) {
  Control& strip = form.Item("Strip");
  EXPECT_EQ(strip.TabsAdd("one"), 1);
  EXPECT_EQ(strip.TabsAdd("two"), 2);
  EXPECT_EQ(strip.TabsCount(), 2);
  EXPECT_EQ(strip.TabCaption(2), "two");
  EXPECT_EQ(strip.SelectedTab(), 1);
  EXPECT_TRUE(events.events.empty());
  // Tab 1 is already selected, yet selecting it again still raises Click. SetValue behaves
  // differently: it raises Click only on a change.
  strip.SelectTab(1);
  user.SelectTab("Strip", 2);
  EXPECT_EQ(strip.SelectedTab(), 2);
  EXPECT_EQ(events.events, (std::vector<std::string>{"click Strip", "click Strip"}));
  // A disabled strip ignores the user's selection: SelectedTab stays 2.
  strip.SetEnabled(false);
  user.SelectTab("Strip", 1);
  EXPECT_EQ(strip.SelectedTab(), 2);
  strip.TabsClear();
  EXPECT_EQ(strip.TabsCount(), 0);
  // try/catch rather than EXPECT_THROW, so that the failure's number can be compared too.
  try {
    (void)strip.SelectedTab();
    FAIL() << "no tab is selected";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, failure_number::kObjectNotSet);
  }
}

// `name` is what the row prints as. `access` must throw a Failure carrying `number`.
struct FailureRow {
  const char* name;
  std::function<void(Form&)> access;
  std::int32_t number;
};

class FormFailures : public ::testing::TestWithParam<FailureRow> {};

// Each row gets a fresh form with one control of each kind, so no row sees another's changes.
TEST_P(FormFailures, AccessFailsWithTheToolkitsNumber) {
  Form form("f", "t", 1, 1);
  form.Add(Spec("Box", ControlType::CheckBox, 0));
  form.Add(Spec("Frame", ControlType::Frame));
  form.Add(Spec("Line", ControlType::Line, 0));
  form.Add(Spec("Label", ControlType::Label));
  form.Add(Spec("Strip", ControlType::TabStrip));
  try {
    GetParam().access(form);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, GetParam().number);
  }
}

// Rows expecting 9 reach something absent: a missing index, a missing name, a position past the
// end, or a tab past the count. Rows expecting 438 use a property the control's type lacks. Row
// expecting 5 asks Index of a control added without one.
INSTANTIATE_TEST_SUITE_P(
    Form, FormFailures,
    ::testing::Values(
        FailureRow{"MissingArrayIndex", [](Form& f) { f.Item("Box", 1); }, 9},
        FailureRow{"MissingControl", [](Form& f) { f.Item("Nothing"); }, 9},
        FailureRow{"PositionBeyondTheCollection", [](Form& f) { f.At(5); }, 9},
        FailureRow{"LineToolTip", [](Form& f) { f.Item("Line", 0).SetToolTipText("x"); }, 438},
        FailureRow{"LineCaption", [](Form& f) { (void)f.Item("Line", 0).Caption(); }, 438},
        FailureRow{"FrameHelpId", [](Form& f) { (void)f.Item("Frame").WhatsThisHelpID(); }, 438},
        FailureRow{"LabelValue", [](Form& f) { f.Item("Label").SetValue(1); }, 438},
        FailureRow{"StripCaption", [](Form& f) { (void)f.Item("Strip").Caption(); }, 438},
        FailureRow{"TabBeyondCount", [](Form& f) { f.Item("Strip").SelectTab(1); }, 9},
        FailureRow{"IndexOfSingleControl", [](Form& f) { (void)f.Item("Label").Index(); }, 5}),
    test::kRowName);

// A refused close returns false and leaves the form open. Both attempts ask the handler, hence two
// "queryunload" entries.
TEST_F(FormTest, CloseAsksTheHandlerAndStaysOpenWhenRefused) {
  events.refuseClose = true;
  EXPECT_FALSE(user.Close());
  EXPECT_FALSE(form.Closed());
  events.refuseClose = false;
  EXPECT_TRUE(user.Close());
  EXPECT_TRUE(form.Closed());
  EXPECT_TRUE(user.closedNotice);
  EXPECT_EQ(events.events, (std::vector<std::string>{"queryunload", "queryunload"}));
  // After the form has closed, user input raises no further events.
  user.Click("Button");
  EXPECT_EQ(events.events.size(), 2u);
}

// --- The window layout ---------------------------------------------------------------------

struct LayoutRow {
  const char* name;
  const char* control;
  int index;  // -1: no array member
  ControlType type;
  Rect rect;
  const char* caption;  // nullptr: no caption property
  double fontSize;      // 0: the window's default font
  int helpId;           // -1: no help id property
  // nullptr means a top-level control.
  const char* container;
  // Read only when `container` is set.
  int containerIndex;
};

class LayoutControls : public ::testing::TestWithParam<LayoutRow> {};

// Each row builds a whole new main window, so rows are independent.
TEST_P(LayoutControls, ControlIsLaidOutAsDesigned) {
  const LayoutRow& row = GetParam();
  auto form = layout::CreateMainWindow();
  // A negative index selects the lookup by name alone.
  const Control& c = row.index < 0 ? form->Item(row.control)
                                   : form->Item(row.control, static_cast<std::int16_t>(row.index));
  EXPECT_EQ(c.Type(), row.type);
  EXPECT_EQ(c.Geometry(), row.rect);
  if (row.caption != nullptr) {
    EXPECT_EQ(c.Caption(), row.caption);
  }
  // A row with font size 0 expects no font of its own. Any other size expects MS Sans Serif at
  // that size, with weight 700 and 0 for the last field.
  if (row.fontSize == 0) {
    EXPECT_FALSE(c.FontSpec().has_value());
  } else {
    ASSERT_TRUE(c.FontSpec().has_value());
    EXPECT_EQ(*c.FontSpec(), (Font{"MS Sans Serif", row.fontSize, 700, 0}));
  }
  // Rows give -1 for Frame, TabStrip and Line, whose help id access fails (see FrameHelpId above).
  if (row.helpId >= 0) {
    EXPECT_EQ(c.WhatsThisHelpID(), row.helpId);
  }
  if (row.container == nullptr) {
    EXPECT_EQ(c.Container(), nullptr);
  } else {
    ASSERT_NE(c.Container(), nullptr);
    EXPECT_EQ(c.Container()->Name(), row.container);
    EXPECT_EQ(c.Container()->Index(), row.containerIndex);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Window, LayoutControls,
    ::testing::Values(
        LayoutRow{"CheckSeite34", "CheckSeite34", -1, ControlType::CheckBox, {105, 7140, 9030, 300}, "Seite 3 und 4 freischalten", 9.75, 15, nullptr, 0},
        LayoutRow{"Frame3", "FrameSeite", 3, ControlType::Frame, {7020, 900, 2100, 5910}, "Seite 2 rechts", 12, -1, nullptr, 0},
        LayoutRow{"Frame0", "FrameSeite", 0, ControlType::Frame, {105, 900, 2100, 5910}, "Seite 1 links", 12, -1, nullptr, 0},
        LayoutRow{"CommandQuest", "CommandQuest", -1, ControlType::CommandButton, {7350, 7710, 975, 855}, "", 0, 0, nullptr, 0},
        LayoutRow{"CommandCancel", "CommandCancel", -1, ControlType::CommandButton, {10170, 7710, 1695, 855}, "", 0, 2, nullptr, 0},
        LayoutRow{"CommandOK", "CommandOK", -1, ControlType::CommandButton, {8400, 7710, 1695, 855}, "", 0, 1, nullptr, 0},
        LayoutRow{"TabStrip", "TabStripMachine", -1, ControlType::TabStrip, {0, 390, 11880, 7260}, nullptr, 12, -1, nullptr, 0},
        LayoutRow{"Header", "Header", -1, ControlType::Label, {30, 30, 11775, 360}, "Tarvelquindors - Konfiguration Tarvelquindors", 13.5, 0, nullptr, 0},
        LayoutRow{"TopSwitchBoxFrame0", "CheckMa", 0, ControlType::CheckBox, {615, 720, 195, 300}, "", 0, 11, "FrameSeite", 0},
        LayoutRow{"TopInputBoxFrame0", "CheckMa", 16, ControlType::CheckBox, {1050, 720, 195, 300}, "", 0, 12, "FrameSeite", 0},
        LayoutRow{"BottomOutputBoxFrame3", "CheckMa", 191, ControlType::CheckBox, {1485, 5430, 195, 300}, "", 0, 13, "FrameSeite", 3},
        LayoutRow{"LastSwitchBoxFrame1", "CheckMa", 62, ControlType::CheckBox, {615, 5130, 195, 300}, "", 0, 11, "FrameSeite", 1},
        LayoutRow{"RowLabel48IsFrame3Bottom", "LabelMaNummer", 48, ControlType::Label, {90, 5460, 390, 300}, "32", 9.75, 0, "FrameSeite", 3},
        LayoutRow{"RowLabel63IsFrame3Top", "LabelMaNummer", 63, ControlType::Label, {90, 750, 390, 300}, "17", 9.75, 0, "FrameSeite", 3},
        LayoutRow{"RowLabel32IsFrame2Top", "LabelMaNummer", 32, ControlType::Label, {90, 750, 390, 300}, "1", 9.75, 0, "FrameSeite", 2},
        LayoutRow{"RowLabel17IsFrame1Second", "LabelMaNummer", 17, ControlType::Label, {90, 1050, 390, 300}, "18", 9.75, 0, "FrameSeite", 1},
        LayoutRow{"Head9ReadsA", "LabelMaZeiten", 9, ControlType::Label, {1485, 450, 195, 300}, "A", 9.75, 0, "FrameSeite", 3},
        LayoutRow{"Head11ReadsS", "LabelMaZeiten", 11, ControlType::Label, {615, 450, 195, 300}, "S", 9.75, 0, "FrameSeite", 3},
        LayoutRow{"Head4ReadsE", "LabelMaZeiten", 4, ControlType::Label, {1050, 450, 195, 300}, "E", 9.75, 0, "FrameSeite", 1},
        LayoutRow{"Line1Frame2", "Line1", 2, ControlType::Line, {0, 1320, 2070, 0}, nullptr, 0, -1, "FrameSeite", 2},
        LayoutRow{"Line7Frame0", "Line7", 0, ControlType::Line, {0, 5100, 2070, 0}, nullptr, 0, -1, "FrameSeite", 0}),
    test::kRowName);
// clang-format on

TEST(Layout, CheckMaHas160MembersWithTheSwitchColumnsOddGaps) {
  // CheckMa indices 0–191 are four blocks of 48, one block per frame. In each block the first 16
  // are the switch column, and its odd members are absent. That leaves 8 gaps per block and 32 in
  // all, so 192 − 32 = 160. For example, 49 (49 % 48 = 1, odd) is absent, while 65 (65 % 48 = 17,
  // not below 16) is present.
  auto form = layout::CreateMainWindow();
  int members = 0;
  for (int i = 0; i <= 191; ++i) {
    const bool oddSwitchRow = (i % 48) < 16 && i % 2 == 1;
    EXPECT_EQ(form->Has("CheckMa", static_cast<std::int16_t>(i)), !oddSwitchRow) << i;
    members += form->Has("CheckMa", static_cast<std::int16_t>(i)) ? 1 : 0;
  }
  EXPECT_EQ(members, 160);
  EXPECT_FALSE(form->Has("CheckMa", 192));
  // 64 row labels are 16 per frame. 12 head labels are 3 per frame. Each of Line1–Line7 has one
  // member per frame.
  EXPECT_EQ(form->CountNamed("LabelMaNummer"), 64u);
  EXPECT_EQ(form->CountNamed("LabelMaZeiten"), 12u);
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(form->CountNamed("Line" + std::to_string(k)), 4u);
}

TEST(Layout, CollectionKeepsEachFrameFollowedByItsContentsAndOnlyTheTabStripHasATag) {
  auto form = layout::CreateMainWindow();
  // One control precedes the frames (CheckSeite34) and five follow them. Each frame counts 67:
  // itself plus 40 boxes, 16 row labels, 3 head labels and 7 lines. That gives 1 + 268 + 5 = 274.
  ASSERT_EQ(form->Count(), 1u + 4u * 67u + 5u);
  std::vector<std::string> topLevel;
  const Control* frame = nullptr;
  std::set<std::string> tagged;
  for (std::size_t pos = 0; pos < form->Count(); ++pos) {
    const Control& c = form->At(pos);
    EXPECT_EQ(c.Position(), pos);
    if (!c.Tag().empty()) tagged.insert(c.Name() + "=" + c.Tag());
    // `frame` is the most recent frame seen. A contained control must belong to it, so each
    // frame's contents must come straight after that frame.
    if (c.Type() == ControlType::Frame) frame = &c;
    if (c.Container() == nullptr) {
      // Array members get their index appended, as in "FrameSeite3".
      topLevel.push_back(c.Name() + (c.IsArrayMember() ? std::to_string(c.Index()) : ""));
      // A top-level control that is not a frame clears `frame`. Any contained control after it
      // then fails the check.
      if (c.Type() != ControlType::Frame) frame = nullptr;
    } else {
      EXPECT_EQ(c.Container(), frame) << "control " << pos << " follows its own frame";
    }
  }
  // The frames come in descending index order, 3 to 0.
  EXPECT_EQ(topLevel,
            (std::vector<std::string>{"CheckSeite34", "FrameSeite3", "FrameSeite2", "FrameSeite1",
                                      "FrameSeite0", "CommandQuest", "CommandCancel", "CommandOK",
                                      "TabStripMachine", "Header"}));
  EXPECT_EQ(tagged, (std::set<std::string>{"TabStripMachine=NoTTT"}));
  // The main window starts with CommandOK disabled.
  EXPECT_FALSE(form->Item("CommandOK").Enabled());
  EXPECT_EQ(form->Caption(), "Base R5AROD-Erweiterung");
}

TEST(Layout, RowLabelsStandBesideTheirRowsAndBoxesFollowThePageModel) {
  auto form = layout::CreateMainWindow();
  for (int f = 0; f < 4; ++f) {
    for (int r = 0; r < 16; ++r) {
      for (auto col : {pages::Column::Switch, pages::Column::Input, pages::Column::Output}) {
        // HasBox skips the same odd switch-column gaps that the member count above checks.
        if (!pages::HasBox(col, r)) continue;
        const Control& box =
            form->Item("CheckMa", static_cast<std::int16_t>(pages::BoxIndex(f, col, r)));
        // Every box of row r shares that row's top, whichever frame or column it is in. For
        // example, box 0 (frame 0, switch column, row 0) sits at 720.
        EXPECT_EQ(box.Geometry().top, layout::RowTop(r));
        EXPECT_EQ(box.Container()->Index(), f);
      }
    }
  }
  // These pin RowTop itself, since the loop above only compares boxes against it. Row 15 matches
  // the bottom output box at 5430.
  EXPECT_EQ(layout::RowTop(15), 5430);
  EXPECT_EQ(layout::RowTop(2), 1350);
}

}  // namespace
}  // namespace tq::ui
