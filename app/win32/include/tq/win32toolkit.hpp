// The native Windows window system of the form model: Win32Toolkit shows modal boxes with
// MessageBoxW, lets pending messages run, and runs the message loop of the one Win32Window.
// It uses user32, gdi32 and comctl32 (common controls 6, through the program's manifest) only.
#pragma once

#include "tq/win32api.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "tq/window_module.hpp"

namespace tq::win32 {

class Win32Window;

class Win32Toolkit : public WindowToolkit {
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

  // Runs a piece of user input into the model from a window procedure, where no exception may
  // pass: a ProgramEnd thrown by a handler ends the program (the message loop stops and later
  // input is ignored); a failure no handler caught is shown as a run-time error and ends the
  // program as the dispatcher would.
  template <class Input>
  void Forward(Input&& input) {
    if (end_) return;
    try {
      input();
    } catch (const ProgramEnd& end) {
      End(end);
    } catch (const Failure& f) {
      Unhandled(f.number, f.description);
    } catch (const std::exception& e) {
      Unhandled(0, e.what());
    }
  }
  // How the program ended, once it has.
  const std::optional<ProgramEnd>& ended() const { return end_; }
  // The form was closed through the model.
  void FormClosed() { closed_ = true; }

 private:
  void End(const ProgramEnd& end);
  void Unhandled(std::int32_t number, const std::string& description);
  // After a nested message run: a handler that ended the program in it ends the outer one too.
  void ThrowIfEnded() const;
  // One message through the window's dialog keys, then to its window procedure.
  void Dispatch(MSG& message);

  std::string programName_;
  std::unique_ptr<Win32Window> window_;
  std::optional<ProgramEnd> end_;
  bool closed_ = false;
};

}  // namespace tq::win32
