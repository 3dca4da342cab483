// Times the whole preset database build on generated plants (template of R rows, parts 1 and
// 2, two additional fields, five valid machines, an old target of the same size with changed
// values and other-platform names) and, in the same run, the floor: a plain copy of the same
// number of records into a fresh table in one transaction.
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tq/engine.hpp"
#include "tq/presetdb.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMachines = 5;
const char* const kMachineNames[kMachines] = {"Press1", "Press2", "Feeder", "Stacker", "Robot"};
const char* const kColumns =
    "ID INTEGER, machine_type TEXT(50), type INTEGER, part INTEGER, var_name TEXT(100), category_id INTEGER,"
    " isBitArray INTEGER, offset_or_bitno INTEGER, text TEXT(255), page_name TEXT(50), abs_min DOUBLE,"
    " abs_max DOUBLE, min DOUBLE, max DOUBLE, pass TEXT(20), unit TEXT(10), scale DOUBLE";
constexpr int kFields = 17;

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

const char* const kWords[] = {"Pressure", "Temperature", "Speed", "Position", "Torque", "Flow", "Level", "Force"};
const char* const kUnits[] = {"bar", "degC", "mm/s", "mm", "Nm", "l/min", "%", "kN"};

// The template row r: part 1 or 2, a realistic text and a var_name with both placeholders.
std::vector<tq::Value> TemplateValues(int r) {
  int w = r % 8;
  int part = r % 3 == 0 ? 2 : 1;
  return {tq::Value::Long(r),
          tq::Value::String("###machine"),
          tq::Value::Long(r % 4),
          tq::Value::Long(part),
          tq::Value::String("###machine.###Var_Name." + std::string(kWords[w]) + "_" + std::to_string(r)),
          tq::Value::Long(r % 12),
          tq::Value::Long(r % 5 == 0 ? -1 : 0),
          tq::Value::Long(r),
          tq::Value::String(std::string(kWords[w]) + " setpoint " + std::to_string(r) + " of ###machine"),
          tq::Value::String("Page " + std::to_string(r / 40 + 1) + " ###machine"),
          tq::Value::Double(0),
          tq::Value::Double(1000),
          tq::Value::Double(10),
          tq::Value::Double(900),
          tq::Value::String("1234"),
          tq::Value::String(kUnits[w]),
          tq::Value::Double(0.1 * (w + 1))};
}

void Insert(tq::engine::Database& db, const std::string& table, const std::vector<std::vector<tq::Value>>& rows) {
  std::string params;
  for (int i = 1; i <= kFields; ++i) params += (i > 1 ? ", ?" : "?") + std::to_string(i);
  tq::engine::Statement s = db.Prepare("INSERT INTO " + table + " VALUES (" + params + ")");
  for (const auto& row : rows) {
    for (int i = 0; i < kFields; ++i) s.Bind(i + 1, row[static_cast<std::size_t>(i)]);
    s.Step();
    s.Reset();
  }
}

struct Result {
  int rows = 0;
  int records = 0;
  double buildMs = 0;
  double floorMs = 0;
  int failures = 0;
};

