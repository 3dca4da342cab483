// The native window over the real layout: what the model says is what the Win32 controls show,
// and what a user does to the controls reaches the model as the toolkit's events. Runs under
// Wine with a display (Xvfb); the conversions at the API boundary need none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rows.hpp"
#include "tq/layout.hpp"
#include "tq/win32text.hpp"
#include "tq/win32toolkit.hpp"
#include "tq/win32window.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names
using win32::BoxText;
using win32::Pixels;

struct PixelRow {
  const char* name;
  int twips;
  unsigned dpi;
  int pixels;
};

class TwipsToPixels : public ::testing::TestWithParam<PixelRow> {};

TEST_P(TwipsToPixels, RoundToTheNearestPixelAtTheWindowsScale) {
  EXPECT_EQ(Pixels(GetParam().twips, GetParam().dpi), GetParam().pixels);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Win32, TwipsToPixels, ::testing::Values(
    PixelRow{"OnePixelAt96Dpi", 15, 96, 1},
    PixelRow{"LessThanHalfAPixelIsNone", 7, 96, 0},
    PixelRow{"HalfAPixelRoundsUp", 8, 96, 1},
    PixelRow{"WindowWidthAt96Dpi", 11880, 96, 792},
    PixelRow{"WindowWidthAt150Percent", 11880, 144, 1188},
    PixelRow{"BoxWidthAt125Percent", 195, 120, 16},
    PixelRow{"NegativeRoundsAwayFromZero", -8, 96, -1}), kRowName);
// clang-format on

struct BoxTextRow {
  const char* name;
  const char* text;
  const wchar_t* shown;
};

class MessageBoxText : public ::testing::TestWithParam<BoxTextRow> {};

TEST_P(MessageBoxText, EveryBreakOfTheProgramBecomesOneWindowsBreak) {
  EXPECT_EQ(BoxText(GetParam().text), GetParam().shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Win32, MessageBoxText, ::testing::Values(
    BoxTextRow{"LineFeedCarriageReturn", "Cancel edits?\n\rRemark:", L"Cancel edits?\r\nRemark:"},
    BoxTextRow{"CarriageReturnLineFeed", "a\r\nb", L"a\r\nb"},
    BoxTextRow{"LoneLineFeed", "a\nb", L"a\r\nb"},
    BoxTextRow{"LoneCarriageReturn", "a\rb", L"a\r\nb"},
    BoxTextRow{"TwoBreaksMakeAnEmptyLine", "a\n\r\n\rb", L"a\r\n\r\nb"},
    BoxTextRow{"UmlautsAndEuro", "V\xC3\xB6llig 5 \xE2\x82\xAC", L"V\u00F6llig 5 \u20AC"}),
    kRowName);
// clang-format on

TEST(Win32Text, Utf8AndUtf16RoundTripBeyondTheBasicPlane) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9D\x84\x9E";  // "Grüße 𝄞"
  EXPECT_EQ(win32::Wide(text), std::wstring(L"Gr\u00FC\u00DFe \U0001D11E"));
  EXPECT_EQ(win32::Narrow(win32::Wide(text)), text);
}

// What the window's events bring to the program.
class Recorder : public ui::FormEvents {
 public:
  void Click(ui::Control& control) override { clicks.push_back(control.Name()); }
  void MouseUp(ui::Control& control, ui::MouseButton button, int, float, float) override {
    mouseUps.push_back(control.Name() + std::to_string(control.Index()) +
                       (button == ui::MouseButton::Left ? "L" : "R"));
  }
  void QueryUnload(bool& cancel, int) override {
    ++closeQuestions;
    cancel = refuseClose;
  }
  std::vector<std::string> clicks;
  std::vector<std::string> mouseUps;
  int closeQuestions = 0;
  bool refuseClose = false;
};

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_->SetEvents(&events_);
    window_ = &toolkit_.Attach(*form_);
    form_->Item(layout::kCommandOK).SetEnabled(true);
    window_->ShowCentred();
  }
  void TearDown() override {
    toolkit_.Detach();
    form_->SetEvents(nullptr);
  }
  HWND Handle(const char* name) { return window_->HandleOf(form_->Item(name)); }
  HWND Box(std::int16_t index) { return window_->HandleOf(form_->Item(layout::kCheckMa, index)); }
  // A key as the message loop hands it over.
  bool Key(WPARAM key) {
    MSG message{GetFocus(), WM_KEYDOWN, key, 0, 0, {0, 0}};
    return window_->DialogKey(message);
  }
  RECT ClientRect(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  std::unique_ptr<ui::Form> form_ = layout::CreateMainWindow();
  Recorder events_;
  win32::Win32Toolkit toolkit_{"Tarvelquindors_Config"};
  win32::Win32Window* window_ = nullptr;
};

