// The Qt window with real widgets on the offscreen platform, driven by real mouse clicks and
// keys: the program logic, the dispatcher and the files are the real ones, in a temporary plant.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rows.hpp"
#include "testsupport.hpp"
#include "tq/layout.hpp"
#include "tq/mainwindow.hpp"
#include "tq/qtwindow.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

// What a user saw in one message box.
struct SeenBox {
  std::string text;
  std::string title;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers every modal box that opens: with the next scripted button, or else by pressing
// Enter (which must pick the default button). Records each box first. A box that Enter did
// not close is answered with its default button so that no test can hang on it.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  void WillPress(QMessageBox::StandardButton button) { script_.push_back(button); }

  std::vector<SeenBox> seen;
  bool enterFailed = false;

 private:
  void Tick() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (box == last_) {
      enterFailed = true;
      if (box->defaultButton() != nullptr) box->defaultButton()->click();
      return;
    }
    last_ = box;
    SeenBox s;
    s.text = box->text().toStdString();
    s.title = box->windowTitle().toStdString();
    s.buttons = box->standardButtons();
    if (box->defaultButton() != nullptr)
      s.defaultButton = box->standardButton(box->defaultButton());
    s.icon = box->icon();
    seen.push_back(s);
    if (!script_.empty()) {
      QAbstractButton* button = box->button(script_.front());
      script_.pop_front();
      if (button != nullptr) {
        button->click();
        return;
      }
    }
    QTest::keyClick(box, Qt::Key_Return);
  }

  QTimer timer_;
  std::deque<QMessageBox::StandardButton> script_;
  QPointer<QMessageBox> last_;
};

// A standalone plant with two selected machines and their settings, and the real window on it.
struct QtSession {
  // `ownIni`, when given, is the program's own INI (language and texts) before the start.
  explicit QtSession(const std::string& programIni = kSettings, const std::string& ownIni = "") {
    WriteFile(plant.programIni, programIni);
    if (!ownIni.empty()) WriteFile(plant.programDir + "/Tarvelquindors_Config.ini", ownIni);
    plant.WriteCfg("[Project]\r\nForMachine1=TRUE\r\nForMachine2=TRUE\r\n");
    dispatcher = std::make_unique<Dispatcher>(*plant.env, toolkit);
    plant.env->Attach(*dispatcher);
    logic = std::make_unique<MainWindow>(*form, *plant.env, *dispatcher);
    window = &toolkit.Attach(*form);
    toolkit.Forward([&] { form->Load(); });
    window->ShowCentred();
    // As on a desktop, the shown window becomes the active one and takes the keyboard.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  }
  ~QtSession() { toolkit.Detach(); }

  static constexpr const char* kSettings =
      "[Project]\r\nNumberOfMachines=2\r\n[Machine1]\r\nMachineName=Filler\r\n"
      "[Machine2]\r\nMachineName=Capper\r\n"
      "[Tarvelquindors1]\r\nSwitch1=255\r\nInput1=0\r\nOutput1=0\r\n"
      "[Tarvelquindors2]\r\nSwitch1=0\r\nInput1=21845\r\nOutput1=43690\r\n";

  QCheckBox* Box(int index) const {
    return qobject_cast<QCheckBox*>(
        window->WidgetOf(layout::kCheckMa, static_cast<std::int16_t>(index)));
  }
  QPushButton* Button(const char* name) const {
    return qobject_cast<QPushButton*>(window->WidgetOf(name));
  }
  int Value(int index) const {
    return form->Item(layout::kCheckMa, static_cast<std::int16_t>(index)).Value();
  }
  // The shown values of the first slot (positions 0, 16, 17, 32, 33), model and widgets alike.
  std::vector<int> Slot0() const {
    std::vector<int> values;
    for (int i : {0, 16, 17, 32, 33}) {
      EXPECT_EQ(Box(i)->isChecked(), Value(i) == 1) << "box " << i;
      values.push_back(Value(i));
    }
    return values;
  }
  void ClickTab(int index) const {
    QTabBar* bar = window->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }

  // Real widgets without a screen, whatever display the test runner has.
  struct Offscreen {
    Offscreen() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
  } offscreen;
  qt::QtToolkit toolkit{"Tarvelquindors_Config"};
  Plant plant;
  std::unique_ptr<ui::Form> form = layout::CreateMainWindow();
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<MainWindow> logic;
  qt::QtWindow* window = nullptr;
  BoxAnswerer boxes;
};

TEST(QtWindow, ShowsTheLayoutInPixelsWithTheModelsValues) {
  QtSession s;
  EXPECT_EQ(s.window->windowTitle().toStdString(), "Erweiterte Konfiguration Cfg - standalone");
  EXPECT_EQ(s.window->size(), QSize(792, 573));
  EXPECT_EQ(s.window->minimumSize(), s.window->maximumSize());
  // CheckMa(191): frame 3 at 7020 twips, column A at 1485, bottom row at 5430.
  QCheckBox* last = s.Box(191);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->parentWidget()->geometry().topLeft(), QPoint(468, 60));
  // 13 pixels wide in the layout, widened to the 14 pixels of the style's indicator.
  EXPECT_EQ(last->geometry(), QRect(99, 362, 14, 20));
  EXPECT_EQ(s.window->findChildren<QCheckBox*>().size(), 161);  // 160 boxes and CheckSeite34
  EXPECT_EQ(s.Button(layout::kCommandOK)->iconSize(), QSize(44, 36));
  EXPECT_EQ(s.Button(layout::kCommandCancel)->iconSize(), QSize(37, 39));
  EXPECT_EQ(s.Button(layout::kCommandQuest)->iconSize(), QSize(41, 45));
  EXPECT_TRUE(s.Button(layout::kCommandOK)->isEnabled());
  ASSERT_EQ(s.window->tabBar()->count(), 2);
  EXPECT_EQ(s.window->tabBar()->tabText(1).toStdString(), "Capper");
  EXPECT_EQ(s.Slot0(), (std::vector<int>{1, 0, 0, 0, 0}));
  EXPECT_TRUE(s.boxes.seen.empty());
}

