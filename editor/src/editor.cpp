// The editor's procedures. Each one reads as its numbered steps; the page model supplies
// every position, key and bit.
#include "tq/editor.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "tq/batched_ini_writes.hpp"
#include "tq/encoding.hpp"
#include "tq/layout.hpp"

namespace tq {

namespace {

constexpr const char* kMachineSection = "Tarvelquindors";
constexpr const char* kPagesKey = "WithMoreTarvelquindors";

std::string Section(int m) { return kMachineSection + std::to_string(m); }

bool IsSwitchKey(const std::string& key) { return key.find("Switch") != std::string::npos; }

}  // namespace

std::int32_t LeadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  bool any = i > digits;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    any = any || i > fraction;
  }
  if (!any) return 0;
  // strtod never throws: a number too small for a double reads as 0, too large as infinite.
  const double v = std::nearbyint(std::strtod(text.substr(start, i - start).c_str(), nullptr));
  if (v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    throw Overflow();
  }
  return static_cast<std::int32_t>(v);
}

Editor::Editor(ui::Form& form, Environment& env, Dispatcher& dispatcher, const InfoTexts& infoTexts)
    : form_(form), env_(env), dispatcher_(dispatcher), infoTexts_(infoTexts) {}

// --- The model -----------------------------------------------------------------------------

std::int16_t& Editor::State(int m, int g, int position) {
  if (m < 1 || m > kMaxMachines || g < 0 || g >= pages::kPagePairs || position < 0 ||
      position >= pages::kPositionCount) {
    throw SubscriptOutOfRange();
  }
  return checkState_[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(g)]
                    [static_cast<std::size_t>(position)];
}

std::int16_t Editor::CheckState(int m, int g, int position) const {
  return const_cast<Editor*>(this)->State(m, g, position);
}

void Editor::SetCheckState(int m, int g, int position, std::int16_t value) {
  State(m, g, position) = value;
}

std::int16_t Editor::TabMachineMap(int tab) const {
  if (tab < 1 || tab > kMaxTabs) throw SubscriptOutOfRange();
  return tabMachineMap_[static_cast<std::size_t>(tab - 1)];
}

pages::MachinePage Editor::SelectedTab() const {
  const std::int16_t tab = form_.Item(layout::kTabStripMachine).SelectedTab();
  return pages::FromTabCode(TabMachineMap(tab), env_.WithMorePages);
}

int Editor::EditedMachineCount() const {
  if (!env_.MachineNames) return 0;
  return std::min<int>(env_.MachineUpperBound(), kMaxMachines);
}

ui::Control& Editor::Box(int index) const {
  return form_.Item(layout::kCheckMa, static_cast<std::int16_t>(index));
}

bool Editor::AnyTab() const { return form_.Item(layout::kTabStripMachine).TabsCount() > 0; }

template <class Step>
void Editor::ForEachSelectedKey(Procedure& p, const std::string& valid, Step&& step) {
  const int machines = EditedMachineCount();
  for (int i = 1; i <= machines; ++i) {
    const auto m = static_cast<std::int16_t>(i);
    // m is a slot that exists: the rule does not fail.
    if (!env_.IsMachineValid(m, valid)) continue;
    for (const pages::SwitchKey& key : pages::SwitchKeys()) {
      p.Do([&] {
        step(m, static_cast<std::int16_t>(key.pagePair), pages::KeyName(key),
             static_cast<std::int16_t>(key.first));
      });
    }
  }
}

// --- Tabs and pages ----------------------------------------------------------------------------

void Editor::SetupUserInterFace() {
  Procedure p(dispatcher_, "SetupUserInterFace");
  settingsIniPath_ = env_.GetProgramIniPath(1);
  const std::string valid = env_.GetValidMachines();
  env_.WithMorePages = env_.LoadIniBoolean("Project", kPagesKey, settingsIniPath_, false, false);
  // A changed value raises the box's click, which rebuilds the tabs as step 5 does.
  p.Do([&] { form_.Item(layout::kCheckSeite34).SetValue(env_.WithMorePages ? 1 : 0); });
  p.Do([&] { SetupMachineTabs(); });

  // The state holds five machines; selected machines beyond them are named once. They get no
  // tab and their switch words are neither read nor written, but the preset build still
  // generates their records.
  std::string leftOut;
  if (env_.MachineNames) {
    for (int i = kMaxMachines + 1; i <= env_.MachineUpperBound(); ++i) {
      const auto m = static_cast<std::int16_t>(i);
      if (env_.IsMachineValid(m, valid))
        leftOut += (leftOut.empty() ? "" : ", ") + env_.MachineName(m);
    }
  }
  if (!leftOut.empty()) {
    p.Handle({failure_number::kSubscript, kRuntimeSource,
              "Only five machines can be edited; no tab for: " + leftOut +
                  (leftOut.find(',') == std::string::npos
                       ? " (its switch settings stay as they are; its presets are still built)"
                       : " (their switch settings stay as they are; their presets are still "
                         "built)")});
  }

  ForEachSelectedKey(p, valid,
                     [&](std::int16_t m, std::int16_t g, const std::string& key, std::int16_t s) {
                       ReadSwitchKey(m, g, key, s);
                     });
  TabStripMachine_Click();
}

