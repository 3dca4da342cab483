// The program's one window: its start-up, the OK, Cancel, close and help buttons, and the OK
// road that builds the preset database, saves the settings and ends the program. It handles
// the form model's events; any backend (headless or Qt) drives it through the model.
//
// The program ends by throwing tq::ProgramEnd out of the event that ended it (the OK road, a
// confirmed Cancel, the dispatcher); a confirmed close box instead lets Form::UserClose
// return true. Nothing is written on either cancel road.
#pragma once

#include <string>

#include "tq/editor.hpp"
#include "tq/environment.hpp"
#include "tq/errors.hpp"
#include "tq/form.hpp"
#include "tq/texts.hpp"

namespace tq {

// Help button colours: green while info mode is on, the button face otherwise.
inline constexpr std::uint32_t kInfoModeColor = 0x00FF00;

class MainWindow : public ui::FormEvents {
 public:
  // Becomes the form's event handler. All references must outlive the window.
  MainWindow(ui::Form& form, Environment& env, Dispatcher& dispatcher);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The window's procedures; each reports its failures under its own name and goes on.
  // Start-up: texts, start mode and title, machines, editor; a silent start runs the OK road.
  void Form_Load();
  // Enables OK (not once the OK road has begun, so it cannot start twice).
  void Form_Activate();
  void Form_Resize();
  // Asks the cancel question; refuses the close unless it is confirmed.
  void Form_QueryUnload(bool& cancel, int unloadMode);
  void CommandOK_Click();
  void CommandCancel_Click();
  // Toggles info mode: help button green and tab strip disabled while it is on. No guard.
  void CommandQuest_Click();
  // Says once, in a box or in a silent start's log, that no machine is known and where the
  // machines come from.
  void TellNoMachine();
  // The OK road: pending events, busy pointer, database, settings, pointer back, end.
  [[noreturn]] void CloseMe();

  Editor& editor() { return editor_; }
  const InfoTexts& infoTexts() const { return infoTexts_; }
  const std::string& Q5MConfigurationIniPath() const { return q5mConfigurationIniPath_; }

  // Events of the form model.
  void Load() override { Form_Load(); }
  void Activate() override { Form_Activate(); }
  void Resize() override { Form_Resize(); }
  void QueryUnload(bool& cancel, int unloadMode) override { Form_QueryUnload(cancel, unloadMode); }
  void Click(ui::Control& control) override;
  void MouseUp(ui::Control& control, ui::MouseButton button, int shift, float x, float y) override;

 private:
  ui::Form& form_;
  Environment& env_;
  Dispatcher& dispatcher_;
  InfoTexts infoTexts_;
  Editor editor_;
  std::string q5mConfigurationIniPath_;
  bool closing_ = false;
};

// Whether the command line asks for a silent start, worked out without reporting anything
// (the start-up reads the mode again and reports then).
bool IsSilentStart(const ProcessFacts& facts);

// Runs a silent start on the headless backend: no window system is touched. Returns the exit
// status (0 normal, 1 normal after a reported failure, 2 ended by the dispatcher or a
// missing component configuration file).
int RunSilentStart(Environment& env, Dispatcher& dispatcher);

}  // namespace tq
