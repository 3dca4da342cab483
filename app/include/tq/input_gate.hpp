// What every window system does the same way with the user's input: it runs each piece into the
// model, and it ends the program when a handler does (or when a failure no handler caught
// reaches it), after which later input is ignored. No toolkit header belongs here.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "tq/failure.hpp"
#include "tq/window_module.hpp"

namespace tq {

class InputGate : public WindowToolkit {
 public:
  // Runs a piece of user input into the model, where no exception may pass: a ProgramEnd thrown
  // by a handler ends the program; a failure no handler caught is shown as a run-time error and
  // ends the program as the dispatcher would.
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
  void FormClosed() {
    closed_ = true;
    StopEvents();
  }

 protected:
  // `programName` is the default title of boxes without one.
  explicit InputGate(std::string programName) : programName_(std::move(programName)) {}
  // Stops the window system's event run, where one waits for it; the run also checks ended()
  // and the closed form itself.
  virtual void StopEvents() {}
  // A new window: nothing has ended, nothing is closed.
  void Open() {
    end_.reset();
    closed_ = false;
  }
  void End(const ProgramEnd& end) {
    if (!end_) end_ = end;
    StopEvents();
  }
  void Unhandled(std::int32_t number, const std::string& description) {
    // The run-time error box, then the end of the program.
    Procedure::Quiet().Do([&] {
      try {
        Show({"Run-time error '" + std::to_string(number) + "':\n\n" + description, programName_,
              Buttons::Ok, 1, Icon::Stop});
      } catch (const ProgramEnd&) {
      }
    });
    End(ProgramEnd{ProgramEnd::Reason::Dispatcher});
  }
  // After a nested event run: a handler that ended the program inside it ends the outer one too.
  void ThrowIfEnded() const {
    if (end_) throw *end_;
  }

  std::string programName_;
  std::optional<ProgramEnd> end_;
  bool closed_ = false;
};

}  // namespace tq
