// A normal start on the window of the window system (the Qt module on Linux, the native window
// on Windows).
#include "tq/window_module.hpp"

#include "tq/errors.hpp"
#include "tq/layout.hpp"
#include "tq/mainwindow.hpp"

namespace tq {

int RunWindowStart(Environment& env, Dispatcher& dispatcher, WindowToolkit& toolkit) {
  auto form = layout::CreateMainWindow();
  MainWindow window(*form, env, dispatcher);
  std::optional<ProgramEnd> end = toolkit.Run(*form);
  // A window closed through its close box ends the program normally.
  return ExitStatus(end ? end->reason : ProgramEnd::Reason::Normal, dispatcher);
}

}  // namespace tq
