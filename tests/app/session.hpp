// A window session on the headless backend over a plant in a temporary folder: the real
// layout, window, editor, texts and dispatcher, driven as a user would.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport.hpp"
#include "tq/headless.hpp"
#include "tq/layout.hpp"
#include "tq/mainwindow.hpp"

namespace tq::test {

struct Session {
  explicit Session(std::string commandLine = "") : plant(std::move(commandLine)) {}

  // Standalone plant: machines named in Program.ini, `selected` ones flagged ForMachine<k>.
  // `extraProgramIni` follows the machine sections; `projectEntries` go into [Project].
  void Machines(const std::vector<std::string>& names, const std::vector<int>& selected,
                const std::string& extraProgramIni = "", const std::string& extraCfg = "",
                const std::string& projectEntries = "") {
    std::string ini =
        "[Project]\r\nNumberOfMachines=" + std::to_string(names.size()) + "\r\n" + projectEntries;
    for (std::size_t k = 0; k < names.size(); ++k) {
      ini += "[Machine" + std::to_string(k + 1) + "]\r\nMachineName=" + names[k] + "\r\n";
    }
    WriteFile(plant.programIni, ini + extraProgramIni);
    std::string cfg = "[Project]\r\n";
    for (int k : selected) cfg += "ForMachine" + std::to_string(k) + "=TRUE\r\n";
    plant.WriteCfg(cfg + extraCfg);
  }

  // Loads the window; returns the end reason when the load ended the program.
  std::optional<ProgramEnd::Reason> Start() {
    window = std::make_unique<MainWindow>(*form, *plant.env, *plant.dispatcher);
    user = std::make_unique<ui::HeadlessWindow>(*form, plant.dialogs);
    return Run([&] { form->Load(); });
  }

  // Runs a user action; returns the end reason when it ended the program.
  static std::optional<ProgramEnd::Reason> Run(const std::function<void()>& action) {
    try {
      action();
    } catch (const ProgramEnd& end) {
      return end.reason;
    }
    return std::nullopt;
  }

  ui::Control& Box(int index) const {
    return form->Item(layout::kCheckMa, static_cast<std::int16_t>(index));
  }
  ui::Control& Item(const char* name) const { return form->Item(name); }
  ui::Control& Tabs() const { return form->Item(layout::kTabStripMachine); }
  Editor& editor() const { return window->editor(); }
  std::string ProgramIni() const { return ReadFile(plant.programIni); }
  std::vector<std::string> TabCaptions() const {
    std::vector<std::string> captions;
    for (std::int16_t t = 1; t <= Tabs().TabsCount(); ++t) captions.push_back(Tabs().TabCaption(t));
    return captions;
  }

  Plant plant;
  std::unique_ptr<ui::Form> form = layout::CreateMainWindow();
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<ui::HeadlessWindow> user;
};

// The value of section/key in INI text (first occurrence), or nullopt.
inline std::optional<std::string> IniValue(const std::string& text, const std::string& section,
                                           const std::string& key) {
  std::string current;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.front() == '[') {
      current = line.substr(1, line.find(']') - 1);
    } else if (current == section) {
      auto eq = line.find('=');
      if (eq != std::string::npos && line.substr(0, eq) == key) return line.substr(eq + 1);
    }
    pos = end + 1;
  }
  return std::nullopt;
}

// Every key of one section, in file order.
inline std::vector<std::string> IniKeys(const std::string& text, const std::string& section) {
  std::vector<std::string> keys;
  std::string current;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.front() == '[') {
      current = line.substr(1, line.find(']') - 1);
    } else if (current == section && line.find('=') != std::string::npos) {
      keys.push_back(line.substr(0, line.find('=')));
    }
    pos = end + 1;
  }
  return keys;
}

// Empty when both texts are the same bytes; otherwise the first line that differs, so a
// failure names the change instead of printing two whole files.
inline std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const auto lineAround = [at](const std::string& text) {
    const std::size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = begin == std::string::npos || at == 0 ? 0 : begin + 1;
    return text.substr(from, text.find_first_of("\r\n", at) - from);
  };
  return "byte " + std::to_string(at) + ": expected line '" + lineAround(expected) + "', got '" +
         lineAround(actual) + "'";
}

}  // namespace tq::test