void Editor::SetupMachineTabs() {
  const std::string valid = env_.GetValidMachines();
  ui::Control& strip = form_.Item(layout::kTabStripMachine);
  strip.TabsClear();
  const int machines = EditedMachineCount();
  for (int i = 1; i <= machines; ++i) {
    const auto m = static_cast<std::int16_t>(i);
    if (!env_.IsMachineValid(m, valid)) continue;
    const std::string& name = env_.MachineName(m);
    if (env_.WithMorePages) {
      tabMachineMap_.at(static_cast<std::size_t>(strip.TabsAdd(name + " 1/2") - 1)) =
          static_cast<std::int16_t>(pages::TabCode(i, 0, true));
      tabMachineMap_.at(static_cast<std::size_t>(strip.TabsAdd(name + " 3/4") - 1)) =
          static_cast<std::int16_t>(pages::TabCode(i, 1, true));
    } else {
      tabMachineMap_.at(static_cast<std::size_t>(strip.TabsAdd(name) - 1)) =
          static_cast<std::int16_t>(pages::TabCode(i, 0, false));
    }
  }
  // Without any selected machine there is no tab to select: the empty state.
  if (strip.TabsCount() > 0) strip.SelectTab(1);
}

void Editor::TabStripMachine_Click() {
  Procedure p(dispatcher_, "TabStripMachine_Click");
  if (env_.InfoMode) return;
  if (!AnyTab()) return;
  pages::MachinePage shown{0, 0};
  p.Do([&] { shown = SelectedTab(); });
  for (int b = 0; b < pages::kBlockCount; ++b) {
    for (int j = 0; j < pages::kSlotsPerBlock; ++j) {
      p.Do([&] {
        UpdateSwitchSlot(static_cast<std::int16_t>(shown.machine),
                         static_cast<std::int16_t>(shown.pagePair),
                         static_cast<std::int16_t>(pages::SlotPosition(b, j)));
      });
    }
  }
}

void Editor::UpdateSwitchSlot(std::int16_t m, std::int16_t g, std::int16_t c) {
  const pages::Slot slot = pages::SlotAt(c);
  std::int16_t& s = State(m, g, slot.sw);
  std::int16_t& i0 = State(m, g, slot.in0);
  std::int16_t& i1 = State(m, g, slot.in1);
  std::int16_t& o0 = State(m, g, slot.out0);
  std::int16_t& o1 = State(m, g, slot.out1);
  // 1. Normalise: switch mode when no channel bit is set, otherwise channel mode with each
  //    channel's input set unless its output is.
  if (i0 == 0 && i1 == 0 && o0 == 0 && o1 == 0) {
    s = 1;
  } else {
    s = 0;
    i0 = o0 == 1 ? 0 : 1;
    i1 = o1 == 1 ? 0 : 1;
  }
  // 2. Show it when this machine and page pair are on screen.
  if (!AnyTab() || !(SelectedTab() == pages::MachinePage{m, g})) return;
  Box(slot.sw).SetValue(s);
  Box(slot.in0).SetValue(i0);
  Box(slot.in1).SetValue(i1);
  Box(slot.out0).SetValue(o0);
  Box(slot.out1).SetValue(o1);
}

// --- Loading and saving ------------------------------------------------------------------------

void Editor::ReadSwitchKey(std::int16_t m, std::int16_t g, const std::string& key, std::int16_t s) {
  const std::string text = env_.LoadIniString(Section(m), key, settingsIniPath_, false, false);
  const std::int32_t v = text.empty() ? 0 : LeadingNumber(text);
  const bool switchWord = IsSwitchKey(key);
  for (int j = 0; j < pages::BitCount(switchWord); ++j) {
    State(m, g, pages::BitPosition(switchWord, s, j)) =
        static_cast<std::int16_t>((static_cast<std::uint32_t>(v) >> j) & 1U);
  }
}

std::int16_t Editor::WriteSwitchKey(std::int16_t m, std::int16_t g, const std::string& key,
                                    std::int16_t s) {
  std::int32_t v = 0;
  const bool switchWord = IsSwitchKey(key);
  for (int j = 0; j < pages::BitCount(switchWord); ++j) {
    if (State(m, g, pages::BitPosition(switchWord, s, j)) == 1) v += std::int32_t{1} << j;
  }
  return env_.SaveIni(Value::Long(v), Section(m), key, settingsIniPath_);
}

