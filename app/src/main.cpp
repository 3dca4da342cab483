// Entry point: gathers the facts of the process and runs the program. A silent start runs on
// the headless backend and needs no window system; other starts load the window module.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tq/dialogs.hpp"
#include "tq/environment.hpp"
#include "tq/errors.hpp"
#include "tq/files.hpp"
#include "tq/mainwindow.hpp"
#include "tq/pathnames.hpp"
#include "tq/window_module.hpp"
#include "usage.hpp"

namespace {
// Exit status of a start that could not run because no window is available.
constexpr int kNoWindowStatus = 3;
}  // namespace

int main(int argc, char** argv) {
  // A write beyond the file-size limit must fail and be reported like a full disk, instead of
  // the signal ending the program in the middle of a file (the policy is the files library's).
  tq::IgnoreFileSizeSignal();
  tq::ProcessFacts facts = tq::CurrentProcessFacts(argc, argv);
  if (auto answer = tq::UsageAnswer(
          facts.commandLine, tq::Utf8FromPath(tq::PathFromUtf8(facts.programFile).filename()))) {
    // A text that could not be written (a full disk, a closed output) must not pass for shown.
    if (std::fputs(answer->c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "Tarvelquindors_Config: the text could not be written.\n");
      return 1;
    }
    return 0;
  }
  if (!tq::IsSilentStart(facts)) {
    std::string whyNot;
    const std::string programDir =
        tq::Utf8FromPath(tq::PathFromUtf8(facts.programFile).parent_path());
    auto toolkit = tq::LoadWindowToolkit(programDir, "Tarvelquindors_Config", whyNot);
    if (!toolkit) {
      std::fprintf(stderr,
                   "Tarvelquindors_Config: the configuration window is not available: %s "
                   "Only a silent start (/EXTERNAL SILENT) can run. Nothing was changed.\n",
                   whyNot.c_str());
      return kNoWindowStatus;
    }
    tq::Environment env(std::move(facts));
    tq::Dispatcher dispatcher(env, *toolkit);
    env.Attach(dispatcher);
    return tq::RunWindowStart(env, dispatcher, *toolkit);
  }
  tq::Environment env(std::move(facts));
  // Boxes never open in a silent start; should one be asked for, it takes its default answer.
  tq::ScriptedDialogs dialogs;
  tq::Dispatcher dispatcher(env, dialogs);
  env.Attach(dispatcher);
  return tq::RunSilentStart(env, dispatcher);
}
