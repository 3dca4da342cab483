// The preset editor inside the window: machine tabs and pages, the in-memory switch state,
// loading and saving the switch words, and what a click on a check box does.
//
// It works on the form model only (layout names of layout.hpp), so the headless and the Qt
// backend show the same editor. Module-level values it shares live in Environment
// (WithMorePages, InfoMode, MachineNames); the rest (CheckState, TabMachineMap,
// SettingsIniPath, InfoClickGuard) lives here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tq/environment.hpp"
#include "tq/errors.hpp"
#include "tq/form.hpp"
#include "tq/pagemodel.hpp"
#include "tq/texts.hpp"

namespace tq {

class Editor {
 public:
  static constexpr int kMaxMachines = 5;
  // Two tabs per machine when pages 3 and 4 are on.
  static constexpr int kMaxTabs = 2 * kMaxMachines;

  // All references must outlive the editor. `infoTexts` is read when an info text is shown.
  Editor(ui::Form& form, Environment& env, Dispatcher& dispatcher, const InfoTexts& infoTexts);

  // --- Tabs and pages ----------------------------------------------------------------------
  // Start-up of the editor: pages switch, tabs, every selected machine's 24 words, first page
  // on screen. Failures are reported as "SetupUserInterFace"; a failing step is skipped.
  // Machines beyond the fifth are reported once, by name, and get no tab.
  void SetupUserInterFace();
  // Rebuilds the tabs (one or two per selected machine) and selects the first one. No
  // failure guard: failures pass to the caller.
  void SetupMachineTabs();
  // Shows the selected tab's page pair, normalising its 32 slots. Does nothing in info mode
  // or while no tab exists. Failures are reported as "TabStripMachine_Click".
  void TabStripMachine_Click();
  // Normalises one switch slot of machine m, page pair g at switch position c, and shows it
  // when (m, g) is on screen. Subscript failure for m outside 1..5, g outside 0..1.
  void UpdateSwitchSlot(std::int16_t m, std::int16_t g, std::int16_t c);

  // --- Loading and saving ---------------------------------------------------------------------
  // Reads one word of section "Tarvelquindors" + m into CheckState from position s on. A key
  // containing "Switch" is an 8-bit word on every second position, others 16 bits. No guard.
  void ReadSwitchKey(std::int16_t m, std::int16_t g, const std::string& key, std::int16_t s);
  // Writes one word from CheckState; returns SaveIni's result (0: not written). No guard.
  std::int16_t WriteSwitchKey(std::int16_t m, std::int16_t g, const std::string& key,
                              std::int16_t s);
  // The OK road's save: the pages switch, every selected machine's 24 words, the edit stamp,
  // into the base directory's Program.ini (created when missing). A failed write is reported
  // once, naming the file. Failures are reported as "WriteInputs".
  void WriteInputs();

  // --- Clicks ---------------------------------------------------------------------------------
  // After a user's click on CheckMa(index): sets the slot from the clicked box. In info mode
  // undoes the toggle and shows the box's info text. A click while no tab exists is undone.
  // No guard.
  void CheckMa_MouseUp(std::int16_t index, ui::MouseButton button, int shift, float x, float y);
  // Pages 3 and 4 on or off (tabs rebuilt, values kept); in info mode undone with its info
  // text. No guard.
  void CheckSeite34_Click();
  // In info mode: one "Info:" box with the control's info text ("<CRLF>" in any case breaks
  // the line). Never reports a failure: a missing text shows an empty box.
  void ShowInfoText(const ui::Control& control);
  // In info mode: flips the box back (its nested click is absorbed by InfoClickGuard) and
  // shows its info text.
  void RevertClickShowInfo(ui::Control& box);

  // --- The editor's model ----------------------------------------------------------------------
  // CheckState(m, g, position): 0 or 1; subscript failure outside 1..5, 0..1, 0..200.
  std::int16_t CheckState(int m, int g, int position) const;
  void SetCheckState(int m, int g, int position, std::int16_t value);
  // The tab code of a tab (1-based); subscript failure outside 1..10.
  std::int16_t TabMachineMap(int tab) const;
  // Machine and page pair of the selected tab; kObjectNotSet failure while no tab exists.
  pages::MachinePage SelectedTab() const;
  // The machines edited: 1..this (at most five; 0 when no machine list exists).
  int EditedMachineCount() const;
  const std::string& SettingsIniPath() const { return settingsIniPath_; }
  bool InfoClickGuard() const { return infoClickGuard_; }

 private:
  std::int16_t& State(int m, int g, int position);
  ui::Control& Box(int index) const;
  bool AnyTab() const;
  std::string SettingsWritePath();
  // Runs `step(m, pagePair, key, first)` under `p` for the 24 keys of every selected machine,
  // in the order they are stored; a failing selection test counts as selected.
  template <class Step>
  void ForEachSelectedKey(Procedure& p, const std::string& valid, Step&& step);

  ui::Form& form_;
  Environment& env_;
  Dispatcher& dispatcher_;
  const InfoTexts& infoTexts_;
  std::array<std::array<std::array<std::int16_t, pages::kPositionCount>, pages::kPagePairs>,
             kMaxMachines>
      checkState_{};
  std::array<std::int16_t, kMaxTabs> tabMachineMap_{};
  std::string settingsIniPath_;
  bool infoClickGuard_ = false;
};

// The leading number of a text (optional sign, digits, fraction) rounded half to even; 0 for
// a text without one. Overflow failure beyond 32 bits.
std::int32_t LeadingNumber(const std::string& text);

}  // namespace tq
