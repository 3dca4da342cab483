// The native Windows window system of the form model: Win32Toolkit shows modal boxes with
// MessageBoxW, lets pending messages run, and runs the message loop of the one Win32Window.
// It uses user32, gdi32 and comctl32 (common controls 6, through the program's manifest) only.
#pragma once

#include "tq/win32api.hpp"

#include <memory>
#include <optional>
#include <string>

#include "tq/input_gate.hpp"

namespace tq::win32 {

class Win32Window;

class Win32Toolkit : public InputGate {
 public:
  // `programName` is the default title of boxes without one.
  explicit Win32Toolkit(std::string programName);
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  Answer Show(const MessageBox& box) override;
  void DoEvents() override;
  std::optional<ProgramEnd> Run(ui::Form& form) override;

  // Builds the window of `form` without loading or showing it (Run does both); it lives until
  // Detach or the toolkit's end. For tests that drive a window step by step.
  Win32Window& Attach(ui::Form& form);
  void Detach();
  Win32Window* window() const { return window_.get(); }

 private:
  // One message through the window's dialog keys, then to its window procedure.
  void Dispatch(MSG& message);

  std::unique_ptr<Win32Window> window_;
};

}  // namespace tq::win32
