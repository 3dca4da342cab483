// The Win32 window system: MessageBoxW for the boxes, PeekMessage for "pending events", and
// the message loop of the one window.
#include "tq/win32toolkit.hpp"

#include "tq/win32text.hpp"
#include "tq/win32window.hpp"

namespace tq::win32 {

Win32Toolkit::Win32Toolkit(std::string programName) : InputGate(std::move(programName)) {
  // Tab control, tooltips and the version 6 look of every control (the manifest asks for it).
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
}

Win32Toolkit::~Win32Toolkit() { Detach(); }

Win32Window& Win32Toolkit::Attach(ui::Form& form) {
  Detach();
  Open();
  window_ = std::make_unique<Win32Window>(*this, form);
  return *window_;
}

void Win32Toolkit::Detach() {
  if (!window_) return;
  window_->Release();
  window_.reset();
}

std::optional<ProgramEnd> Win32Toolkit::Run(ui::Form& form) {
  // A window that cannot be created is a failure no handler catches: its box, then the end.
  Forward([&] { Attach(form); });
  if (!window_) return end_;
  Forward([&] { form.Load(); });
  if (!end_ && !form.Closed()) {
    window_->ShowCentred();
    MSG message;
    while (!end_ && !closed_) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0 || got == -1) break;
      Dispatch(message);
    }
  }
  std::optional<ProgramEnd> end = end_;
  Detach();
  return end;
}

void Win32Toolkit::Dispatch(MSG& message) {
  if (window_ && window_->DialogKey(message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

Answer Win32Toolkit::Show(const MessageBox& box) {
  ThrowIfEnded();
  HWND owner = window_ && IsWindowVisible(window_->handle()) ? window_->handle() : nullptr;
  UINT type = box.buttons == Buttons::YesNo ? MB_YESNO : MB_OK;
  if (box.buttons == Buttons::YesNo && box.defaultButton == 2) type |= MB_DEFBUTTON2;
  switch (box.icon) {
    case Icon::Stop: type |= MB_ICONSTOP; break;
    case Icon::Exclamation: type |= MB_ICONEXCLAMATION; break;
    case Icon::Information: type |= MB_ICONINFORMATION; break;
    case Icon::None: break;
  }
  // Without a visible window the box is the program's only window: it must come to the front
  // and hold every other window of the program until answered.
  type |= owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL | MB_SETFOREGROUND;
  const std::wstring text = BoxText(box.text);
  const std::wstring title = Wide(box.title.empty() ? programName_ : box.title);
  const int answer = MessageBoxW(owner, text.c_str(), title.c_str(), type);
  ThrowIfEnded();
  switch (answer) {
    case IDYES: return Answer::Yes;
    case IDNO: return Answer::No;
    case IDOK: return Answer::Ok;
    default: return DefaultAnswer(box);  // the box could not be shown
  }
}

void Win32Toolkit::DoEvents() {
  ThrowIfEnded();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Not ours to take: the loop that waits for it must still see it.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    Dispatch(message);
  }
  ThrowIfEnded();
}

}  // namespace tq::win32