TEST_F(Win32WindowTest, EveryControlButTheLinesHasItsWindowWhereTheLayoutPutsIt) {
  std::size_t windows = 0;
  for (std::size_t i = 0; i < form_->Count(); ++i) {
    const ui::Control& control = form_->At(i);
    if (control.Type() == ui::ControlType::Line) {
      EXPECT_EQ(window_->HandleOf(control), nullptr);
    } else if (window_->HandleOf(control) != nullptr) {
      ++windows;
    }
  }
  EXPECT_EQ(windows, form_->Count() - 4 * layout::kLineCount);
  const unsigned dpi = window_->dpi();
  const RECT ok = ClientRect(Handle(layout::kCommandOK));
  EXPECT_EQ(ok.left, Pixels(8400, dpi));
  EXPECT_EQ(ok.top, Pixels(7710, dpi));
  EXPECT_EQ(ok.right, Pixels(8400 + 1695, dpi));
  EXPECT_EQ(ok.bottom, Pixels(7710 + 855, dpi));
  // Inside a frame a box stands relative to the frame: CheckMa(191) is the bottom A box.
  const RECT last = ClientRect(Box(191));
  EXPECT_EQ(GetParent(Box(191)), window_->HandleOf(form_->Item(layout::kFrameSeite, 3)));
  EXPECT_EQ(last.left, Pixels(1485, dpi));
  EXPECT_EQ(last.top, Pixels(layout::RowTop(15), dpi));
  RECT client;
  GetClientRect(window_->handle(), &client);
  EXPECT_EQ(client.right, Pixels(layout::kClientWidth, dpi));
  EXPECT_EQ(client.bottom, Pixels(layout::kClientHeight, dpi));
}

