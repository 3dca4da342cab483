// Times the whole preset database build on generated plants (template of R rows, parts 1 and
// 2, two additional fields, five valid machines, an old target of the same size with changed
// values and other-platform names) and, in the same run, the floor: a plain copy of the same
// number of records into a fresh table in one transaction.
//
// Each build runs in a child process of its own (this program started again), so its peak
// resident memory is the build's alone, without the rows the benchmark generates.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "bench_plant.hpp"
#include "tq/engine.hpp"
#include "tq/presetdb.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMachines = 5;
const char* const kMachineNames[kMachines] = {"Press1", "Press2", "Feeder", "Stacker", "Robot"};
const char* const kColumns =
    "ID INTEGER, machine_type TEXT(50), type INTEGER, part INTEGER, var_name TEXT(100), "
    "category_id INTEGER,"
    " isBitArray INTEGER, offset_or_bitno INTEGER, text TEXT(255), page_name TEXT(50), abs_min "
    "DOUBLE,"
    " abs_max DOUBLE, min DOUBLE, max DOUBLE, pass TEXT(20), unit TEXT(10), scale DOUBLE";
constexpr int kFields = 17;

using tq::bench::Write;

const char* const kWords[] = {"Pressure", "Temperature", "Speed", "Position",
                              "Torque",   "Flow",        "Level", "Force"};
const char* const kUnits[] = {"bar", "degC", "mm/s", "mm", "Nm", "l/min", "%", "kN"};

// The template row r: part 1 or 2, a realistic text and a var_name with both placeholders.
std::vector<tq::Value> TemplateValues(int r) {
  int w = r % 8;
  int part = r % 3 == 0 ? 2 : 1;
  return {tq::Value::Long(r),
          tq::Value::String("###machine"),
          tq::Value::Long(r % 4),
          tq::Value::Long(part),
          tq::Value::String("###machine.###Var_Name." + std::string(kWords[w]) + "_" +
                            std::to_string(r)),
          tq::Value::Long(r % 12),
          tq::Value::Long(r % 5 == 0 ? -1 : 0),
          tq::Value::Long(r),
          tq::Value::String(std::string(kWords[w]) + " setpoint " + std::to_string(r) +
                            " of ###machine"),
          tq::Value::String("Page " + std::to_string(r / 40 + 1) + " ###machine"),
          tq::Value::Double(0),
          tq::Value::Double(1000),
          tq::Value::Double(10),
          tq::Value::Double(900),
          tq::Value::String("1234"),
          tq::Value::String(kUnits[w]),
          tq::Value::Double(0.1 * (w + 1))};
}

void Insert(tq::engine::Database& db, const std::string& table,
            const std::vector<std::vector<tq::Value>>& rows) {
  std::string params;
  for (int i = 1; i <= kFields; ++i) params += (i > 1 ? ", ?" : "?") + std::to_string(i);
  tq::engine::Statement s = db.Prepare("INSERT INTO " + table + " VALUES (" + params + ")");
  for (const auto& row : rows) {
    for (int i = 0; i < kFields; ++i) s.BindView(i + 1, row[static_cast<std::size_t>(i)]);
    s.Step();
    s.Reset();
  }
}

// The old target: every generated record with changed values, half of them with the other
// platform's names (renamed before the take-over).
std::vector<std::vector<tq::Value>> OldRows(int r) {
  std::vector<std::vector<tq::Value>> old;
  int id = 1;
  for (int m = 0; m < kMachines; ++m) {
    for (int i = 1; i <= r; ++i) {
      std::vector<tq::Value> v = TemplateValues(i);
      bool part2 = v[3] == tq::Value::Long(2);
      std::string name =
          i % 2 ? (part2 ? "ProdStudio" : "CfgStudio") : (part2 ? "Prod32" : "Cfg32");
      std::string machine = kMachineNames[m];
      v[0] = tq::Value::Long(id++);
      v[1] = tq::Value::String(machine);
      v[4] =
          tq::Value::String(machine + "." + name + "." + kWords[i % 8] + "_" + std::to_string(i));
      v[10] = tq::Value::Double(-i);
      v[11] = tq::Value::Double(2000 + i);
      v[14] = tq::Value::String("pw" + std::to_string(i));
      old.push_back(std::move(v));
    }
  }
  return old;
}

// Writes the plant for R template rows under `root`.
void MakePlant(int r, const fs::path& root) {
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
    db.Execute(
        std::string("CREATE TABLE Source_DEFS (System TEXT(20), Var_Name TEXT(50), Part INTEGER);"
                    "CREATE TABLE Source_PRESET_DEFS (") +
        kColumns + ")");
    tq::engine::Transaction tx(db);
    db.Execute(
        "INSERT INTO Source_DEFS VALUES ('VisiWin32', 'Cfg32', 1), ('VisiWinStudio', 'CfgStudio', "
        "1),"
        " ('VisiWin32', 'Prod32', 2), ('VisiWinStudio', 'ProdStudio', 2)");
    Insert(db, "Source_PRESET_DEFS", templ);
    tx.Commit();
  }
  const std::vector<std::vector<tq::Value>> old = OldRows(r);
  {
    auto db = engine.CreateDatabase((comp / "Tarvelquindors.mdb").string());
    db.Execute(std::string("CREATE TABLE PRESET_DEFS (") + kColumns + ")");
    tq::engine::Transaction tx(db);
    Insert(db, "PRESET_DEFS", old);
    tx.Commit();
  }
}