// The demo plant's texts switched to English: the widgets show the English captions and
// tooltips, and the start writes nothing into the file.
TEST(QtWindow, ShippedTextsInEnglishReachTheWidgets) {
  std::string texts = ReadFile(TQ_SOURCE_DIR "/examples/plant/Cfg/Tarvelquindors_Config.ini");
  const std::size_t at = texts.find("Language=1031\r\n");
  ASSERT_NE(at, std::string::npos);
  texts.replace(at, 13, "Language=1033");
  QtSession s(QtSession::kSettings, texts);
  auto* header = qobject_cast<QLabel*>(s.window->WidgetOf(layout::kHeader));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->text().toStdString(), "Tarvelquindors - Tarvelquindors configuration");
  auto* pages34 = qobject_cast<QCheckBox*>(s.window->WidgetOf(layout::kCheckSeite34));
  ASSERT_NE(pages34, nullptr);
  EXPECT_EQ(pages34->text().toStdString(), "Enable pages 3 and 4");
  auto* inputHead = qobject_cast<QLabel*>(s.window->WidgetOf(layout::kLabelMaZeiten, 1));
  ASSERT_NE(inputHead, nullptr);
  EXPECT_EQ(inputHead->text().toStdString(), "I");
  EXPECT_EQ(s.Box(16)->toolTip().toStdString(),
            "I: channel 1 is an input (input word 1, bit 0; on a 3/4 tab: input word 5)");
  EXPECT_EQ(s.Button(layout::kCommandOK)->toolTip().toStdString(),
            "OK: rebuild the preset database, save the settings and close");
  EXPECT_TRUE(s.Button(layout::kCommandOK)->text().isEmpty());
  EXPECT_TRUE(ReadFile(s.plant.programDir + "/Tarvelquindors_Config.ini") == texts)
      << "the start changed the program's own INI";
}

