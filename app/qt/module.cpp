// The window module's one entry point, found with dlsym by the program (window_module.hpp).
#include <cstdio>
#include <exception>

#include "tq/qtwindow.hpp"

extern "C" Q_DECL_EXPORT tq::WindowToolkit* tq_create_window_toolkit(const char* programName,
                                                                     char* error,
                                                                     std::size_t errorSize) {
  auto fail = [&](const char* reason) -> tq::WindowToolkit* {
    if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "%s", reason);
    return nullptr;
  };
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // Qt's platform plugin aborts the process when it finds no display; say so plainly instead.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    return fail("no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set).");
  }
#endif
  try {
    return new tq::qt::QtToolkit(programName != nullptr ? programName : "");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