TEST_F(Win32WindowTest, AClickOnABoxGoesThroughTheModelAndTheBoxShowsItsAnswer) {
  SendMessageW(Box(16), BM_CLICK, 0, 0);
  EXPECT_EQ(form_->Item(layout::kCheckMa, 16).Value(), 1);
  EXPECT_EQ(SendMessageW(Box(16), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(events_.clicks, std::vector<std::string>{"CheckMa"});
  EXPECT_EQ(events_.mouseUps, std::vector<std::string>{"CheckMa16L"});
  // The program's own change shows too, without a click of the user.
  form_->Item(layout::kCheckMa, 16).SetValue(0);
  EXPECT_EQ(SendMessageW(Box(16), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The right button does not toggle a box, but its mouse-up event hears it.
  SendMessageW(Box(32), WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(form_->Item(layout::kCheckMa, 32).Value(), 0);
  EXPECT_EQ(events_.mouseUps.back(), "CheckMa32R");
}

TEST_F(Win32WindowTest, TheTabControlShowsTheModelsTabsAndAUsersChoiceGoesThroughIt) {
  ui::Control& strip = form_->Item(layout::kTabStripMachine);
  strip.TabsAdd("Filler");
  strip.TabsAdd("Capper");
  HWND tabs = Handle(layout::kTabStripMachine);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
  strip.SelectTab(2);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
  // The arrow key on the tab control selects the tab before it; the model hears of it.
  SetFocus(tabs);
  SendMessageW(tabs, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(strip.SelectedTab(), 1);
  // A disabled strip (info mode) is a disabled window: no key or click of a user reaches it.
  strip.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(tabs));
  strip.SetEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(tabs));
}

TEST_F(Win32WindowTest, TabWalksTheLayoutsOrderAndEnterAndEscapePressButtons) {
  SetFocus(Handle(layout::kCommandOK));
  EXPECT_TRUE(Key(VK_TAB));
  EXPECT_EQ(GetFocus(), Handle(layout::kCommandCancel));
  EXPECT_TRUE(Key(VK_TAB));
  EXPECT_EQ(GetFocus(), Handle(layout::kCommandQuest));
  EXPECT_TRUE(Key(VK_TAB));  // the header is a label: no stop
  EXPECT_EQ(GetFocus(), Handle(layout::kTabStripMachine));
  EXPECT_TRUE(Key(VK_TAB));  // then frame 0's first box
  EXPECT_EQ(GetFocus(), Box(0));
  // Enter on a box does nothing; on a button it presses it.
  EXPECT_TRUE(Key(VK_RETURN));
  EXPECT_TRUE(events_.clicks.empty());
  SetFocus(Handle(layout::kCommandQuest));
  EXPECT_TRUE(Key(VK_RETURN));
  EXPECT_EQ(events_.clicks, std::vector<std::string>{"CommandQuest"});
  // Escape presses Cancel, unless Cancel is disabled.
  form_->Item(layout::kCommandCancel).SetEnabled(false);
  EXPECT_TRUE(Key(VK_ESCAPE));
  EXPECT_EQ(events_.clicks.size(), 1u);
  form_->Item(layout::kCommandCancel).SetEnabled(true);
  EXPECT_TRUE(Key(VK_ESCAPE));
  EXPECT_EQ(events_.clicks.back(), "CommandCancel");
  // A disabled control is no stop: from Quest, Tab skips the disabled tab control.
  form_->Item(layout::kTabStripMachine).SetEnabled(false);
  SetFocus(Handle(layout::kCommandQuest));
  EXPECT_TRUE(Key(VK_TAB));
  EXPECT_EQ(GetFocus(), Box(0));
}

TEST_F(Win32WindowTest, TheHelpButtonsFaceTakesTheModelsColour) {
  HWND help = Handle(layout::kCommandQuest);
  RECT r;
  GetClientRect(help, &r);
  auto faceAfterDrawing = [&] {
    HDC screen = GetDC(help);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    DRAWITEMSTRUCT item{ODT_BUTTON, 0, 0, ODA_DRAWENTIRE, 0, help, memory, r, 0};
    SendMessageW(window_->handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
    const COLORREF face = GetPixel(memory, 4, 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(help, screen);
    return face;
  };
  form_->Item(layout::kCommandQuest).SetBackColor(0x00FF00);
  EXPECT_EQ(faceAfterDrawing(), RGB(0, 255, 0));
  form_->Item(layout::kCommandQuest).SetBackColor(ui::kButtonFaceColor);
  EXPECT_EQ(faceAfterDrawing(), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Win32WindowTest, TheCloseBoxAsksTheFormWhichMayKeepTheWindowOpen) {
  events_.refuseClose = true;
  SendMessageW(window_->handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(events_.closeQuestions, 1);
  EXPECT_FALSE(form_->Closed());
  EXPECT_TRUE(IsWindowVisible(window_->handle()));
  events_.refuseClose = false;
  SendMessageW(window_->handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(form_->Closed());
  EXPECT_FALSE(IsWindowVisible(window_->handle()));
}

TEST_F(Win32WindowTest, TitleAndBusyPointerFollowTheForm) {
  form_->SetCaption("Erweiterte Konfiguration Cfg - integriert");
  wchar_t title[128] = {};
  GetWindowTextW(window_->handle(), title, 128);
  EXPECT_EQ(std::wstring(title), L"Erweiterte Konfiguration Cfg - integriert");
  form_->SetMousePointer(ui::MousePointer::Hourglass);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  form_->SetMousePointer(ui::MousePointer::Default);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace
}  // namespace tq::test
