// The native window: child windows built from the form model, painted from it after every
// change, and user input forwarded to it.
#include "tq/win32window.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "tq/layout.hpp"
#include "tq/win32text.hpp"
#include "tq/win32toolkit.hpp"

namespace tq::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TarvelquindorsConfigWindow";
constexpr int kFirstControlId = 100;
constexpr UINT_PTR kSubclassId = 1;
constexpr double kDisabledPictureOpacity = 0.35;

// The window's default font where the layout names none.
const ui::Font kDefaultFont{"MS Sans Serif", 8.25, 400, 0};

// "MS Sans Serif" is a bitmap font that does not scale beyond its few sizes; its TrueType
// successor has the same shapes at every size and scale.
std::wstring FaceName(const std::string& name) {
  return name == "MS Sans Serif" ? L"Microsoft Sans Serif" : Wide(name);
}

// The layout's graphical buttons and the picture each carries.
bool PictureOf(const std::string& name, Picture& picture) {
  if (name == layout::kCommandQuest) {
    picture = Picture::Help;
  } else if (name == layout::kCommandCancel) {
    picture = Picture::Cancel;
  } else if (name == layout::kCommandOK) {
    picture = Picture::Confirm;
  } else {
    return false;
  }
  return true;
}

// user32 functions of Windows 10 1607 and later, looked up so that older Windows still runs
// the program (at the system's one scale).
template <class Function>
Function User32(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

unsigned DpiOf(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  if (auto getDpi = User32<GetDpiForWindowFn>("GetDpiForWindow")) {
    if (const UINT dpi = getDpi(hwnd); dpi != 0) return dpi;
  }
  HDC dc = GetDC(hwnd);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc != nullptr) ReleaseDC(hwnd, dc);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

RECT WindowRectFor(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, unsigned dpi) {
  RECT rect{0, 0, clientWidth, clientHeight};
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  if (auto adjust = User32<AdjustFn>("AdjustWindowRectExForDpi")) {
    adjust(&rect, style, FALSE, exStyle, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  return rect;
}

int ShiftState() {
  return (GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
         (GetKeyState(VK_MENU) < 0 ? 4 : 0);
}

// A colour value of the model (0x00BBGGRR, or a system colour with the high bit set).
COLORREF ColourOf(std::uint32_t value) {
  if ((value & 0x80000000u) != 0) return GetSysColor(static_cast<int>(value & 0xFF));
  return static_cast<COLORREF>(value & 0xFFFFFF);
}

bool IsSystemColour(std::uint32_t value) { return (value & 0x80000000u) != 0; }

constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

}  // namespace

Win32Window::Win32Window(Win32Toolkit& toolkit, ui::Form& form) : toolkit_(toolkit), form_(form) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);  // fails harmlessly when a first window registered it
  const std::wstring title = Wide(form_.Caption());
  CreateWindowExW(0, kWindowClass, title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                  nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) throw Failure{0, "Win32", "The window cannot be created."};
  dpi_ = DpiOf(hwnd_);
  Build();
  form_.AddObserver(*this);
}

Win32Window::~Win32Window() {
  form_.RemoveObserver(*this);
  SetBusy(false);
  released_ = true;
  if (tooltip_ != nullptr) DestroyWindow(tooltip_);
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  FreeGdi();
  if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

void Win32Window::Build() {
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  // Long texts wrap instead of running across the screen.
  if (tooltip_ != nullptr) SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
  for (std::size_t i = 0; i < form_.Count(); ++i) {
    ui::Control& control = form_.At(i);
    if (control.Type() == ui::ControlType::Line) continue;  // drawn by its frame
    HWND parent = control.Container() != nullptr ? handles_.at(control.Container()) : hwnd_;
    HWND child = Create(control, parent, kFirstControlId + static_cast<int>(i));
    if (child == nullptr) throw Failure{0, "Win32", "The window's controls cannot be created."};
    handles_[&control] = child;
    controls_[child] = &control;
  }
  // A column head reaches into the top of the box below it: the box, above it, paints that
  // part. (A new child window goes beneath its siblings, so this waits until all exist.)
  for (const auto& [control, child] : handles_) {
    if (TransparentLabel(*control)) {
      SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  // The frames and the check box below them stand on the tab strip's page: it lies beneath
  // every other control, which clip it.
  if (tabHwnd_ != nullptr) {
    SetWindowPos(tabHwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Keyboard order: the layout's tab indexes over the controls that take focus.
  std::vector<std::pair<int, HWND>> order;
  for (const auto& [control, child] : handles_) {
    const ui::ControlType type = control->Type();
    if (control->TabIndex() < 0) continue;
    if (type == ui::ControlType::CheckBox || type == ui::ControlType::CommandButton ||
        type == ui::ControlType::TabStrip) {
      order.emplace_back(control->TabIndex(), child);
    }
  }
  std::sort(order.begin(), order.end());
  for (const auto& entry : order) tabOrder_.push_back(entry.second);
  LayOut();
  for (std::size_t i = 0; i < form_.Count(); ++i) Paint(form_.At(i));
}

HWND Win32Window::Create(ui::Control& control, HWND parent, int id) {
  const wchar_t* windowClass = WC_BUTTONW;
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  switch (control.Type()) {
    case ui::ControlType::Label:
      windowClass = WC_STATICW;
      // SS_NOTIFY: a label answers the mouse, so that its tooltip shows.
      style |= SS_NOPREFIX | SS_NOTIFY |
               (control.TextAlignment() == ui::Alignment::Right    ? SS_RIGHT
                : control.TextAlignment() == ui::Alignment::Center ? SS_CENTER
                                                                   : SS_LEFT);
      break;
    // No WS_CLIPCHILDREN: the frame's erase draws its lines beneath its labels, which are
    // transparent (a row number's label reaches over the line below it).
    case ui::ControlType::Frame: style |= BS_GROUPBOX; break;
    // Not automatic: the model decides the value and the box shows it.
    case ui::ControlType::CheckBox: style |= BS_CHECKBOX | WS_TABSTOP; break;
    // Drawn here: its picture, and its face in the colour the model gives (the help button
    // turns green in info mode, which a themed button would not show).
    case ui::ControlType::CommandButton: style |= BS_OWNERDRAW | WS_TABSTOP; break;
    case ui::ControlType::TabStrip:
      windowClass = WC_TABCONTROLW;
      style |= WS_TABSTOP;
      break;
    case ui::ControlType::Line: return nullptr;
  }
  HWND child = CreateWindowExW(0, windowClass, L"", style, 0, 0, 0, 0, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  if (child == nullptr) return nullptr;
  if (control.Type() == ui::ControlType::Frame) {
    SetWindowSubclass(child, FrameProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  } else if (control.Type() == ui::ControlType::CheckBox) {
    SetWindowSubclass(child, CheckBoxProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  } else if (control.Type() == ui::ControlType::TabStrip) {
    tabHwnd_ = child;
    tabStrip_ = &control;
  }
  return child;
}

RECT Win32Window::PixelRect(const ui::Control& control) const {
  const ui::Rect& r = control.Geometry();
  return RECT{Pixels(r.left, dpi_), Pixels(r.top, dpi_), Pixels(r.left + r.width, dpi_),
              Pixels(r.top + r.height, dpi_)};
}

void Win32Window::LayOut() {
  FreeGdi();
  for (const auto& [control, child] : handles_) {
    const RECT r = PixelRect(*control);
    SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(*control)), FALSE);
    Picture picture;
    if (control->Type() == ui::ControlType::CommandButton && control->Picture() &&
        PictureOf(control->Name(), picture)) {
      pictures_[control] =
          RenderPicture(picture, MulDiv(control->Picture()->width, static_cast<int>(dpi_), 96),
                        MulDiv(control->Picture()->height, static_cast<int>(dpi_), 96));
    }
  }
  const RECT frame = WindowRectFor(Pixels(form_.ClientWidth(), dpi_),
                                   Pixels(form_.ClientHeight(), dpi_), kWindowStyle, 0, dpi_);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SamplePageColour();
  if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
  bigIcon_ = CreateWindowIcon(MulDiv(32, static_cast<int>(dpi_), 96));
  smallIcon_ = CreateWindowIcon(MulDiv(16, static_cast<int>(dpi_), 96));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// The colour of the tab strip's page as the tab control paints it (the window's face in the
// classic look, a lighter one in themed looks): the controls that stand on the page take it.
void Win32Window::SamplePageColour() {
  pageColour_ = GetSysColor(COLOR_BTNFACE);
  if (tabHwnd_ == nullptr) return;
  RECT client;
  GetClientRect(tabHwnd_, &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  HDC screen = GetDC(tabHwnd_);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(memory, bitmap);
  FillRect(memory, &client, GetSysColorBrush(COLOR_BTNFACE));
  SendMessageW(tabHwnd_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
               PRF_CLIENT | PRF_ERASEBKGND);
  RECT page = client;
  SendMessageW(tabHwnd_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  const COLORREF colour =
      GetPixel(memory, (page.left + page.right) / 2, (page.top + page.bottom) / 2);
  if (colour != CLR_INVALID) pageColour_ = colour;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(tabHwnd_, screen);
}

HFONT Win32Window::FontOf(const ui::Control& control) {
  const ui::Font& spec = control.FontSpec() ? *control.FontSpec() : kDefaultFont;
  const auto key = std::make_pair(static_cast<int>(std::lround(spec.size * 100)), spec.weight);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const int height = -static_cast<int>(std::lround(spec.size * dpi_ / 72.0));
  const std::wstring face = FaceName(spec.name);
  HFONT font =
      CreateFontW(height, 0, 0, 0, spec.weight, FALSE, FALSE, FALSE,
                  static_cast<DWORD>(spec.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
  fonts_[key] = font;
  return font;
}

HBRUSH Win32Window::SolidBrush(COLORREF colour) {
  if (auto it = brushes_.find(colour); it != brushes_.end()) return it->second;
  return brushes_[colour] = CreateSolidBrush(colour);
}

HBRUSH Win32Window::BackgroundOf(const ui::Control& control, HDC dc) {
  std::uint32_t back = ui::kButtonFaceColor;
  if (control.Type() != ui::ControlType::Line && control.Type() != ui::ControlType::TabStrip) {
    back = control.BackColor();
  }
  COLORREF colour = ColourOf(back);
  if (IsSystemColour(back) && back == ui::kButtonFaceColor && tabStrip_ != nullptr) {
    // A control stands on the tab strip's page when it stands in a frame or inside the strip.
    const ui::Rect& strip = tabStrip_->Geometry();
    const ui::Rect& r = control.Geometry();
    const bool onPage = control.Container() != nullptr ||
                        (&control != tabStrip_ && r.left >= strip.left && r.top >= strip.top &&
                         r.left + r.width <= strip.left + strip.width &&
                         r.top + r.height <= strip.top + strip.height);
    if (onPage) colour = pageColour_;
  }
  if (dc != nullptr) SetBkColor(dc, colour);
  return SolidBrush(colour);
}

bool Win32Window::TransparentLabel(const ui::Control& control) {
  return control.Type() == ui::ControlType::Label && control.Container() != nullptr &&
         IsSystemColour(control.BackColor());
}

void Win32Window::PaintBackground(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  if (tabHwnd_ == nullptr) return;
  RECT page;
  GetClientRect(tabHwnd_, &page);
  SendMessageW(tabHwnd_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  MapWindowPoints(tabHwnd_, hwnd_, reinterpret_cast<POINT*>(&page), 2);
  FillRect(dc, &page, SolidBrush(pageColour_));
}

void Win32Window::FreeGdi() {
  for (const auto& [key, font] : fonts_) DeleteObject(font);
  fonts_.clear();
  for (const auto& [colour, brush] : brushes_) DeleteObject(brush);
  brushes_.clear();
  pictures_.clear();
}

void Win32Window::Paint(const ui::Control& control) {
  const ui::ControlType type = control.Type();
  if (type == ui::ControlType::Line) return;
  if (type == ui::ControlType::TabStrip) {
    SyncTabs();
    return;
  }
  HWND child = HandleOf(control);
  if (child == nullptr) return;
  const std::wstring caption = Wide(control.Caption());
  std::wstring shown(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
  shown.resize(static_cast<std::size_t>(
      GetWindowTextW(child, shown.data(), static_cast<int>(shown.size()))));
  if (shown != caption) {
    SetWindowTextW(child, caption.c_str());
    // A transparent label and a frame show their new text over what their frame draws again.
    if (TransparentLabel(control)) {
      RECT r = PixelRect(control);
      RedrawWindow(GetParent(child), &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    } else if (type == ui::ControlType::Frame) {
      RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
  }
  if (control.Type() == ui::ControlType::CheckBox) {
    const WPARAM check = control.Value() == 1 ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(SendMessageW(child, BM_GETCHECK, 0, 0)) != check) {
      SendMessageW(child, BM_SETCHECK, check, 0);
    }
  }
  if ((IsWindowEnabled(child) != FALSE) != control.Enabled()) {
    EnableWindow(child, control.Enabled() ? TRUE : FALSE);
  }
  SetToolTip(child, control.ToolTipText());
  // The colour of a face or a background shows at the next paint.
  if (type == ui::ControlType::CommandButton || !IsSystemColour(control.BackColor())) {
    InvalidateRect(child, nullptr, TRUE);
  }
}

void Win32Window::SyncTabs() {
  if (tabHwnd_ == nullptr || tabStrip_ == nullptr) return;
  const int count = tabStrip_->TabsCount();
  while (SendMessageW(tabHwnd_, TCM_GETITEMCOUNT, 0, 0) > count) {
    SendMessageW(tabHwnd_, TCM_DELETEITEM,
                 static_cast<WPARAM>(SendMessageW(tabHwnd_, TCM_GETITEMCOUNT, 0, 0) - 1), 0);
  }
  const int existing = static_cast<int>(SendMessageW(tabHwnd_, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    std::wstring caption = Wide(tabStrip_->TabCaption(static_cast<std::int16_t>(i + 1)));
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    SendMessageW(tabHwnd_, i < existing ? TCM_SETITEMW : TCM_INSERTITEMW, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(&item));
  }
  if (count > 0) {
    SendMessageW(tabHwnd_, TCM_SETCURSEL, static_cast<WPARAM>(tabStrip_->SelectedTab() - 1), 0);
  }
  if ((IsWindowEnabled(tabHwnd_) != FALSE) != tabStrip_->Enabled()) {
    EnableWindow(tabHwnd_, tabStrip_->Enabled() ? TRUE : FALSE);
  }
}

void Win32Window::SetToolTip(HWND child, const std::string& text) {
  if (tooltip_ == nullptr) return;
  std::wstring wide = Wide(text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(child);
  tool.uId = reinterpret_cast<UINT_PTR>(child);
  tool.lpszText = wide.data();
  const bool exists = tooltips_.count(child) != 0;
  if (wide.empty()) {
    if (exists) SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tooltips_.erase(child);
  } else if (exists) {
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  } else if (SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE) {
    tooltips_[child] = true;
  }
}

void Win32Window::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void Win32Window::ShowCentred() {
  RECT window;
  GetWindowRect(hwnd_, &window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& area = monitor.rcWork;
    const int width = window.right - window.left, height = window.bottom - window.top;
    SetWindowPos(hwnd_, nullptr, area.left + std::max(0L, (area.right - area.left - width) / 2),
                 area.top + std::max(0L, (area.bottom - area.top - height) / 2), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  UpdateWindow(hwnd_);
  shown_ = true;
  toolkit_.Forward([&] { form_.Resize(); });
  toolkit_.Forward([&] { form_.Activate(); });
  FocusFirstControl();
}

void Win32Window::FocusFirstControl() {
  for (HWND child : tabOrder_) {
    if (IsWindowVisible(child) && IsWindowEnabled(child) && IsWindowEnabled(GetParent(child))) {
      SetFocus(child);
      break;
    }
  }
  // The window opens for keyboard use: the focus shows from the start, not only after a key.
  SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

void Win32Window::MoveFocus(bool backwards) {
  const int n = static_cast<int>(tabOrder_.size());
  if (n == 0) return;
  const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), GetFocus());
  int i = at == tabOrder_.end() ? (backwards ? n : -1) : static_cast<int>(at - tabOrder_.begin());
  for (int step = 0; step < n; ++step) {
    i = ((backwards ? i - 1 : i + 1) % n + n) % n;
    HWND child = tabOrder_[static_cast<std::size_t>(i)];
    if (IsWindowVisible(child) && IsWindowEnabled(child) && IsWindowEnabled(GetParent(child))) {
      SetFocus(child);
      break;
    }
  }
  SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

bool Win32Window::DialogKey(const MSG& message) {
  if (released_ || message.message != WM_KEYDOWN) return false;
  if (message.hwnd != hwnd_ && IsChild(hwnd_, message.hwnd) == FALSE) return false;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
  switch (message.wParam) {
    case VK_TAB: MoveFocus(GetKeyState(VK_SHIFT) < 0); return true;
    case VK_RETURN: {
      // Enter presses the focused button, as a dialog's buttons do; elsewhere it does nothing.
      auto focused = controls_.find(GetFocus());
      if (focused != controls_.end() && focused->second->Type() == ui::ControlType::CommandButton) {
        Click(*focused->second, ui::MouseButton::Left);
      }
      return true;
    }
    case VK_ESCAPE:
      // Cancel's own click asks its question (or shows its info text); a disabled Cancel
      // ignores the key as it ignores the mouse.
      if (form_.CountNamed(layout::kCommandCancel) == 1) {
        Click(form_.Item(layout::kCommandCancel), ui::MouseButton::Left);
      }
      return true;
    default: return false;
  }
}

void Win32Window::Click(const ui::Control& control, ui::MouseButton button) {
  auto found = controls_.find(HandleOf(control));
  if (found == controls_.end()) return;
  ui::Control& target = *found->second;
  const int shift = ShiftState();
  toolkit_.Forward([&] { form_.UserClick(target, button, shift); });
}

HWND Win32Window::HandleOf(const ui::Control& control) const {
  auto it = handles_.find(&control);
  return it == handles_.end() ? nullptr : it->second;
}

void Win32Window::DrawButton(const DRAWITEMSTRUCT& item) {
  auto found = controls_.find(item.hwndItem);
  if (found == controls_.end()) return;
  const ui::Control& control = *found->second;
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  const bool pushed = (item.itemState & ODS_SELECTED) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const COLORREF face = ColourOf(control.BackColor());
  // The focused button is the one Enter presses: it wears the default button's dark rim.
  if (focused) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  RECT inside = r;
  InflateRect(&inside, -2, -2);
  FillRect(dc, &inside, SolidBrush(face));
  const int offset = pushed ? 1 : 0;
  const std::wstring caption = Wide(control.Caption());
  int contentLeft = inside.left, contentRight = inside.right;
  auto picture = pictures_.find(&control);
  if (picture != pictures_.end()) {
    const Image& image = picture->second;
    SIZE text{0, 0};
    if (!caption.empty()) {
      GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
      text.cx += MulDiv(6, static_cast<int>(dpi_), 96);
    }
    const int x = (inside.left + inside.right - image.width - text.cx) / 2 + offset;
    const int y = (inside.top + inside.bottom - image.height) / 2 + offset;
    DrawImage(dc, x, y, image, face, disabled ? kDisabledPictureOpacity : 1.0);
    contentLeft = x + image.width;
    contentRight = contentLeft + text.cx;
  }
  if (!caption.empty()) {
    RECT text{contentLeft + offset, inside.top + offset, contentRight + offset,
              inside.bottom + offset};
    if (picture == pictures_.end())
      text = RECT{inside.left + offset, inside.top + offset, inside.right + offset,
                  inside.bottom + offset};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (focused && (item.itemState & ODS_NOFOCUSRECT) == 0) {
    RECT focus = r;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

void Win32Window::EraseFrame(HWND frame, HDC dc) {
  auto found = controls_.find(frame);
  if (found == controls_.end()) return;
  const ui::Control& control = *found->second;
  RECT client;
  GetClientRect(frame, &client);
  // The check boxes paint their own background; the labels are transparent and need this one.
  // A themed box asks for what lies beneath it with its own DC: that gets it all.
  const bool own = WindowFromDC(dc) == frame;
  for (HWND child = own ? GetWindow(frame, GW_CHILD) : nullptr; child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    auto inside = controls_.find(child);
    if (inside == controls_.end() || TransparentLabel(*inside->second)) continue;
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  FillRect(dc, &client, BackgroundOf(control, nullptr));
  // The frame's lines, at least one pixel thick, a pixel more at each full step of scale.
  const int thickness = std::max(1, static_cast<int>(dpi_ / 96));
  for (std::size_t i = 0; i < form_.Count(); ++i) {
    const ui::Control& line = form_.At(i);
    if (line.Type() != ui::ControlType::Line || line.Container() != &control) continue;
    const RECT r = PixelRect(line);
    const RECT stroke{std::min(r.left, r.right), std::min(r.top, r.bottom),
                      std::max(r.left, r.right) + (r.left == r.right ? thickness : 0),
                      std::max(r.top, r.bottom) + (r.top == r.bottom ? thickness : 0)};
    FillRect(dc, &stroke, SolidBrush(static_cast<COLORREF>(line.LineColor().value_or(0))));
  }
}

void Win32Window::ControlChanged(const ui::Control& control) { Paint(control); }

void Win32Window::TabsChanged(const ui::Control& tabStrip) {
  if (&tabStrip == tabStrip_) SyncTabs();
}

void Win32Window::FormChanged(const ui::Form& form) {
  const std::wstring title = Wide(form.Caption());
  SetWindowTextW(hwnd_, title.c_str());
  SetBusy(form.Pointer() == ui::MousePointer::Hourglass);
}

void Win32Window::Closed(const ui::Form&) {
  released_ = true;
  ShowWindow(hwnd_, SW_HIDE);
  toolkit_.FormClosed();
}

LRESULT CALLBACK Win32Window::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT Win32Window::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const UINT code = HIWORD(wParam);
      auto found = controls_.find(reinterpret_cast<HWND>(lParam));
      // A quick second click on an owner-drawn button arrives as a double click.
      if (found != controls_.end() && !released_ &&
          (code == BN_CLICKED || code == BN_DOUBLECLICKED)) {
        Click(*found->second, ui::MouseButton::Left);
      }
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom != tabHwnd_ || tabStrip_ == nullptr) break;
      // The model decides which tab is selected: the control never changes it on its own.
      if (header->code == TCN_SELCHANGING) return tabStrip_->EnabledForUser() ? FALSE : TRUE;
      if (header->code == TCN_SELCHANGE && !released_) {
        const auto position =
            static_cast<std::int16_t>(SendMessageW(tabHwnd_, TCM_GETCURSEL, 0, 0) + 1);
        ui::Control& strip = *controls_.at(tabHwnd_);
        toolkit_.Forward([&] { form_.UserSelectTab(strip, position); });
        if (!toolkit_.ended()) SyncTabs();
      }
      return 0;
    }
    case WM_DRAWITEM: DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      auto found = controls_.find(reinterpret_cast<HWND>(lParam));
      if (found == controls_.end()) break;
      const ui::Control& control = *found->second;
      HBRUSH brush = BackgroundOf(control, reinterpret_cast<HDC>(wParam));
      if (TransparentLabel(control)) {
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
      }
      return reinterpret_cast<LRESULT>(brush);
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
        return 0;
      }
      // Back from a message box or another window: the focus returns where it was.
      if (lastFocus_ != nullptr && IsWindowEnabled(lastFocus_) && IsWindowVisible(lastFocus_)) {
        SetFocus(lastFocus_);
      } else {
        FocusFirstControl();
      }
      if (shown_ && !released_) toolkit_.Forward([&] { form_.Activate(); });
      return 0;
    case WM_SIZE:
      if (shown_ && !released_) toolkit_.Forward([&] { form_.Resize(); });
      return 0;
    case WM_CLOSE:
      // The close box asks the form (its close query may refuse); the model's Closed notice
      // then hides the window and ends the run.
      if (!released_) toolkit_.Forward([&] { form_.UserClose(); });
      return 0;
    case WM_ERASEBKGND:
    // A themed control asks its parent for what lies beneath it (DrawThemeParentBackground).
    case WM_PRINTCLIENT: PaintBackground(reinterpret_cast<HDC>(wParam)); return TRUE;
    case WM_SETCURSOR:
      if (busy_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    // Another look or other system colours: the page may have another colour now.
    case WM_THEMECHANGED:
    case WM_SYSCOLORCHANGE:
      SamplePageColour();
      RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      break;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wParam);
      LayOut();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<Win32Window*>(data);
  switch (message) {
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT: self->EraseFrame(hwnd, reinterpret_cast<HDC>(wParam)); return TRUE;
    // A group box lets the mouse through to what lies beneath; this one holds controls and
    // shows a tooltip, so it takes the mouse itself.
    case WM_NCHITTEST: return HTCLIENT;
    // The frame's controls talk to their parent: the window handles them.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (self->hwnd_ != nullptr && !self->released_) {
        return SendMessageW(self->hwnd_, message, wParam, lParam);
      }
      break;
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, FrameProc, kSubclassId); break;
    default: break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::CheckBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<Win32Window*>(data);
  switch (message) {
    // The right and middle buttons do not click a box, but its mouse-up event hears them.
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      if (!self->released_) {
        auto found = self->controls_.find(hwnd);
        if (found != self->controls_.end()) {
          self->Click(*found->second,
                      message == WM_RBUTTONUP ? ui::MouseButton::Right : ui::MouseButton::Middle);
        }
      }
      break;
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, CheckBoxProc, kSubclassId); break;
    default: break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace tq::win32