struct ClickRow {
  const char* name;
  int index;
  Qt::MouseButton button;
  std::vector<int> slot;  // positions 0, 16, 17, 32, 33 afterwards
};

class BoxClick : public ::testing::TestWithParam<ClickRow> {};

// Slot 0 of machine 1 starts in switch mode. Every mouse button's release reaches the
// mouse-up handler; the model, not the widget, decides what the boxes show.
TEST_P(BoxClick, ShowsTheSlotAsTheModelDecides) {
  QtSession s;
  QCheckBox* box = s.Box(GetParam().index);
  QTest::mouseClick(box, GetParam().button, {}, box->rect().center());
  EXPECT_EQ(s.Slot0(), GetParam().slot);
  EXPECT_FALSE(s.toolkit.ended());
}

INSTANTIATE_TEST_SUITE_P(
    QtWindow, BoxClick,
    ::testing::Values(ClickRow{"InputLeft", 16, Qt::LeftButton, {0, 1, 1, 0, 0}},
                      ClickRow{"OutputLeft", 33, Qt::LeftButton, {0, 1, 0, 0, 1}},
                      ClickRow{"OutputRight", 32, Qt::RightButton, {0, 0, 1, 1, 0}},
                      ClickRow{"InputMiddle", 17, Qt::MiddleButton, {0, 1, 1, 0, 0}},
                      ClickRow{"SwitchAgain", 0, Qt::LeftButton, {1, 0, 0, 0, 0}}),
    kRowName);

// The space key toggles a box as a left click does, and the edit reaches the model the same
// way (mouse-up included), so a keyboard edit is kept like a mouse edit.
TEST(QtWindow, SpaceKeyEditsLikeALeftClick) {
  QtSession s;
  QTest::keyClick(s.Box(16), Qt::Key_Space);
  EXPECT_EQ(s.Slot0(), (std::vector<int>{0, 1, 1, 0, 0}));
}

TEST(QtWindow, ChangingTabsShowsTheOtherMachinesValues) {
  QtSession s;
  s.ClickTab(1);
  EXPECT_EQ(s.window->tabBar()->currentIndex(), 1);
  EXPECT_EQ(s.form->Item(layout::kTabStripMachine).SelectedTab(), 2);
  // Capper: Input1 = 0x5555, Output1 = 0xAAAA: every slot has channel 0 input, channel 1 output.
  EXPECT_EQ(s.Slot0(), (std::vector<int>{0, 1, 0, 0, 1}));
  EXPECT_TRUE(s.Box(30)->isChecked());
  EXPECT_TRUE(s.Box(47)->isChecked());
  EXPECT_FALSE(s.Box(46)->isChecked());
  EXPECT_FALSE(s.Box(14)->isChecked());
  s.ClickTab(0);
  EXPECT_EQ(s.Slot0(), (std::vector<int>{1, 0, 0, 0, 0}));
}

TEST(QtWindow, InfoModeShowsOneInfoBoxAndChangesNothing) {
  QtSession s;
  QTest::mouseClick(s.Button(layout::kCommandQuest), Qt::LeftButton);
  EXPECT_EQ(s.Button(layout::kCommandQuest)->palette().color(QPalette::Button), QColor(0, 255, 0));
  EXPECT_FALSE(s.window->tabBar()->isEnabled());

  QTest::mouseClick(s.Box(16), Qt::LeftButton, {}, s.Box(16)->rect().center());
  ASSERT_EQ(s.boxes.seen.size(), 1u);
  EXPECT_EQ(s.boxes.seen[0].title, "Info:");
  EXPECT_EQ(s.boxes.seen[0].buttons, QMessageBox::Ok);
  EXPECT_EQ(s.boxes.seen[0].icon, QMessageBox::Information);
  EXPECT_EQ(s.Slot0(), (std::vector<int>{1, 0, 0, 0, 0}));
  EXPECT_FALSE(s.boxes.enterFailed);

  // The help button again: normal colour, tabs usable, clicks edit again.
  QTest::mouseClick(s.Button(layout::kCommandQuest), Qt::LeftButton);
  EXPECT_NE(s.Button(layout::kCommandQuest)->palette().color(QPalette::Button), QColor(0, 255, 0));
  EXPECT_TRUE(s.window->tabBar()->isEnabled());
  EXPECT_EQ(s.boxes.seen.size(), 1u);
}

