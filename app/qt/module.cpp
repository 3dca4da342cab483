// The window module's one entry point, found with dlsym by the program (window_module.hpp).
#include <cstdio>
#include <exception>
#include <string>

#include <QGuiApplication>

#include "tq/qtwindow.hpp"

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Qt ends the whole process (abort, core file) when its platform plugin cannot reach the display
// it was given: a DISPLAY that does not answer, a WAYLAND_DISPLAY that names no socket. Nothing
// of that comes back to the caller, so the question is asked of Qt itself in a short-lived child
// process first: it starts Qt's platform exactly as the window would (same plugin choice, same
// variables, same X authority) and ends at once. Only the answer crosses back, as an exit status.
constexpr int kPlatformStarted = 0;
constexpr int kPlatformFailed = 1;

// In the child, Qt's fatal message ends the child with a plain status instead of an abort.
void EndChildOnFatal(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type == QtFatalMsg) _exit(kPlatformFailed);
}

bool QtPlatformStarts(const char* programName) {
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t child = fork();
  if (child < 0) return true;  // cannot ask beforehand: the window tries as it always did
  if (child == 0) {
    // Qt's own complaints would precede the program's one sentence; they stay in the child.
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    // Should a platform plugin crash instead of reporting, the child leaves no core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    qInstallMessageHandler(EndChildOnFatal);
    std::string name = programName;
    int argc = 1;
    char* argv[] = {name.data(), nullptr};
    QGuiApplication probe(argc, argv);
    // No destructors: the child leaves the display connection to the operating system.
    _exit(kPlatformStarted);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return true;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == kPlatformStarted;
}

// "NAME=value" of each variable that chooses or names the display, for the user to check.
std::string DisplayVariables() {
  std::string named;
  for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    if (qEnvironmentVariableIsEmpty(variable)) continue;
    if (!named.empty()) named += ", ";
    named += std::string(variable) + "=" + qEnvironmentVariable(variable).toStdString();
  }
  return named;
}

}  // namespace
#endif

extern "C" Q_DECL_EXPORT tq::WindowToolkit* tq_create_window_toolkit(const char* programName,
                                                                     char* error,
                                                                     std::size_t errorSize) {
  auto fail = [&](const std::string& reason) -> tq::WindowToolkit* {
    if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "%s", reason.c_str());
    return nullptr;
  };
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    return fail("no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set).");
  }
  // A running application already has its platform; only a first start can fail on it.
  if (QCoreApplication::instance() == nullptr &&
      !QtPlatformStarts(programName != nullptr ? programName : "")) {
    return fail("no display answers (" + DisplayVariables() + ").");
  }
#endif
  try {
    return new tq::qt::QtToolkit(programName != nullptr ? programName : "");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
