// The error dispatcher and the cancel question.
#include "tq/errors.hpp"

#include "tq/house.hpp"

namespace tq {

std::int32_t Dispatcher::ErrorSub(std::int32_t number, const std::string& source,
                                  const std::string& description, const std::string& procedure,
                                  bool fatal) {
  return Dispatch(Failure{number, source, description}, procedure, fatal);
}

std::int32_t Dispatcher::Report(const Failure& f, const std::string& procedure, bool fatal) {
  return Dispatch(f, procedure, fatal);
}

std::int32_t Dispatcher::Dispatch(const Failure& f, const std::string& procedure, bool fatal) {
  ++failuresReported_;
  // The component name is taken without the dispatcher so that a failure to derive it cannot
  // enter the dispatcher again.
  std::string logText = "Fehler in " + env_.ComponentName() + " / " + f.source + " / " + procedure +
                        " (Nr. " + std::to_string(f.number) + ") :" + f.description;
  // A record may span several lines; the failure's own line stays first and unchanged, so a
  // reader that takes one line per failure still finds it.
  if (!f.detail.empty()) logText += kMessageBreak + f.detail;
  // Nobody answers a silent start: a failure met again (once per record of a large template,
  // say) is counted for the exit status but not written again, so the logs stay bounded.
  if (env_.SilentMode && !silentlyLogged_.insert(logText).second) return kGoOn;
  std::string note = WriteErrorLog(logText);
  std::string report =
      std::string("Unexpected error!") + kMessageBreak + f.description + kMessageBreak + note;

  if (env_.SilentMode) {
    WriteServicePackLog(report);
    return kGoOn;
  }
  if (!fatal) {
    Answer a = dialogs_.Show(
        {report + kMessageBreak + "Resume?", "Unexpected error", Buttons::YesNo, 1, Icon::Stop});
    return a == Answer::No ? kEndProgram : kGoOn;
  }
  dialogs_.Show({report, "Fatal error", Buttons::Ok, 1, Icon::Stop});
  return kEndProgram;
}

void Dispatcher::EndProgram() { throw ProgramEnd{ProgramEnd::Reason::Dispatcher}; }

void Dispatcher::ReportFault(const std::string& text) {
  if (env_.SilentMode) {
    WriteServicePackLog(text);
  } else {
    dialogs_.Show({text, env_.ProgramBaseName(), Buttons::Ok, 1, Icon::Stop});
  }
}

bool Dispatcher::ConfirmCancel() {
  std::string component = env_.ComponentName();
  std::string text = std::string("Cancel edits?") + kMessageBreak + "Remark:" + kMessageBreak +
                     "Until now no changes have been taken over ";
  if (env_.IntegratedMode) {
    // The program file itself is named, so the user can start it again by hand.
    text += std::string(kMessageBreak) + "\"" + component + "\" has to be configured again in " +
            "\"standalone-mode\" via " + kMessageBreak + "\"" + env_.facts().programFile + "\"";
  }
  if (env_.SilentMode) {
    WriteServicePackLog(text);
    return true;
  }
  if (dialogs_.Show({text, "Cancel?", Buttons::YesNo, 2, Icon::Exclamation}) == Answer::Yes) {
    WriteErrorLog("Konfigurations-EXE wurde abgebrochen:     " + component);
    return true;
  }
  return false;
}

int ExitStatus(ProgramEnd::Reason reason, const Dispatcher& dispatcher) {
  if (reason != ProgramEnd::Reason::Normal) return 2;
  return dispatcher.failuresReported() > 0 ? 1 : 0;
}

}  // namespace tq