TEST(QtWindow, CancelAnsweredWithEnterKeepsTheWindowAndYesEndsIt) {
  QtSession s;
  const std::string before = ReadFile(s.plant.programIni);
  QTest::mouseClick(s.Button(layout::kCommandCancel), Qt::LeftButton);
  ASSERT_EQ(s.boxes.seen.size(), 1u);
  const SeenBox& box = s.boxes.seen[0];
  EXPECT_EQ(box.title, "Cancel?");
  EXPECT_EQ(box.text, "Cancel edits?\nRemark:\nUntil now no changes have been taken over ");
  EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.defaultButton, QMessageBox::No);
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_FALSE(s.boxes.enterFailed);
  EXPECT_FALSE(s.toolkit.ended());
  EXPECT_TRUE(s.window->isVisible());

  // The close box asks the same question: No keeps the window, Yes closes it unwritten.
  s.boxes.WillPress(QMessageBox::No);
  s.window->close();
  EXPECT_TRUE(s.window->isVisible());
  EXPECT_FALSE(s.form->Closed());
  s.boxes.WillPress(QMessageBox::Yes);
  s.window->close();
  ASSERT_EQ(s.boxes.seen.size(), 3u);
  EXPECT_EQ(s.boxes.seen[2].title, "Cancel?");
  EXPECT_TRUE(s.form->Closed());
  EXPECT_FALSE(s.window->isVisible());
  EXPECT_EQ(ReadFile(s.plant.programIni), before);
}

