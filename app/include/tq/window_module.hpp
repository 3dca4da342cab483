// The contract between the program and its window. On Linux the window is a module that a
// normal start loads at run time (dlopen), so the program file itself links no window toolkit
// and a silent start runs on a server without a display or any toolkit library. On Windows the
// native window is linked into the program file and LoadWindowToolkit only creates it. No
// toolkit header belongs here.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "tq/dialogs.hpp"
#include "tq/failure.hpp"
#include "tq/form.hpp"

namespace tq {

class Environment;
class Dispatcher;

// A window system: its message boxes and event runs (Dialogs) and the real window of a form.
class WindowToolkit : public Dialogs {
 public:
  // Builds the window for `form` and paints it from the model, raises the form's load event,
  // then (unless the load ended the program or closed the form) shows the window centred and
  // runs its events until the form has been closed through the model (returns nullopt) or an
  // event handler ended the program (returns the ProgramEnd it threw). The window is gone and
  // no longer observes the form when Run returns.
  virtual std::optional<ProgramEnd> Run(ui::Form& form) = 0;
};

// The module's one entry point, looked up by name: C linkage keeps the name plain. Returns a
// new toolkit, or nullptr with a one-sentence reason in `error` (at most errorSize bytes,
// NUL included).
using CreateWindowToolkitFn = WindowToolkit* (*)(const char* programName, char* error,
                                                 std::size_t errorSize);
inline constexpr const char* kWindowModuleEntry = "tq_create_window_toolkit";
inline constexpr const char* kWindowModuleFile = "libtq_qtwindow.so";

// The window system of a normal start. On Linux: loads kWindowModuleFile from `programDir` and
// creates its toolkit; returns nullptr when the module is missing or cannot be loaded or no
// display is available, and `whyNot` then says why; the module stays loaded for the rest of
// the process (toolkits unload badly). On Windows: the native toolkit, linked in.
std::unique_ptr<WindowToolkit> LoadWindowToolkit(const std::string& programDir,
                                                 const std::string& programName,
                                                 std::string& whyNot);

// Runs a normal (standalone or integrated) start in `toolkit`'s window; `dispatcher` must show
// its boxes through the same toolkit. Returns the exit status as RunSilentStart does.
int RunWindowStart(Environment& env, Dispatcher& dispatcher, WindowToolkit& toolkit);

}  // namespace tq
