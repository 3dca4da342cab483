// Entry point: gathers the facts of the process and runs the program. A silent start runs on
// the headless backend and needs no window system; the window itself is not built yet.
#include <cstdio>

#include "tq/dialogs.hpp"
#include "tq/environment.hpp"
#include "tq/errors.hpp"
#include "tq/mainwindow.hpp"

namespace {
// Exit status of a start that could not run because this build has no window.
constexpr int kNoWindowStatus = 3;
}  // namespace

int main(int argc, char** argv) {
  tq::ProcessFacts facts = tq::CurrentProcessFacts(argc, argv);
  if (!tq::IsSilentStart(facts)) {
    std::fprintf(stderr,
                 "Tarvelquindors_Config: the configuration window is not available in this "
                 "build; only a silent start (/EXTERNAL SILENT) can run. Nothing was changed.\n");
    return kNoWindowStatus;
  }
  tq::Environment env(std::move(facts));
  // Boxes never open in a silent start; should one be asked for, it takes its default answer.
  tq::ScriptedDialogs dialogs;
  tq::Dispatcher dispatcher(env, dialogs);
  env.Attach(dispatcher);
  return tq::RunSilentStart(env, dispatcher);
}