TEST(QtWindow, OkRoadThroughTheRealButtonWritesTheFiles) {
  QtSession s;
  QTest::mouseClick(s.Box(33), Qt::LeftButton, {}, s.Box(33)->rect().center());
  QTest::mouseClick(s.Button(layout::kCommandOK), Qt::LeftButton);
  ASSERT_TRUE(s.toolkit.ended());
  EXPECT_EQ(s.toolkit.ended()->reason, ProgramEnd::Reason::Normal);
  EXPECT_EQ(s.dispatcher->failuresReported(), 0);
  EXPECT_TRUE(s.boxes.seen.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  const std::string ini = ReadFile(s.plant.programIni);
  // Slot 0 now: switch clear, channel 0 input, channel 1 output.
  EXPECT_NE(ini.find("Switch1=254"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Input1=1\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Output1=2\r\n"), std::string::npos) << ini;
  EXPECT_NE(ReadFile(s.plant.cfg).find("S_Prog=1.0.3 - Standalone"), std::string::npos);
  // Input after the end is ignored.
  QTest::mouseClick(s.Button(layout::kCommandCancel), Qt::LeftButton);
  EXPECT_TRUE(s.boxes.seen.empty());
}

struct BoxRow {
  const char* name;
  MessageBox box;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton;
  QMessageBox::Icon icon;
  Answer enter;  // what pressing Enter answers
};

class BoxKinds : public ::testing::TestWithParam<BoxRow> {};

TEST_P(BoxKinds, ShowTitleTextButtonsAndIconAndEnterAnswersTheDefault) {
  struct Offscreen {
    Offscreen() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
  } offscreen;
  qt::QtToolkit toolkit("Tarvelquindors_Config");
  BoxAnswerer boxes;
  const BoxRow& row = GetParam();
  EXPECT_EQ(toolkit.Show(row.box), row.enter);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_FALSE(boxes.enterFailed);
  // Line breaks of any kind (LF CR, CR LF) are one break on screen.
  EXPECT_EQ(boxes.seen[0].text, "Unexpected error!\nFile not found\nResume?");
  EXPECT_EQ(boxes.seen[0].title, row.box.title.empty() ? "Tarvelquindors_Config" : row.box.title);
  EXPECT_EQ(boxes.seen[0].buttons, row.buttons);
  EXPECT_EQ(boxes.seen[0].defaultButton, row.defaultButton);
  EXPECT_EQ(boxes.seen[0].icon, row.icon);
}

constexpr const char* kBoxText = "Unexpected error!\n\rFile not found\r\nResume?";

INSTANTIATE_TEST_SUITE_P(
    QtWindow, BoxKinds,
    ::testing::Values(BoxRow{"ResumeYesNoStop",
                             {kBoxText, "Unexpected error", Buttons::YesNo, 1, Icon::Stop},
                             QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes,
                             QMessageBox::Critical,
                             Answer::Yes},
                      BoxRow{"FatalOkStop",
                             {kBoxText, "Fatal error", Buttons::Ok, 1, Icon::Stop},
                             QMessageBox::Ok,
                             QMessageBox::Ok,
                             QMessageBox::Critical,
                             Answer::Ok},
                      BoxRow{"CancelNoDefault",
                             {kBoxText, "Cancel?", Buttons::YesNo, 2, Icon::Exclamation},
                             QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No,
                             QMessageBox::Warning,
                             Answer::No},
                      BoxRow{"InfoOk",
                             {kBoxText, "Info:", Buttons::Ok, 1, Icon::Information},
                             QMessageBox::Ok,
                             QMessageBox::Ok,
                             QMessageBox::Information,
                             Answer::Ok},
                      BoxRow{"FaultProgramTitle",
                             {kBoxText, "", Buttons::Ok, 1, Icon::Stop},
                             QMessageBox::Ok,
                             QMessageBox::Ok,
                             QMessageBox::Critical,
                             Answer::Ok}),
    kRowName);

// --- The keyboard, as in a dialog -----------------------------------------------------------

struct KeyRow {
  const char* name;
  const char* button;  // the focused button
  Qt::Key key;
  // What the button's click did through the model.
  std::function<void(const QtSession&)> check;
};

void ExpectProgramEndedNormally(const QtSession& s) {
  ASSERT_TRUE(s.toolkit.ended());
  EXPECT_EQ(s.toolkit.ended()->reason, ProgramEnd::Reason::Normal);
  EXPECT_NE(ReadFile(s.plant.cfg).find("S_Prog=1.0.3 - Standalone"), std::string::npos);
}

void ExpectCancelQuestion(const QtSession& s) {
  ASSERT_EQ(s.boxes.seen.size(), 1u);
  EXPECT_EQ(s.boxes.seen[0].title, "Cancel?");
  EXPECT_FALSE(s.toolkit.ended());
}

void ExpectInfoMode(const QtSession& s) {
  EXPECT_EQ(s.Button(layout::kCommandQuest)->palette().color(QPalette::Button), QColor(0, 255, 0));
  EXPECT_FALSE(s.window->tabBar()->isEnabled());
  EXPECT_TRUE(s.boxes.seen.empty());
}

class ButtonKey : public ::testing::TestWithParam<KeyRow> {};

// Enter (either key) presses the button that has the focus, and its click reaches the model
// as a mouse click's does.
TEST_P(ButtonKey, PressesTheFocusedButton) {
  QtSession s;
  QPushButton* button = s.Button(GetParam().button);
  button->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(button->hasFocus());
  QTest::keyClick(button, GetParam().key);
  GetParam().check(s);
}

INSTANTIATE_TEST_SUITE_P(
    QtWindow, ButtonKey,
    ::testing::Values(
        KeyRow{"ReturnOnOk", layout::kCommandOK, Qt::Key_Return, ExpectProgramEndedNormally},
        KeyRow{"KeypadEnterOnOk", layout::kCommandOK, Qt::Key_Enter, ExpectProgramEndedNormally},
        KeyRow{"ReturnOnCancel", layout::kCommandCancel, Qt::Key_Return, ExpectCancelQuestion},
        KeyRow{"ReturnOnHelp", layout::kCommandQuest, Qt::Key_Return, ExpectInfoMode}),
    kRowName);

struct EscapeRow {
  const char* name;
  std::function<QWidget*(QtSession&)> focus;  // prepares the window, returns the focus
  const char* boxTitle;                       // nullptr: no box at all
};

class EscapeKey : public ::testing::TestWithParam<EscapeRow> {};

// Escape anywhere in the window is Cancel's click: its question (answered No by Enter here),
// or its info text in info mode; nothing while Cancel cannot be used.
TEST_P(EscapeKey, PressesCancel) {
  QtSession s;
  const std::string before = ReadFile(s.plant.programIni);
  QWidget* focus = GetParam().focus(s);
  focus->setFocus(Qt::TabFocusReason);
  QTest::keyClick(focus, Qt::Key_Escape);
  if (GetParam().boxTitle == nullptr) {
    EXPECT_TRUE(s.boxes.seen.empty());
  } else {
    ASSERT_EQ(s.boxes.seen.size(), 1u);
    EXPECT_EQ(s.boxes.seen[0].title, GetParam().boxTitle);
  }
  EXPECT_FALSE(s.toolkit.ended());
  EXPECT_TRUE(s.window->isVisible());
  EXPECT_EQ(ReadFile(s.plant.programIni), before);
}

INSTANTIATE_TEST_SUITE_P(
    QtWindow, EscapeKey,
    ::testing::Values(
        EscapeRow{"OnACheckBox", [](QtSession& s) -> QWidget* { return s.Box(16); }, "Cancel?"},
        EscapeRow{"OnOk", [](QtSession& s) -> QWidget* { return s.Button(layout::kCommandOK); },
                  "Cancel?"},
        EscapeRow{"OnTheTabs", [](QtSession& s) -> QWidget* { return s.window->tabBar(); },
                  "Cancel?"},
        EscapeRow{"InInfoMode",
                  [](QtSession& s) -> QWidget* {
                    QTest::mouseClick(s.Button(layout::kCommandQuest), Qt::LeftButton);
                    return s.Box(16);
                  },
                  "Info:"},
        EscapeRow{"CancelDisabled",
                  [](QtSession& s) -> QWidget* {
                    s.toolkit.Forward(
                        [&] { s.form->Item(layout::kCommandCancel).SetEnabled(false); });
                    return s.Box(16);
                  },
                  nullptr}),
    kRowName);

// Enter on a check box is no click: no button is the window's default, so nothing happens.
TEST(QtWindow, EnterOnACheckBoxChangesNothing) {
  QtSession s;
  s.Box(16)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(s.Box(16), Qt::Key_Return);
  EXPECT_EQ(s.Slot0(), (std::vector<int>{1, 0, 0, 0, 0}));
  EXPECT_TRUE(s.boxes.seen.empty());
  EXPECT_FALSE(s.toolkit.ended());
}

// The window opens with the keyboard focus on the first usable control of the tab order (OK,
// enabled once the settings are read), and the style is told to draw its focus frame.
TEST(QtWindow, StartsWithAVisibleFocusOnOk) {
  QtSession s;
  QPushButton* ok = s.Button(layout::kCommandOK);
  EXPECT_EQ(s.window->focusWidget(), ok);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_TRUE(ok->isVisible());
  EXPECT_TRUE(ok->hasFocus());
  QStyleOptionButton option;
  option.initFrom(ok);
  EXPECT_TRUE(option.state.testFlag(QStyle::State_HasFocus));
  EXPECT_TRUE(option.state.testFlag(QStyle::State_KeyboardFocusChange));
}

// --- Check boxes drawn whole at every scale -----------------------------------------------

// Sets Qt's scale factor for the application that the next toolkit creates.
class ScaleFactor {
 public:
  explicit ScaleFactor(const char* factor) { qputenv("QT_SCALE_FACTOR", factor); }
  ~ScaleFactor() { qunsetenv("QT_SCALE_FACTOR"); }
  ScaleFactor(const ScaleFactor&) = delete;
  ScaleFactor& operator=(const ScaleFactor&) = delete;
};

struct ScaleRow {
  const char* name;
  const char* factor;
  double ratio;
};

class ScaledCheckBoxes : public ::testing::TestWithParam<ScaleRow> {};

// Every check box holds the style's whole indicator and its focus frame, at the layout's
// position.
TEST_P(ScaledCheckBoxes, HoldTheWholeIndicator) {
  ScaleFactor scale(GetParam().factor);
  QtSession s;
  ASSERT_DOUBLE_EQ(s.window->devicePixelRatioF(), GetParam().ratio);
  const QList<QCheckBox*> boxes = s.window->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 161);
  for (QCheckBox* box : boxes) {
    SCOPED_TRACE(box->objectName().toStdString() + " at " + std::to_string(box->geometry().x()) +
                 "," + std::to_string(box->geometry().y()));
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    QStyle* style = box->style();
    EXPECT_GE(box->width(), style->pixelMetric(QStyle::PM_IndicatorWidth, &option, box));
    EXPECT_GE(box->height(), style->pixelMetric(QStyle::PM_IndicatorHeight, &option, box));
    EXPECT_TRUE(
        box->rect().contains(style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)));
    EXPECT_TRUE(
        box->rect().contains(style->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, box)));
  }
  // CheckMa(191) keeps the layout's left and top: 1485 and 5430 twips in its frame.
  EXPECT_EQ(s.Box(191)->geometry().topLeft(), QPoint(99, 362));
}

