// The native window of the form model: one top-level window with a child window for every
// control (a tab control for the tab strip, group boxes for the frames, check boxes, static
// labels, owner-drawn picture buttons; the frames' lines are drawn by their frame), painted
// from the model after every change. User input goes to the model through its User* calls; no
// control changes a value on its own (the check boxes are not automatic).
//
// Sizes: the model's twips are converted at the window's own dots per inch, and again when the
// window moves to a screen of another scale (per-monitor DPI awareness).
#pragma once

#include "tq/win32api.hpp"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "tq/form.hpp"
#include "tq/win32pictures.hpp"

namespace tq::win32 {

class Win32Toolkit;

class Win32Window : public ui::FormObserver {
 public:
  Win32Window(Win32Toolkit& toolkit, ui::Form& form);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Shows the window centred on its screen's work area, raises the form's resize and activate
  // events and puts a visible keyboard focus on the first usable control of the tab order.
  void ShowCentred();
  HWND handle() const { return hwnd_; }
  // The child window that stands for a control (nullptr for a line, which has none).
  HWND HandleOf(const ui::Control& control) const;
  unsigned dpi() const { return dpi_; }
  // Lets the window go without asking the model (the program has ended).
  void Release() { released_ = true; }

  // The keys a dialog handles itself, before the focused control sees them: Tab and Shift+Tab
  // in the layout's tab order, Enter on a focused button, Escape for Cancel. True when the
  // message was used.
  bool DialogKey(const MSG& message);

  void ControlChanged(const ui::Control& control) override;
  void TabsChanged(const ui::Control& tabStrip) override;
  void FormChanged(const ui::Form& form) override;
  void Closed(const ui::Form& form) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK CheckBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void Build();
  HWND Create(ui::Control& control, HWND parent, int id);
  // Places every control, sets the fonts and draws the pictures at the current dpi.
  void LayOut();
  RECT PixelRect(const ui::Control& control) const;
  void Paint(const ui::Control& control);
  void SyncTabs();
  void SetToolTip(HWND control, const std::string& text);
  void SetBusy(bool busy);
  void FocusFirstControl();
  void MoveFocus(bool backwards);
  void Click(const ui::Control& control, ui::MouseButton button);
  void DrawButton(const DRAWITEMSTRUCT& item);
  void EraseFrame(HWND frame, HDC dc);
  // The brush behind a control: its own colour, the tab strip's page for controls standing on
  // it, the window's face otherwise.
  HBRUSH BackgroundOf(const ui::Control& control, HDC dc);
  HBRUSH SolidBrush(COLORREF colour);
  // A label in a frame lets the frame's lines show through it.
  static bool TransparentLabel(const ui::Control& control);
  // The window's face, and the tab strip's page where the strip lies.
  void PaintBackground(HDC dc);
  HFONT FontOf(const ui::Control& control);
  void SamplePageColour();
  void FreeGdi();

  Win32Toolkit& toolkit_;
  ui::Form& form_;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND tabHwnd_ = nullptr;
  const ui::Control* tabStrip_ = nullptr;
  std::unordered_map<const ui::Control*, HWND> handles_;
  std::unordered_map<HWND, ui::Control*> controls_;
  std::vector<HWND> tabOrder_;  // the windows that take focus, in the layout's tab order
  std::map<HWND, bool> tooltips_;
  std::map<std::pair<int, int>, HFONT> fonts_;  // (size in tenths of a point, weight)
  std::map<COLORREF, HBRUSH> brushes_;
  std::map<const ui::Control*, Image> pictures_;
  COLORREF pageColour_ = 0;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HWND lastFocus_ = nullptr;
  unsigned dpi_ = 96;
  bool busy_ = false;
  bool shown_ = false;
  bool released_ = false;
};

}  // namespace tq::win32