Result Run(int r, const fs::path& root) {
  fs::remove_all(root);
  const fs::path comp = root / "Tarvelquindors";
  std::string ini = "[Project]\r\nNumberOfMachines=5\r\nVWStudio=false\r\n";
  std::string cfg = "[Project]\r\nDataBaseAdditionalFields=unit,scale\r\n";
  for (int m = 1; m <= kMachines; ++m) {
    ini += "[Machine" + std::to_string(m) + "]\r\nMachineName=" + kMachineNames[m - 1] + "\r\n";
    cfg += "ForMachine" + std::to_string(m) + "=true\r\n";
  }
  Write(root / "parameter" / "Program.ini", ini);
  Write(comp / "Tarvelquindors.cfg", cfg);
  fs::create_directories(root / "Cfg");

  tq::engine::Engine engine;
  std::vector<std::vector<tq::Value>> templ;
  for (int i = 1; i <= r; ++i) templ.push_back(TemplateValues(i));
  {
    auto db = engine.CreateDatabase((comp / "Tarvelquindors_Source.mdb").string());
    db.Execute(std::string("CREATE TABLE Source_DEFS (System TEXT(20), Var_Name TEXT(50), Part INTEGER);"
                           "CREATE TABLE Source_PRESET_DEFS (") + kColumns + ")");
    tq::engine::Transaction tx(db);
    db.Execute("INSERT INTO Source_DEFS VALUES ('VisiWin32', 'Cfg32', 1), ('VisiWinStudio', 'CfgStudio', 1),"
               " ('VisiWin32', 'Prod32', 2), ('VisiWinStudio', 'ProdStudio', 2)");
    Insert(db, "Source_PRESET_DEFS", templ);
    tx.Commit();
  }
  // The old target: every generated record with changed values, half of them with the other
  // platform's names (renamed before the take-over).
  std::vector<std::vector<tq::Value>> old;
  int id = 1;
  for (int m = 0; m < kMachines; ++m) {
    for (int i = 1; i <= r; ++i) {
      std::vector<tq::Value> v = TemplateValues(i);
      bool part2 = v[3] == tq::Value::Long(2);
      std::string name = i % 2 ? (part2 ? "ProdStudio" : "CfgStudio") : (part2 ? "Prod32" : "Cfg32");
      std::string machine = kMachineNames[m];
      v[0] = tq::Value::Long(id++);
      v[1] = tq::Value::String(machine);
      v[4] = tq::Value::String(machine + "." + name + "." + kWords[i % 8] + "_" + std::to_string(i));
      v[10] = tq::Value::Double(-i);
      v[11] = tq::Value::Double(2000 + i);
      v[14] = tq::Value::String("pw" + std::to_string(i));
      old.push_back(std::move(v));
    }
  }
  {
    auto db = engine.CreateDatabase((comp / "Tarvelquindors.mdb").string());
    db.Execute(std::string("CREATE TABLE PRESET_DEFS (") + kColumns + ")");
    tq::engine::Transaction tx(db);
    Insert(db, "PRESET_DEFS", old);
    tx.Commit();
  }

  tq::ProcessFacts facts{(root / "Cfg" / "Tarvelquindors_Config").string(), "", "USER=bench",
                         (root / "TovanServicePack.log").string()};
  tq::Environment env(facts);
  tq::ScriptedDialogs dialogs;
  tq::Dispatcher dispatcher(env, dialogs);
  env.Attach(dispatcher);
  env.GetStartModeIntegrated();
  env.GetExistingMachines(env.GetQ5MConfigurationIniPath());
  env.WithMorePages = true;
  tq::PresetDatabase presets(env, dispatcher);

  Result res;
  res.rows = r;
  auto t0 = Clock::now();
  presets.WorkOnMDB();
  auto t1 = Clock::now();
  res.buildMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  res.failures = dispatcher.failuresReported();
  {
    auto db = engine.OpenDatabase((comp / "Tarvelquindors.mdb").string());
    auto s = db.Prepare("SELECT count(*) FROM PRESET_DEFS WHERE abs_min < 0");
    s.Step();
    res.records = static_cast<int>(s.Column(0).AsInteger());
  }

  // The floor: the same number of records copied into a fresh table in one transaction.
  auto t2 = Clock::now();
  {
    auto db = engine.CreateDatabase((root / "floor.mdb").string());
    db.Execute(std::string("CREATE TABLE PRESET_DEFS (") + kColumns + ")");
    tq::engine::Transaction tx(db);
    Insert(db, "PRESET_DEFS", old);
    tx.Commit();
  }
  auto t3 = Clock::now();
  res.floorMs = std::chrono::duration<double, std::milli>(t3 - t2).count();
  return res;
}

}  // namespace

// Arguments: the template sizes to run (default 500 2000 6500).
int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {500, 2000, 6500};
  const fs::path base = fs::temp_directory_path() / ("tq-bench-" + std::to_string(std::random_device()()));
  std::printf("%8s %10s %12s %10s %7s %9s\n", "rows", "records", "build ms", "floor ms", "ratio", "failures");
  for (int r : sizes) {
    Result res = Run(r, base / std::to_string(r));
    std::printf("%8d %10d %12.1f %10.1f %7.2f %9d\n", res.rows, res.records, res.buildMs, res.floorMs,
                res.buildMs / res.floorMs, res.failures);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak RSS after the largest case: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  fs::remove_all(base);
  return 0;
}