// What a box shows on screen is what the same box shows with room to spare: nothing the
// style draws, ticked or clear, focused or not, is cut off on the right.
TEST_P(ScaledCheckBoxes, PaintLikeABoxWithRoomToSpare) {
  ScaleFactor scale(GetParam().factor);
  QtSession s;
  s.Box(17)->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(s.Box(17)->hasFocus());
  for (int index : {0, 16, 17}) {
    SCOPED_TRACE("CheckMa(" + std::to_string(index) + ")");
    QCheckBox* box = s.Box(index);
    const bool focused = box->hasFocus();
    const QImage shown = box->grab().toImage();
    QCheckBox roomy(box->parentWidget());
    roomy.setGeometry(box->x(), box->y(), box->width() + 20, box->height());
    roomy.setChecked(box->isChecked());
    roomy.show();
    if (focused) roomy.setFocus(Qt::TabFocusReason);
    ASSERT_EQ(roomy.hasFocus(), focused);
    const QImage whole = roomy.grab().toImage();
    ASSERT_EQ(shown.devicePixelRatio(), GetParam().ratio);
    ASSERT_EQ(shown.height(), whole.height());
    const QColor background = box->palette().color(QPalette::Window);
    for (int y = 0; y < whole.height(); ++y) {
      for (int x = 0; x < whole.width(); ++x) {
        if (x < shown.width()) {
          ASSERT_EQ(shown.pixelColor(x, y), whole.pixelColor(x, y)) << "x " << x << " y " << y;
        } else {
          ASSERT_EQ(whole.pixelColor(x, y), background) << "cut off at x " << x << " y " << y;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(QtWindow, ScaledCheckBoxes,
                         ::testing::Values(ScaleRow{"Scale100", "1", 1.0},
                                           ScaleRow{"Scale150", "1.5", 1.5},
                                           ScaleRow{"Scale200", "2", 2.0}),
                         kRowName);

}  // namespace
}  // namespace tq::test