// The build process: the whole build on the plant at `root`, as a silent start would run it
// (or everything but the build itself, for the process's own memory). Prints the build time
// and the number of failures reported.
void Build(const fs::path& root, bool build) {
  // TQ_BENCH_LAYER=odbc times the same build on the ODBC layer (through the SQLite ODBC driver).
  const char* layer = std::getenv("TQ_BENCH_LAYER");
  tq::engine::Engine::SetSqliteThroughOdbc(layer && std::string(layer) == "odbc");
  tq::bench::Program program(root);
  tq::Environment& env = program.env;
  env.GetStartModeIntegrated();
  env.GetExistingMachines(env.GetQ5MConfigurationIniPath());
  env.WithMorePages = true;
  tq::PresetDatabase presets(env, program.dispatcher);
  auto t0 = Clock::now();
  if (build) presets.WorkOnMDB();
  auto t1 = Clock::now();
  std::printf("%.3f %d\n", std::chrono::duration<double, std::milli>(t1 - t0).count(),
              program.dispatcher.failuresReported());
}

// The floor process: counts the records that received their old values, then times the floor,
// a plain copy of the same records into a fresh table in one transaction. Prints the floor
// time and the count.
void Floor(int r, const fs::path& root) {
  tq::engine::Engine engine;
  long long records = 0;
  {
    auto db = engine.OpenDatabase((root / "Tarvelquindors" / "Tarvelquindors.mdb").string());
    auto s = db.Prepare("SELECT count(*) FROM PRESET_DEFS WHERE abs_min < 0");
    s.Step();
    records = s.Column(0).AsInteger();
  }
  const std::vector<std::vector<tq::Value>> old = OldRows(r);
  auto t0 = Clock::now();
  {
    auto db = engine.CreateDatabase((root / "floor.mdb").string());
    db.Execute(std::string("CREATE TABLE PRESET_DEFS (") + kColumns + ")");
    tq::engine::Transaction tx(db);
    Insert(db, "PRESET_DEFS", old);
    tx.Commit();
  }
  auto t1 = Clock::now();
  std::printf("%.3f %lld\n", std::chrono::duration<double, std::milli>(t1 - t0).count(), records);
}

struct ChildRun {
  double first = 0;
  double second = 0;
  double peakRssMiB = 0;
};

// Runs this program again with `args` and reads the two numbers it prints and its peak
// resident memory. The benchmark process itself holds no generated rows, so the child's peak
// is its own work's (a child's peak counts what it shared with its parent before exec).
ChildRun RunChild(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ChildRun run;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lf %lf", &run.first, &run.second) != 2) {
    throw std::runtime_error("the " + args[1] + " process failed: " + text);
  }
  run.peakRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

}  // namespace

// Arguments: the template sizes to run (default 500 2000 6500). The benchmark starts itself
// again for each step: "--plant R ROOT", "--build ROOT", "--idle ROOT", "--floor R ROOT".
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--plant" && argc == 4) {
    MakePlant(std::atoi(argv[2]), argv[3]);
    std::printf("0 0\n");
    return 0;
  }
  if ((mode == "--build" || mode == "--idle") && argc == 3) {
    Build(argv[2], mode == "--build");
    return 0;
  }
  if (mode == "--floor" && argc == 4) {
    Floor(std::atoi(argv[2]), argv[3]);
    return 0;
  }
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {500, 2000, 6500};
  const fs::path base =
      fs::temp_directory_path() / ("tq-bench-" + std::to_string(std::random_device()()));
  std::printf("%8s %10s %18s %16s %7s %9s %14s\n", "rows", "records", "build ms", "floor ms",
              "ratio", "failures", "build RSS MiB");
  const std::string self = argv[0];
  double idleRss = 0;
  // The machine's other work makes single runs vary by a tenth or more: each size runs several
  // times, every run on a fresh plant, and the medians are compared.
  constexpr int kRuns = 7;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (int r : sizes) {
    const std::string root = (base / std::to_string(r)).string();
    std::vector<double> builds, floors;
    ChildRun build, floor;
    for (int run = 0; run < kRuns; ++run) {
      RunChild({self, "--plant", std::to_string(r), root});
      build = RunChild({self, "--build", root});
      floor = RunChild({self, "--floor", std::to_string(r), root});
      builds.push_back(build.first);
      floors.push_back(floor.first);
    }
    if (idleRss == 0) idleRss = RunChild({self, "--idle", root}).peakRssMiB;
    const double b = median(builds), f = median(floors);
    std::printf("%8d %10.0f %6.1f (%4.0f-%4.0f) %5.1f (%3.0f-%3.0f) %7.2f %9.0f %14.1f\n", r,
                floor.second, b, *std::min_element(builds.begin(), builds.end()),
                *std::max_element(builds.begin(), builds.end()), f,
                *std::min_element(floors.begin(), floors.end()),
                *std::max_element(floors.begin(), floors.end()), b / f, build.second,
                build.peakRssMiB);
  }
  std::printf("build ms, floor ms: median of %d runs (range); ratio: of the medians\n", kRuns);
  std::printf(
      "build RSS: peak resident memory of the process that ran the build (that process\n"
      "without the build: %.1f MiB)\n",
      idleRss);
  fs::remove_all(base);
  return 0;
}
