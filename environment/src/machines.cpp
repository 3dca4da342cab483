// The machine set: machine names from the configuration tool or from program.ini, and the
// rule that decides which machines this component edits and generates.
#include "tq/count16.hpp"
#include "tq/encoding.hpp"
#include "tq/environment.hpp"

namespace tq {

Value Environment::GetExistingMachines(const std::string& iniFile) {
  // Nothing here fails: the readers report their own failures and give "", 0 or the path
  // found so far; a slot is made before it is filled.
  auto store = [&](std::int16_t k, std::string name) {
    if (!MachineNames) MachineNames.emplace(1);
    if (MachineNames->size() < static_cast<std::size_t>(k) + 1) MachineNames->resize(k + 1);
    (*MachineNames)[k] = std::move(name);
  };

  ProgramIniPath = GetProgramIniPath(1);
  if (IntegratedMode) {
    if (!iniFile.empty() && FileExists(iniFile)) {
      for (std::int16_t k = 1; k <= 5; ++k) {
        std::string name =
            LoadIniString("Common", "NameM" + std::to_string(k), iniFile, true, false);
        if (name == "-" || name.empty()) break;
        store(k, name);
      }
    }
  } else {
    const std::int16_t n =
        LoadIniInteger("Project", "NumberOfMachines", ProgramIniPath, false, false);
    for (std::int16_t k : Count16(1, n)) {
      store(k, LoadIniString("Machine" + std::to_string(k), "MachineName", ProgramIniPath, false,
                             false));
    }
  }
  return Value();
}

std::string Environment::MachineSourceFile(const std::string& q5mIniPath) const {
  if (IntegratedMode) {
    return q5mIniPath.empty() ? Locate(BaseDirectory(), {"parameter", "q5mconfiguration.ini"})
                              : q5mIniPath;
  }
  return ProgramIniPath.empty() ? ProgramIniPathForWriting() : ProgramIniPath;
}

std::string Environment::NoMachineNotice(const std::string& q5mIniPath) const {
  const std::string file = MachineSourceFile(q5mIniPath);
  return "No machine is known: '" + file + "' " +
         (FileExists(file) ? "names none" : "does not exist") +
         ". OK saves the settings and leaves the preset database as it is.";
}

std::string Environment::GetValidMachines() {
  return LoadIniString("Project", "ValidMachines", GetCFGPath(), true, false);
}

bool Environment::IsMachineValid(std::int16_t k, const std::string& validText) {
  if (GetStartModeIntegrated()) {
    std::string valid = Upper(validText);
    if (valid == "ALL") return true;
    // The platform finds nothing in an empty text, and the empty name in any other text.
    return !valid.empty() && valid.find(Upper(MachineName(k))) != std::string::npos;
  }
  return LoadIniBoolean("Project", "ForMachine" + std::to_string(k), GetCFGPath(), false, false);
}

std::int16_t Environment::MachineUpperBound() const {
  if (!MachineNames) throw SubscriptOutOfRange();
  return static_cast<std::int16_t>(MachineNames->size() - 1);
}

const std::string& Environment::MachineName(std::int16_t k) const {
  if (!MachineNames || k < 0 || static_cast<std::size_t>(k) >= MachineNames->size()) {
    throw SubscriptOutOfRange();
  }
  return (*MachineNames)[k];
}

}  // namespace tq
