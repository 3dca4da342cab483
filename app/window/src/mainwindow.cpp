// The window's procedures, each reading as its numbered steps under its failure guard.
#include "tq/mainwindow.hpp"

#include "tq/layout.hpp"
#include "tq/presetdb.hpp"

namespace tq {

namespace {

constexpr const char* kTitle = "Erweiterte Konfiguration ";

// A reporter that hears nothing: for working out the start mode before the window exists.
class DeafReporter : public Reporter {
 public:
  std::int32_t ErrorSub(std::int32_t, const std::string&, const std::string&, const std::string&,
                        bool) override {
    return kGoOn;
  }
  [[noreturn]] void EndProgram() override { throw ProgramEnd{ProgramEnd::Reason::Dispatcher}; }
  void ReportFault(const std::string&) override {}
};

}  // namespace

MainWindow::MainWindow(ui::Form& form, Environment& env, Dispatcher& dispatcher)
    : form_(form), env_(env), dispatcher_(dispatcher), editor_(form, env, dispatcher, infoTexts_) {
  form_.SetEvents(this);
}

MainWindow::~MainWindow() { form_.SetEvents(nullptr); }

void MainWindow::Form_Load() {
  Procedure p(dispatcher_, "Form_Load");
  // Before anything is written: what a killed earlier run left beside its files goes. Quietly:
  // the clean-up is no step of the start-up, and the user can do nothing about a failure of it.
  Procedure::Quiet().Do([&] { env_.RemoveLeftoverTemporaryFiles(); });
  // The steps that call a procedure with its own guard, or only set a property of the fixed
  // layout, do not fail here.
  LoadToolTipTexts(form_, env_, infoTexts_);
  q5mConfigurationIniPath_ = env_.GetQ5MConfigurationIniPath();
  const char* suffix = env_.GetStartModeIntegrated() ? " - integriert" : " - standalone";
  form_.SetCaption(kTitle + env_.GetFileNameOnly(env_.ProgramDirectory()) + suffix);
  env_.GetExistingMachines(q5mConfigurationIniPath_);
  editor_.SetupUserInterFace();
  if (!env_.AnyMachineKnown()) p.Do([&] { TellNoMachine(); });
  if (!env_.SilentMode) {
    form_.Item(layout::kCommandOK).SetEnabled(true);
    form_.Item(layout::kCommandCancel).SetEnabled(true);
    return;
  }
  CommandOK_Click();
}

void MainWindow::Form_Activate() {
  if (closing_) return;
  form_.Item(layout::kCommandOK).SetEnabled(true);
}

void MainWindow::Form_Resize() {}

void MainWindow::Form_QueryUnload(bool& cancel, int) {
  Procedure p(dispatcher_, "Form_QueryUnload");
  // A failing question counts as "no": the window stays open.
  if (p.TrueOrFailed([&] { return !dispatcher_.ConfirmCancel(); })) cancel = true;
}

void MainWindow::CommandOK_Click() {
  if (env_.InfoMode) {
    editor_.ShowInfoText(form_.Item(layout::kCommandOK));
    return;
  }
  form_.Item(layout::kCommandOK).SetEnabled(false);
  form_.Item(layout::kCommandCancel).SetEnabled(false);
  CloseMe();
}

void MainWindow::CommandCancel_Click() {
  Procedure p(dispatcher_, "CommandCancel_Click");
  if (env_.InfoMode) {
    editor_.ShowInfoText(form_.Item(layout::kCommandCancel));
    return;
  }
  // A failing question ends the program as a confirmed one does.
  if (p.TrueOrFailed([&] { return dispatcher_.ConfirmCancel(); })) {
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
  dispatcher_.dialogs().DoEvents();
  form_.SetMousePointer(ui::MousePointer::Hourglass);
  // The build has steps outside its own guard; a failure there skips the rest of the build and
  // the settings are still written.
  p.Do([&] { PresetDatabase(env_, dispatcher_).WorkOnMDB(); });
  editor_.WriteInputs();
  form_.SetMousePointer(ui::MousePointer::Default);
  throw ProgramEnd{ProgramEnd::Reason::Normal};
}

void MainWindow::Click(ui::Control& control) {
  const std::string& name = control.Name();
  if (name == layout::kCommandOK) {
    CommandOK_Click();
  } else if (name == layout::kCommandCancel) {
    CommandCancel_Click();
  } else if (name == layout::kCommandQuest) {
    CommandQuest_Click();  // no guard: it only switches a flag and two properties
  } else if (name == layout::kCheckSeite34) {
    // The editor's click handlers have no guard of their own; a failure in one is reported
    // under its name and ends that click, instead of reaching the toolkit's event loop.
    Procedure(dispatcher_, "CheckSeite34_Click").Do([&] { editor_.CheckSeite34_Click(); });
  } else if (name == layout::kTabStripMachine) {
    editor_.TabStripMachine_Click();
  }
}

void MainWindow::MouseUp(ui::Control& control, ui::MouseButton button, int shift, float x,
                         float y) {
  if (control.Name() != layout::kCheckMa) return;
  Procedure(dispatcher_, "CheckMa_MouseUp").Do([&] {
    editor_.CheckMa_MouseUp(control.Index(), button, shift, x, y);
  });
}

bool IsSilentStart(const ProcessFacts& facts) {
  Environment probe(facts);
  DeafReporter deaf;
  probe.Attach(deaf);
  probe.GetStartModeIntegrated();
  return probe.SilentMode;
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