std::string Editor::SettingsWritePath() {
  std::string path = env_.GetProgramIniPath(2);
  if (!path.empty()) return path;
  // Not there yet: the base directory's Program.ini is created, so the settings are kept.
  return env_.ProgramIniPathForWriting();
}

void Editor::WriteInputs() {
  Procedure p(dispatcher_, "WriteInputs");
  bool failedWriteReported = false;
  // A write the file system refuses is reported once per save, naming the file.
  auto check = [&](std::int16_t written) {
    if (written != 0 || failedWriteReported) return;
    failedWriteReported = true;
    p.Handle({failure_number::kPathFileAccess, kRuntimeSource,
              "The settings could not be written to " + settingsIniPath_});
  };

  const std::string valid = env_.GetValidMachines();
  // Finding the folder can fail; the path found so far is kept then.
  settingsIniPath_ = p.ValueOr([&] { return SettingsWritePath(); }, settingsIniPath_);
  {
    // Up to 121 entries of one file: read once, replaced once, before the stamp is written.
    BatchedIniWrites batch(env_, settingsIniPath_);
    check(env_.SaveIni(Value::Boolean(env_.WithMorePages), "Project", kPagesKey, settingsIniPath_));
    ForEachSelectedKey(p, valid,
                       [&](std::int16_t m, std::int16_t g, const std::string& key, std::int16_t s) {
                         check(WriteSwitchKey(m, g, key, s));
                       });
    check(batch.Commit() ? 1 : 0);
  }
  env_.WriteEditInfo();
}

// --- Clicks --------------------------------------------------------------------------------

void Editor::CheckMa_MouseUp(std::int16_t index, ui::MouseButton button, int, float, float) {
  ui::Control& box = Box(index);
  // Only a left click has toggled the box; undoing a toggle that never happened would flip it.
  const auto undoToggle = [&] {
    if (button == ui::MouseButton::Left) box.SetValue(box.Value() == 0 ? 1 : 0);
  };
  if (env_.InfoMode) {
    undoToggle();
    ShowInfoText(box);
    return;
  }
  if (!AnyTab()) {
    undoToggle();
    return;
  }
  // 1.-3. Set the clicked box in the model and clear what contradicts it.
  const pages::MachinePage shown = SelectedTab();
  const int m = shown.machine;
  const int g = shown.pagePair;
  const int c = pages::SlotPositionOf(index);
  switch (pages::ColumnOf(index)) {
    case pages::Column::Switch: {
      const pages::Slot slot = pages::SlotAt(c);
      State(m, g, slot.sw) = 1;
      State(m, g, slot.in0) = 0;
      State(m, g, slot.in1) = 0;
      State(m, g, slot.out0) = 0;
      State(m, g, slot.out1) = 0;
      break;
    }
    case pages::Column::Input:
      State(m, g, index) = 1;
      State(m, g, index + 16) = 0;
      State(m, g, c) = 0;
      break;
    case pages::Column::Output:
      State(m, g, index) = 1;
      State(m, g, index - 16) = 0;
      State(m, g, c) = 0;
      break;
  }
  // 4. Normalise the slot and show it.
  UpdateSwitchSlot(static_cast<std::int16_t>(m), static_cast<std::int16_t>(g),
                   static_cast<std::int16_t>(c));
}

void Editor::CheckSeite34_Click() {
  ui::Control& box = form_.Item(layout::kCheckSeite34);
  if (env_.InfoMode) {
    RevertClickShowInfo(box);
    return;
  }
  env_.WithMorePages = box.Value() == 1;
  SetupMachineTabs();
}

void Editor::RevertClickShowInfo(ui::Control& box) {
  if (!env_.InfoMode) return;
  if (infoClickGuard_) {
    infoClickGuard_ = false;
    return;
  }
  infoClickGuard_ = true;
  // Raises the box's click at once; that nested call ends at the guard above.
  box.SetValue(box.Value() == 0 ? 1 : 0);
  ShowInfoText(box);
}

void Editor::ShowInfoText(const ui::Control& control) {
  if (!env_.InfoMode) return;
  // Only looking the text up fails (a help id outside 1 to 100, a control without one): the
  // box then shows no text. The dispatcher never hears of it.
  std::string text =
      Procedure::Quiet().ValueOr([&] { return infoTexts_.At(control.WhatsThisHelpID()); }, "");
  std::string message;
  constexpr std::string_view kMarker = "<CRLF>";
  for (std::size_t p; (p = FindText(text, kMarker)) != std::string::npos;) {
    message += text.substr(0, p) + kCrLf;
    text.erase(0, p + kMarker.size());
  }
  message += text;
  dispatcher_.dialogs().Show(MessageBox{message, "Info:", Buttons::Ok, 1, Icon::Information});
}

}  // namespace tq
