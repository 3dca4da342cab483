// The window's procedures, each reading as its numbered steps under its failure guard.
#include "tq/mainwindow.hpp"

#include "tq/layout.hpp"
#include "tq/presetdb.hpp"

namespace tq {

namespace {

constexpr const char* kTitle = "Erweiterte Konfiguration ";

// Handlers that have no failure guard of their own still report through the dispatcher
// under their own name, instead of letting a failure escape into the toolkit's event loop.
template <class Handler>
void Unguarded(Dispatcher& dispatcher, const char* name, Handler&& handler) {
  Procedure(dispatcher, name).Do(std::forward<Handler>(handler));
}

// A reporter that hears nothing: for working out the start mode before the window exists.
class DeafReporter : public Reporter {
 public:
  std::int32_t ErrorSub(std::int32_t, const std::string&, const std::string&,
                        const std::string&, bool) override {
    return kGoOn;
  }
  [[noreturn]] void EndProgram() override { throw ProgramEnd{ProgramEnd::Reason::Dispatcher}; }
  void ReportFault(const std::string&) override {}
};

}  // namespace

MainWindow::MainWindow(ui::Form& form, Environment& env, Dispatcher& dispatcher)
    : form_(form),
      env_(env),
      dispatcher_(dispatcher),
      editor_(form, env, dispatcher, infoTexts_) {
  form_.SetEvents(this);
}

MainWindow::~MainWindow() { form_.SetEvents(nullptr); }

void MainWindow::Form_Load() {
  Procedure p(dispatcher_, "Form_Load");
  // Before anything is written: what a killed earlier run left beside its files goes. Quietly:
  // the clean-up is no step of the start-up, and the user can do nothing about a failure of it.
  Quietly([&] { env_.RemoveLeftoverTemporaryFiles(); });
  p.Do([&] { LoadToolTipTexts(form_, env_, infoTexts_); });
  p.Do([&] { q5mConfigurationIniPath_ = env_.GetQ5MConfigurationIniPath(); });
  const char* suffix = " - integriert";
  if (!p.If([&] { return env_.GetStartModeIntegrated(); })) suffix = " - standalone";
  p.Do([&] {
    form_.SetCaption(kTitle + env_.GetFileNameOnly(env_.ProgramDirectory()) + suffix);
  });
  p.Do([&] { env_.GetExistingMachines(q5mConfigurationIniPath_); });
  p.Do([&] { editor_.SetupUserInterFace(); });
  if (!env_.AnyMachineKnown()) p.Do([&] { TellNoMachine(); });
  if (!env_.SilentMode) {
    p.Do([&] { form_.Item(layout::kCommandOK).SetEnabled(true); });
    p.Do([&] { form_.Item(layout::kCommandCancel).SetEnabled(true); });
    return;
  }
  p.Do([&] { CommandOK_Click(); });
}

void MainWindow::Form_Activate() {
  Procedure p(dispatcher_, "Form_Activate");
  if (closing_) return;
  p.Do([&] { form_.Item(layout::kCommandOK).SetEnabled(true); });
}

void MainWindow::Form_Resize() {}

void MainWindow::Form_QueryUnload(bool& cancel, int) {
  Procedure p(dispatcher_, "Form_QueryUnload");
  // A failing question counts as "no": the window stays open.
  if (p.If([&] { return !dispatcher_.ConfirmCancel(); })) cancel = true;
}

void MainWindow::CommandOK_Click() {
  Procedure p(dispatcher_, "CommandOK_Click");
  if (env_.InfoMode) {
    p.Do([&] { editor_.ShowInfoText(form_.Item(layout::kCommandOK)); });
    return;
  }
  p.Do([&] { form_.Item(layout::kCommandOK).SetEnabled(false); });
  p.Do([&] { form_.Item(layout::kCommandCancel).SetEnabled(false); });
  p.Do([&] { CloseMe(); });
}

void MainWindow::CommandCancel_Click() {
  Procedure p(dispatcher_, "CommandCancel_Click");
  if (env_.InfoMode) {
    p.Do([&] { editor_.ShowInfoText(form_.Item(layout::kCommandCancel)); });
    return;
  }
  // A failing question ends the program as a confirmed one does.
  if (p.If([&] { return dispatcher_.ConfirmCancel(); })) {
    throw ProgramEnd{ProgramEnd::Reason::Normal};
  }
}

void MainWindow::CommandQuest_Click() {
  ui::Control& help = form_.Item(layout::kCommandQuest);
  ui::Control& tabs = form_.Item(layout::kTabStripMachine);
  if (env_.InfoMode) {
    env_.InfoMode = false;
    help.SetBackColor(ui::kButtonFaceColor);
    tabs.SetEnabled(true);
  } else {
    env_.InfoMode = true;
    help.SetBackColor(kInfoModeColor);
    tabs.SetEnabled(false);
  }
}

void MainWindow::TellNoMachine() {
  const std::string notice = env_.NoMachineNotice(q5mConfigurationIniPath_);
  if (env_.SilentMode) {
    dispatcher_.WriteServicePackLog(notice);
    return;
  }
  dispatcher_.dialogs().Show(
      MessageBox{notice, env_.ProgramBaseName(), Buttons::Ok, 1, Icon::Information});
}

void MainWindow::CloseMe() {
  closing_ = true;
  Procedure p(dispatcher_, "CloseMe");
  p.Do([&] { dispatcher_.dialogs().DoEvents(); });
  p.Do([&] { form_.SetMousePointer(ui::MousePointer::Hourglass); });
  p.Do([&] { PresetDatabase(env_, dispatcher_).WorkOnMDB(); });
  p.Do([&] { editor_.WriteInputs(); });
  p.Do([&] { form_.SetMousePointer(ui::MousePointer::Default); });
  throw ProgramEnd{ProgramEnd::Reason::Normal};
}

void MainWindow::Click(ui::Control& control) {
  const std::string& name = control.Name();
  if (name == layout::kCommandOK) {
    CommandOK_Click();
  } else if (name == layout::kCommandCancel) {
    CommandCancel_Click();
  } else if (name == layout::kCommandQuest) {
    Unguarded(dispatcher_, "CommandQuest_Click", [&] { CommandQuest_Click(); });
  } else if (name == layout::kCheckSeite34) {
    Unguarded(dispatcher_, "CheckSeite34_Click", [&] { editor_.CheckSeite34_Click(); });
  } else if (name == layout::kTabStripMachine) {
    editor_.TabStripMachine_Click();
  }
}

void MainWindow::MouseUp(ui::Control& control, ui::MouseButton button, int shift, float x,
                         float y) {
  if (control.Name() != layout::kCheckMa) return;
  Unguarded(dispatcher_, "CheckMa_MouseUp",
            [&] { editor_.CheckMa_MouseUp(control.Index(), button, shift, x, y); });
}

bool IsSilentStart(const ProcessFacts& facts) {
  Environment probe(facts);
  DeafReporter deaf;
  probe.Attach(deaf);
  bool silent = false;
  Quietly([&] {
    probe.GetStartModeIntegrated();
    silent = probe.SilentMode;
  });
  return silent;
}

int RunSilentStart(Environment& env, Dispatcher& dispatcher) {
  auto form = layout::CreateMainWindow();
  MainWindow window(*form, env, dispatcher);
  try {
    form->Load();
  } catch (const ProgramEnd& end) {
    return ExitStatus(end.reason, dispatcher);
  }
  // A silent start always ends on the OK road; reaching here means the load did not.
  return ExitStatus(ProgramEnd::Reason::Normal, dispatcher);
}

}  // namespace tq
