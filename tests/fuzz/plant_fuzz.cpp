// Fuzz target of the whole silent start: one input becomes a plant in a fresh folder (the
// settings, the component configuration, the program's own INI, sometimes the configuration
// tool's INI, a template database and sometimes an old target database), then the silent
// start runs in this process on the headless backend, the road `/EXTERNAL SILENT` takes.
// After each run the plant is judged; any breach stops the fuzzer with the input kept:
//   - neither log grew beyond kLogLimit;
//   - every database file the run changed passes PRAGMA integrity_check;
//   - the template's source tables are as they were;
//   - the target holds the old PRESET_DEFS or a copy of the new source, and never an empty
//     table in place of one with records after a build that reported a failure;
//   - every INI file the run changed is whole: it ends with a line end (or with its old last
//     line) and the entries the run writes read back; the configuration tool's INI is never
//     written;
//   - no temporary file or database journal is left in the plant.
// A run that does not end is caught by libFuzzer's -timeout.
//
// With TQ_FUZZ_PLANT_LAYERS=odbc or =keyless each input runs twice, on SQLite directly and then
// on SQLite through ODBC (keyless: addressed as Jet files are, no row keys, literals as
// parameters), and the two runs must leave the same target records, logs, Program.ini and exit
// status.
//
// The input (see PlantInput: bytes pick from the tables below, texts end at NUL), in order:
//   flags byte (kFlag*), machine count pick (kMachineCounts), then per declared machine (at
//   most kNamedMachines): name text, validity pick (kValidity), word count byte and that many
//   (key byte, kWords pick) pairs; ValidMachines text; DataBaseAdditionalFields text (flag);
//   line-end pick; raw text for Program.ini, the .cfg, the own INI and q5mconfiguration.ini;
//   template: schema byte (kSchema*), a column name text (kSchemaFuzzColumn), Source_DEFS
//   row count byte and rows (kSystems pick, var-name pick or text, kParts pick), template row
//   count byte and rows (see TemplateRow), repeat byte (kRepeat, kLimitRepeat); old target: kind
//   pick (OldKind), machine pick, count pick (kOldRepeat) and, by kind, a size byte or the file's
//   bytes.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fuzzsplit.hpp"
#include "plant_input.hpp"
#include "tq/dialogs.hpp"
#include "tq/encoding.hpp"
#include "tq/engine.hpp"
#include "tq/environment.hpp"
#include "tq/errors.hpp"
#include "tq/ini.hpp"
#include "tq/mainwindow.hpp"

#ifndef TQ_DEMO_OWN_INI
#error "TQ_DEMO_OWN_INI names the demo plant's own INI"
#endif

namespace {

namespace fs = std::filesystem;
namespace engine = tq::engine;
using tq::Value;
using tq::fuzz::Fail;
using tq::fuzz::PlantInput;

constexpr std::uintmax_t kLogLimit = 1024 * 1024;
// Machines that get a section, a validity entry and switch words of their own; a larger count
// is only declared.
constexpr int kNamedMachines = 6;

enum Flag : std::uint8_t {
  kFlagPages34 = 1,      // WithMoreTarvelquindors=true
  kFlagStudio = 2,       // VWStudio=true
  kFlagQ5m = 4,          // a q5mconfiguration.ini
  kFlagNoOwnIni = 8,     // no own INI: the start writes every text anew (slow, so rare)
  kFlagLogfile = 16,     // /LOGFILE on the command line
  kFlagOldTarget = 32,   // an old target database
  kFlagSourceWal = 64,   // the template in WAL mode
  kFlagAddFields = 128,  // DataBaseAdditionalFields in the .cfg
};

enum Schema : std::uint8_t {
  kSchemaPartAfterVarName = 1,
  kSchemaNoPageName = 2,
  kSchemaUnit = 4,  // the additional field of the demo plant
  kSchemaCategorie = 8,
  kSchemaTextId = 16,
  kSchemaTextOffset = 32,
  kSchemaFuzzColumn = 64,
  kSchemaNoSourceDefs = 128,
};

const char* const kMachineCounts[] = {"2", "1",     "0",     "3",     "5",     "4",
                                      "6", "32766", "32767", "32768", "40000", "-1",
                                      "",  "abc",   " 3 ",   "65537", "0x10",  "7"};
const char* const kValidity[] = {"true", "false", "TRUE", nullptr, "1", "yes", " true "};
const char* const kWordKeys[] = {"Switch", "Input", "Output"};
const char* const kWords[] = {"0",     "255", "256",    "65535",       "65536",      "32767",
                              "32768", "-1",  "-32768", "1e3",         "0x10",       "abc",
                              "",      "3.5", "2.5",    "99999999999", "4294967296", " 7 "};
const char* const kLineEnds[] = {"\r\n", "\n", "\r"};

const Value kParts[] = {Value::Long(1),
                        Value::Long(2),
                        Value::Long(0),
                        Value::Long(50),
                        Value::Long(51),
                        Value::Long(-1),
                        Value::Double(1.5),
                        Value::String("1"),
                        Value::String("2"),
                        Value::String("x"),
                        Value(),
                        Value::Double(2.0),
                        Value::Long(32768),
                        Value::Double(1e300),
                        Value::String(" 1 ")};
const Value kOffsets[] = {Value::Long(2),
                          Value::Long(0),
                          Value::Long(-1),
                          Value::Double(3.25),
                          Value::String("12"),
                          Value::String("abc"),
                          Value(),
                          Value::Long(65535),
                          Value::Double(1e20),
                          Value::String(""),
                          Value::String("1\"2")};
const Value kNumbers[] = {
    Value::Long(1),     Value::Long(0),     Value::Long(-1),      Value::Double(3.5), Value(),
    Value::String("t"), Value::Long(32768), Value::Double(1e308), Value::String("")};
const Value kSystems[] = {Value::String("VisiWin32"),
                          Value::String("VisiWinStudio"),
                          Value::String("visiwinstudio"),
                          Value::String("VISIWIN32 "),
                          Value::String("Other"),
                          Value(),
                          Value::Long(7)};
const Value kMachineTypes[] = {Value::String("###machine"),
                               Value::String("###MACHINE"),
                               Value::String("M1"),
                               Value::String(""),
                               Value(),
                               Value::Long(5),
                               Value::String("###machine\"")};
const Value kPasses[] = {Value::String("1111"), Value(), Value::Long(5), Value::String("")};
// The record counts a repeated last row brings the template to (0: as written). A run at the
// 16-bit limits takes seconds, so only a repeat byte of 0xF0 or more picks one of them (two
// machines generating 32,766 or 32,768 records from 16,383 or 16,384).
const int kRepeat[] = {0, 0, 0, 40, 1000};
const int kLimitRepeat[] = {16383, 16384, 32766, 32767, 32768, 40000};
// The old target's record count, likewise (0: as made from the template).
const int kOldRepeat[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32766, 32767, 32768};

enum class OldKind {
  kMatching,
  kOtherMachine,
  kDuplicates,
  kNoPageName,
  kCategorie,
  kWal,
  kTruncated,
  kForeign,
  kJet,
  kEmptyTable,
  kNoTable,
  kCount
};

struct Column {
  std::string name, type;
};

// Where everything of one plant stands.
struct PlantPaths {
  explicit PlantPaths(const std::string& r)
      : root(r),
        cfgDir(r + "/Cfg"),
        program(cfgDir + "/Tarvelquindors_Config"),
        ownIni(cfgDir + "/Tarvelquindors_Config.ini"),
        programIni(r + "/parameter/Program.ini"),
        q5mIni(r + "/parameter/q5mconfiguration.ini"),
        componentDir(r + "/Tarvelquindors"),
        cfg(componentDir + "/Tarvelquindors.cfg"),
        source(componentDir + "/Tarvelquindors_Source.mdb"),
        target(componentDir + "/Tarvelquindors.mdb"),
        errorLog(r + "/R5Arodlog.txt"),
        logFile(r + "/logs/Err.txt"),
        servicePackLog(r + "/TovanServicePack.log") {}
  std::string root, cfgDir, program, ownIni, programIni, q5mIni, componentDir, cfg, source, target,
      errorLog, logFile, servicePackLog;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::optional<std::string> ReadIfThere(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return ReadAll(path);
}

// One scratch folder per fuzzing process, in memory where there is one (each replacement of
// a file syncs it). Held by a pointer that is never freed, so the clean-up at exit can read it.
const std::string& Scratch() {
  static const std::string* const dir = [] {
    std::error_code ec;
    fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string t = (base / "tq-fuzz-plant-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    auto* held = new std::string(t);
    std::atexit([] {
      std::error_code e;
      fs::remove_all(Scratch(), e);
    });
    return held;
  }();
  return *dir;
}

// The demo plant's own INI cut to what a start reads: its language entry and the German
// texts, each shortened to one letter (an empty or "0" text would be written back). Every key
// is there, so a start adds nothing; reading the whole demo file for each of its five hundred
// keys would take most of each run.
const std::string& CompactOwnIni() {
  static const std::string bytes = [] {
    const std::string demo = ReadAll(TQ_DEMO_OWN_INI);
    std::string out, section;
    std::size_t pos = 0;
    while (pos < demo.size()) {
      std::size_t end = demo.find('\n', pos);
      if (end == std::string::npos) end = demo.size();
      std::string line = demo.substr(pos, end - pos);
      pos = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') section = line;
      if (section != "[Language]" && section != "[1031]") continue;
      const std::size_t eq = line.find('=');
      if (section == "[1031]" && eq != std::string::npos) {
        line = line.substr(0, eq + 1) + "t";
      }
      out += line + "\r\n";
    }
    return out;
  }();
  return bytes;
}

bool SameName(const std::string& a, const std::string& b) { return tq::SameText(a, b); }

// --- Building the plant ---------------------------------------------------------------------

struct Built {
  int declaredMachines = 0;  // what NumberOfMachines reads as, when it is a plain number
  std::vector<std::string> names;
  bool oldTarget = false;
};

std::string ProgramIniText(PlantInput& in, std::uint8_t flags, Built& b, std::string& cfgText,
                           const std::string& nl) {
  const std::string count = in.From(kMachineCounts);
  std::string ini = "[Project]" + nl + "NumberOfMachines=" + count + nl;
  ini += std::string("VWStudio=") + ((flags & kFlagStudio) ? "true" : "false") + nl;
  ini += std::string("WithMoreTarvelquindors=") + ((flags & kFlagPages34) ? "true" : "false") + nl;
  b.declaredMachines = std::atoi(count.c_str());
  cfgText = "[Project]" + nl;
  std::string words;
  for (int k = 1; k <= std::min(b.declaredMachines, kNamedMachines); ++k) {
    std::string name = in.Text(40);
    if (name.empty()) name = "M" + std::to_string(k);
    b.names.push_back(name);
    ini += "[Machine" + std::to_string(k) + "]" + nl + "MachineName=" + name + nl;
    if (const char* v = in.From(kValidity)) {
      cfgText += "ForMachine" + std::to_string(k) + "=" + v + nl;
    }
    words += "[Tarvelquindors" + std::to_string(k) + "]" + nl;
    const int n = in.Byte() % 8;
    for (int w = 0; w < n; ++w) {
      const std::uint8_t key = in.Byte();
      words += std::string(kWordKeys[key % 3]) + std::to_string(key / 3 % 8 + 1) + "=" +
               in.From(kWords) + nl;
    }
  }
  return ini + words;
}

// Adds the raw bytes of the input to a well-formed file: mostly after it, so that most runs
// get past the first checks, sometimes before it.
std::string WithRaw(const std::string& wellFormed, const std::string& raw) {
  if (!raw.empty() && raw.front() == '!') return raw.substr(1) + wellFormed;
  return wellFormed + raw;
}

void Insert(engine::Database& db, const std::string& table, const std::vector<Value>& row) {
  std::string sql = "INSERT INTO " + engine::QuoteIdentifier(table) + " VALUES (";
  for (std::size_t i = 0; i < row.size(); ++i) sql += i ? ",?" : "?";
  engine::Statement s = db.Prepare(sql + ")");
  for (std::size_t i = 0; i < row.size(); ++i) s.Bind(static_cast<int>(i + 1), row[i]);
  s.Run();
}

std::string CreateSql(const std::string& table, const std::vector<Column>& cols) {
  std::string sql = "CREATE TABLE " + engine::QuoteIdentifier(table) + " (";
  for (std::size_t i = 0; i < cols.size(); ++i) {
    sql += (i ? ", " : "") + engine::QuoteIdentifier(cols[i].name) + " " + cols[i].type;
  }
  return sql + ")";
}

// Brings `table` to `total` records by repeating its last record, with `numbered` columns
// taking the record's number (so the repeated identities differ).
void Repeat(engine::Database& db, const std::string& table, const std::vector<Column>& cols,
            const std::set<std::string>& numbered, int total) {
  std::string list;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    list += i ? ", " : "";
    list += numbered.count(cols[i].name) ? std::string("n.i")
                                         : "last." + engine::QuoteIdentifier(cols[i].name);
  }
  const std::string t = engine::QuoteIdentifier(table);
  db.Execute("WITH RECURSIVE n(i) AS (SELECT (SELECT count(*) + 1 FROM " + t +
             ") UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(total) +
             ") INSERT INTO " + t + " SELECT " + list + " FROM n, (SELECT * FROM " + t +
             " ORDER BY rowid DESC LIMIT 1) AS last");
}

std::vector<Column> TemplateColumns(std::uint8_t schema, const std::string& fuzzColumn) {
  std::vector<Column> cols = {
      {"ID", (schema & kSchemaTextId) ? "TEXT(10)" : "INTEGER"},
      {"machine_type", "TEXT(50)"},
      {"type", "INTEGER"},
      {"part", "INTEGER"},
      {"var_name", "TEXT(100)"},
      {(schema & kSchemaCategorie) ? "categorie" : "category_id", "INTEGER"},
      {"isBitArray", "INTEGER"},
      {"offset_or_bitno", (schema & kSchemaTextOffset) ? "TEXT(20)" : "INTEGER"},
      {"text", "TEXT(255)"},
      {"page_name", "TEXT(50)"},
      {"abs_min", "DOUBLE"},
      {"abs_max", "DOUBLE"},
      {"min", "DOUBLE"},
      {"max", "DOUBLE"},
      {"pass", "TEXT(20)"}};
  if (schema & kSchemaPartAfterVarName) std::swap(cols[3], cols[4]);
  if (schema & kSchemaNoPageName) cols.erase(cols.begin() + 9);
  if (schema & kSchemaUnit) cols.push_back({"unit", "TEXT(10)"});
  if (schema & kSchemaFuzzColumn) {
    bool clash = fuzzColumn.empty() || fuzzColumn.find('\0') != std::string::npos;
    for (const Column& c : cols) clash = clash || SameName(c.name, fuzzColumn);
    if (!clash) cols.push_back({fuzzColumn, "TEXT(20)"});
  }
  return cols;
}

// One template record: each field picks from its table (the first entry is the plain value)
// or, for the texts, takes a text of the input.
std::vector<Value> TemplateRow(PlantInput& in, const std::vector<Column>& cols, int id) {
  std::vector<Value> row;
  for (const Column& c : cols) {
    const std::string& n = c.name;
    if (n == "ID") {
      row.push_back(Value::Long(id));
    } else if (n == "machine_type") {
      row.push_back(in.From(kMachineTypes));
    } else if (n == "part") {
      row.push_back(in.From(kParts));
    } else if (n == "var_name") {
      const std::size_t pick = in.Pick(6);
      const std::string tail = std::to_string(id);
      const char* const shapes[] = {"###machine.###Var_Name.X", "###machine_###Var_Name_###machine",
                                    "plain", "###VAR_NAME"};
      row.push_back(pick < 4    ? Value::String(shapes[pick] + tail)
                    : pick == 4 ? Value::String(in.Text())
                                : Value());
    } else if (n == "offset_or_bitno") {
      row.push_back(in.From(kOffsets));
    } else if (n == "text" || n == "page_name") {
      row.push_back(in.Byte() % 4 == 3 ? Value::String(in.Text())
                                       : Value::String(n + " of ###machine " + std::to_string(id)));
    } else if (n == "pass") {
      row.push_back(in.From(kPasses));
    } else if (n == "unit") {
      row.push_back(Value::String("bar"));
    } else if (c.type == "TEXT(20)") {
      row.push_back(Value::String(in.Text(20)));
    } else {
      row.push_back(in.From(kNumbers));
    }
  }
  return row;
}

void BuildTemplate(PlantInput& in, const PlantPaths& p, std::uint8_t flags,
                   std::vector<Column>& cols) {
  const std::uint8_t schema = in.Byte();
  const std::string fuzzColumn = in.Text(20);
  cols = TemplateColumns(schema, fuzzColumn);
  engine::Engine e;
  engine::Database db = e.CreateDatabase(p.source);
  if (flags & kFlagSourceWal) db.Execute("PRAGMA journal_mode=WAL");
  db.Execute("BEGIN");
  if (!(schema & kSchemaNoSourceDefs)) {
    db.Execute("CREATE TABLE Source_DEFS (System TEXT(20), Var_Name TEXT(50), Part INTEGER)");
    const int n = in.Byte() % 8;
    for (int r = 0; r < n; ++r) {
      Value system = in.From(kSystems);
      const std::size_t pick = in.Pick(5);
      Value name =
          pick == 0
              ? Value::String(system.IsString() && system.AsString().size() > 10 ? "VS" : "V32")
          : pick == 1 ? Value::String(in.Text(60))
          : pick == 2 ? Value()
          : pick == 3 ? Value::String("###Var_Name")
                      : Value::String("a\"b");
      Insert(db, "Source_DEFS", {system, name, in.From(kParts)});
    }
  }
  db.Execute(CreateSql("Source_PRESET_DEFS", cols));
  // An input that has run out still gets a few records; 12 asks for an empty template.
  const int pick = in.Byte() % 13;
  const int rows = pick == 0 ? 3 : pick == 12 ? 0 : pick;
  for (int r = 1; r <= rows; ++r) Insert(db, "Source_PRESET_DEFS", TemplateRow(in, cols, r));
  const std::uint8_t repeat = in.Byte();
  const int total = repeat >= 0xF0 ? kLimitRepeat[(repeat - 0xF0) % 6] : kRepeat[repeat % 5];
  if (total > rows) {
    if (rows == 0) {
      PlantInput none(nullptr, 0);
      Insert(db, "Source_PRESET_DEFS", TemplateRow(none, cols, 1));
    }
    Repeat(db, "Source_PRESET_DEFS", cols, {"ID", "offset_or_bitno"}, total);
  }
  db.Execute("COMMIT");
}

// The old target's PRESET_DEFS, made from the template's records as an earlier build for
// `machine` would have made them, with old values of its own.
void BuildOldTarget(PlantInput& in, const PlantPaths& p, const std::vector<Column>& templ,
                    const Built& b) {
  const auto kind = static_cast<OldKind>(in.Pick(static_cast<std::size_t>(OldKind::kCount)));
  std::string machine = b.names.empty() ? "M1" : b.names[in.Pick(b.names.size())];
  const int total = in.From(kOldRepeat);
  if (kind == OldKind::kForeign) {
    WriteAll(p.target, in.Text(4096));
    return;
  }
  if (kind == OldKind::kJet) {
    WriteAll(p.target, std::string("\0\1\0\0Standard Jet DB\0", 20) + in.Text(200));
    return;
  }
  if (kind == OldKind::kOtherMachine) machine += "_old";
  std::vector<Column> cols = TemplateColumns(0, "");
  if (kind == OldKind::kNoPageName) cols.erase(cols.begin() + 9);
  if (kind == OldKind::kCategorie) cols[5].name = "Categorie";
  for (const Column& c : templ) {
    if (c.name == "unit") cols.push_back(c);
  }
  auto has = [&](const std::string& name) {
    for (const Column& c : templ) {
      if (SameName(c.name, name)) return true;
    }
    return false;
  };
  std::string list;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const std::string& n = cols[i].name;
    std::string expr;
    if (n == "abs_min" || n == "abs_max" || n == "min" || n == "max") {
      expr = "1000 + rowid";
    } else if (n == "pass") {
      expr = "'old'";
    } else if (SameName(n, "categorie")) {
      expr = has("category_id") ? "category_id" : "NULL";
    } else if (has(n)) {
      expr = "replace(replace(" + engine::QuoteIdentifier(n) + ", '###machine', :machine)," +
             " '###Var_Name', coalesce((SELECT Var_Name FROM s.Source_DEFS LIMIT 1), ''))";
      if (n == "ID" || n == "type" || n == "isBitArray" || n == "offset_or_bitno" || n == "part" ||
          n == "category_id") {
        expr = engine::QuoteIdentifier(n);
      }
    } else {
      expr = "NULL";
    }
    list += (i ? ", " : "") + expr;
  }
  engine::Engine e;
  engine::Database db = e.CreateDatabase(p.target);
  if (kind == OldKind::kWal) db.Execute("PRAGMA journal_mode=WAL");
  if (kind == OldKind::kNoTable) {
    db.Execute("CREATE TABLE OTHER (x INTEGER)");
    return;
  }
  db.Execute(CreateSql("PRESET_DEFS", cols));
  if (kind == OldKind::kEmptyTable) return;
  engine::Statement attach = db.Prepare("ATTACH DATABASE ? AS s");
  attach.Bind(1, Value::String(p.source));
  attach.Run();
  bool defs = false;
  {
    engine::Statement t =
        db.Prepare("SELECT count(*) FROM s.sqlite_master WHERE name = 'Source_DEFS'");
    defs = t.Step() && t.Column(0).AsInteger() > 0;
  }
  if (!defs) {
    const std::string from = "(SELECT Var_Name FROM s.Source_DEFS LIMIT 1)";
    for (std::size_t at = list.find(from); at != std::string::npos; at = list.find(from)) {
      list.replace(at, from.size(), "NULL");
    }
  }
  const int copies = kind == OldKind::kDuplicates ? 2 : 1;
  for (int c = 0; c < copies; ++c) {
    engine::Statement s = db.Prepare("INSERT INTO PRESET_DEFS SELECT " + list +
                                     " FROM s.Source_PRESET_DEFS WHERE rowid <= 64");
    s.Bind(1, Value::String(machine));
    s.Run();
  }
  db.Execute("DETACH DATABASE s");
  if (total > 0) {
    Repeat(db, "PRESET_DEFS", cols, {"ID", "offset_or_bitno"}, total);
  }
  if (kind == OldKind::kTruncated) {
    const std::uint8_t keep = in.Byte();
    db.Close();
    const auto size = fs::file_size(p.target);
    fs::resize_file(p.target, size * keep / 256);
  }
}

// --- Judging the plant ----------------------------------------------------------------------

// Every value of a table in a text that differs whenever a value or its kind does (SQLite's
// quote() keeps the kind); "" when the file or the table cannot be read.
std::string TableDigest(const std::string& path, const std::string& table) {
  try {
    engine::Engine e;
    engine::Database db = e.OpenDatabase(path);
    std::string out, row;
    engine::Statement schema = db.Prepare("SELECT sql FROM sqlite_master WHERE name = ?");
    schema.Bind(1, Value::String(table));
    if (!schema.Step()) return "";
    out = schema.Column(0).Text();
    engine::Statement info = db.Prepare("SELECT name FROM pragma_table_info(?)");
    info.Bind(1, Value::String(table));
    while (info.Step()) {
      row += (row.empty() ? "quote(" : " || ',' || quote(") +
             engine::QuoteIdentifier(info.Column(0).Text()) + ")";
    }
    if (row.empty()) return out;
    engine::Statement all =
        db.Prepare("SELECT group_concat(" + row + ", char(10)) FROM (SELECT * FROM " +
                   engine::QuoteIdentifier(table) + " ORDER BY rowid)");
    if (all.Step()) {
      const Value v = all.Column(0);
      out += v.IsEmpty() ? "" : v.Text();
    }
    return out;
  } catch (...) {
    return "";
  }
}

// The record count of PRESET_DEFS, or -1 when the file or the table cannot be read.
long PresetCount(const std::string& path) {
  try {
    engine::Engine e;
    engine::Database db = e.OpenDatabase(path);
    engine::Statement s = db.Prepare("SELECT count(*) FROM PRESET_DEFS");
    return s.Step() ? static_cast<long>(s.Column(0).AsInteger()) : -1;
  } catch (...) {
    return -1;
  }
}

bool IntegrityOk(const std::string& path, std::string& why) {
  try {
    engine::Engine e;
    engine::Database db = e.OpenDatabase(path);
    engine::Statement s = db.Prepare("PRAGMA integrity_check");
    why = s.Step() ? s.Column(0).Text() : "no answer";
    return why == "ok";
  } catch (const tq::Failure& f) {
    why = f.description;
    return false;
  }
}

// Every regular file of the plant with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().string()] = ReadAll(entry.path().string());
  }
  return files;
}

bool EndsWithLineEnd(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    return bytes.size() >= 4 && (bytes.substr(bytes.size() - 2) == std::string("\n\0", 2) ||
                                 bytes.substr(bytes.size() - 2) == std::string("\r\0", 2));
  }
  return !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
}

std::string LastLine(const std::string& bytes) {
  const std::size_t at = bytes.find_last_of("\r\n");
  return at == std::string::npos ? bytes : bytes.substr(at + 1);
}

void CheckIniWhole(const std::optional<std::string>& before,
                   const std::optional<std::string>& after, const char* what) {
  if (!after || before == after) return;
  if (!EndsWithLineEnd(*after) && !(before && LastLine(*before) == LastLine(*after))) {
    std::fprintf(stderr, "%s ends with '%s'\n", what, LastLine(*after).c_str());
    Fail("a written INI file does not end with a line end");
  }
}

bool Contains(const std::optional<std::string>& text, const std::string& what) {
  return text && text->find(what) != std::string::npos;
}

void Judge(const PlantPaths& p, const std::map<std::string, std::string>& before, long oldCount,
           const std::string& templateDigest, int status) {
  if (status < 0 || status > 2) Fail("the silent start gave an exit status outside 0 to 2");

  // Logs.
  for (const std::string& log : {p.errorLog, p.logFile, p.servicePackLog}) {
    std::error_code ec;
    if (fs::is_regular_file(log, ec) && fs::file_size(log, ec) > kLogLimit)
      Fail("a log grew beyond its bound in one run");
  }

  const auto after = Snapshot(p.root);
  auto was = [&](const std::string& path) -> std::optional<std::string> {
    auto it = before.find(path);
    return it == before.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  auto now = [&](const std::string& path) -> std::optional<std::string> {
    auto it = after.find(path);
    return it == after.end() ? std::nullopt : std::optional<std::string>(it->second);
  };

  // No temporary file, no journal left behind.
  static const std::regex temporary(R"(^\..*\.tq-[A-Za-z0-9]{6}$)");
  for (const auto& [path, bytes] : after) {
    const std::string name = fs::path(path).filename().string();
    if (std::regex_match(name, temporary)) Fail("a temporary file was left in the plant");
    const bool journal =
        name.ends_with("-journal") || name.ends_with("-wal") || name.ends_with("-shm");
    if (journal && !before.count(path)) Fail("a database journal was left beside a database");
  }

  // Databases the run wrote are whole.
  for (const auto& [path, bytes] : after) {
    if (!tq::SameText(fs::path(path).extension().string(), ".mdb")) continue;
    if (was(path) == bytes) continue;
    std::string why;
    if (!IntegrityOk(path, why)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
      Fail("a database file the run wrote fails the integrity check");
    }
  }

  // The template's source tables are as they were.
  if (TableDigest(p.source, "Source_DEFS") + TableDigest(p.source, "Source_PRESET_DEFS") !=
      templateDigest)
    Fail("the template's source tables changed");

  // The target: the old table, or the new one copied whole.
  const std::optional<std::string> oldTarget = was(p.target), newTarget = now(p.target);
  if (newTarget && newTarget != oldTarget) {
    const bool copied = newTarget == now(p.source);
    if (!copied) {
      if (!oldTarget) Fail("a target appeared that is no copy of the source");
      if (PresetCount(p.target) != oldCount)
        Fail("the target is neither the old table nor the new one");
    } else if (oldCount > 0 && PresetCount(p.target) == 0) {
      const std::optional<std::string> log = ReadIfThere(p.errorLog);
      const std::optional<std::string> named = ReadIfThere(p.logFile);
      for (const char* proc : {"/ CreateRecordSets (", "/ WorkOnMDB ("}) {
        if (Contains(log, proc) || Contains(named, proc))
          Fail("a failed build replaced the old presets with an empty table");
      }
    }
  }
  if (oldTarget && !newTarget) Fail("the target database disappeared");

  // INI files.
  CheckIniWhole(was(p.programIni), now(p.programIni), "Program.ini");
  CheckIniWhole(was(p.cfg), now(p.cfg), "the .cfg");
  CheckIniWhole(was(p.ownIni), now(p.ownIni), "the own INI");
  if (was(p.q5mIni) != now(p.q5mIni)) Fail("the configuration tool's INI was written");
  if (now(p.cfg) && now(p.cfg) != was(p.cfg)) {
    std::optional<std::string> stamp = tq::ini::FindValue(*now(p.cfg), "Info", "S_Prog");
    if (!stamp || !stamp->ends_with(" - Standalone"))
      Fail("the stamp of a written .cfg does not read back");
  }
  if (now(p.programIni) && now(p.programIni) != was(p.programIni)) {
    std::optional<std::string> pages =
        tq::ini::FindValue(*now(p.programIni), "Project", "WithMoreTarvelquindors");
    if (pages != "true" && pages != "false")
      Fail("the pages switch of a written Program.ini does not read back");
  }
}

// What one run covered, as a line appended to the file TQ_FUZZ_PLANT_STATS names (for the
// note on what a fuzzing run reached; not used while fuzzing).
void WriteStats(const PlantPaths& p, long oldCount, int status) {
  const char* file = std::getenv("TQ_FUZZ_PLANT_STATS");
  if (!file || !*file) return;
  auto query = [](const std::string& path, const std::string& sql) {
    try {
      engine::Engine e;
      engine::Database db = e.OpenDatabase(path);
      engine::Statement s = db.Prepare(sql);
      std::string out;
      while (s.Step()) {
        const Value v = s.Column(0);
        out += (out.empty() ? "" : ",") + (v.IsEmpty() ? std::string("NULL") : v.Text());
      }
      return out;
    } catch (...) {
      return std::string("-");
    }
  };
  const std::optional<std::string> ini = ReadIfThere(p.programIni);
  const std::string machines =
      ini ? tq::ini::FindValue(*ini, "Project", "NumberOfMachines").value_or("(none)")
          : "(no file)";
  std::ofstream out(file, std::ios::app);
  out << "machines=" << machines
      << " template=" << query(p.source, "SELECT count(*) FROM Source_PRESET_DEFS") << " types="
      << query(p.source, "SELECT DISTINCT type FROM pragma_table_info('Source_PRESET_DEFS')")
      << " kinds="
      << query(p.source,
               "SELECT DISTINCT typeof(part) || '/' || typeof(offset_or_bitno) || '/' "
               "|| typeof(var_name) FROM Source_PRESET_DEFS")
      << " old=" << oldCount << " status=" << status
      << " new=" << query(p.target, "SELECT count(*) FROM PRESET_DEFS")
      << " newMachines=" << query(p.target, "SELECT count(DISTINCT machine_type) FROM PRESET_DEFS")
      << "\n";
}

// Makes the plant of one input, runs the silent start on it and judges the plant.
int RunPlant(const std::uint8_t* data, std::size_t size, const PlantPaths& p) {
  PlantInput in(data, size);
  std::error_code ec;
  fs::remove_all(p.root, ec);
  fs::create_directories(p.cfgDir);
  fs::create_directories(p.componentDir);
  fs::create_directories(p.root + "/logs");

  const std::uint8_t flags = in.Byte();
  Built b;
  std::string cfgText;
  const std::string nlChoice = kLineEnds[0];
  std::string programIni = ProgramIniText(in, flags, b, cfgText, nlChoice);
  cfgText += "ValidMachines=" + in.Text(80) + nlChoice;
  if (flags & kFlagAddFields) cfgText += "DataBaseAdditionalFields=" + in.Text(80) + nlChoice;
  const std::string nl = in.From(kLineEnds);
  auto withLineEnds = [&](std::string text) {
    if (nl == nlChoice) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "\r\n") == 0) {
        out += nl;
        ++i;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  WriteAll(p.programIni, WithRaw(withLineEnds(programIni), in.Text(400)));
  WriteAll(p.cfg, WithRaw(withLineEnds(cfgText), in.Text(400)));
  const std::string ownRaw = in.Text(400);
  if (!(flags & kFlagNoOwnIni)) WriteAll(p.ownIni, CompactOwnIni() + ownRaw);
  const std::string q5mRaw = in.Text(400);
  if (flags & kFlagQ5m) {
    WriteAll(p.q5mIni, WithRaw("[Common]\r\nNameM1=M1\r\nNameM2=-\r\nSaveAndRestore=" + p.root +
                                   "/SaveAndRestore\r\n",
                               q5mRaw));
  }

  std::vector<Column> cols;
  BuildTemplate(in, p, flags, cols);
  if (flags & kFlagOldTarget) BuildOldTarget(in, p, cols, b);

  const auto before = Snapshot(p.root);
  const long oldCount = PresetCount(p.target);
  const std::string templateDigest =
      TableDigest(p.source, "Source_DEFS") + TableDigest(p.source, "Source_PRESET_DEFS");

  std::string commandLine = "/EXTERNAL SILENT";
  if (flags & kFlagLogfile) commandLine += " /LOGFILE " + p.logFile;
  tq::Environment env(tq::ProcessFacts{p.program, commandLine, "USER=fuzz", p.servicePackLog});
  tq::ScriptedDialogs dialogs;
  tq::Dispatcher dispatcher(env, dialogs);
  env.Attach(dispatcher);
  const int status = tq::RunSilentStart(env, dispatcher);

  Judge(p, before, oldCount, templateDigest, status);
  WriteStats(p, oldCount, status);
  return status;
}

// What a run leaves that the HMI, the line's tool or a user sees.
struct Outcome {
  int status = 0;
  std::vector<std::string> target;  // every record of the target, every field, in table order
  std::optional<std::string> errorLog, logFile, programIni;
  bool operator==(const Outcome&) const = default;
};

Outcome Observe(const PlantPaths& p, int status) {
  Outcome o;
  o.status = status;
  try {
    engine::Engine e;
    engine::Database db = e.OpenDatabase(p.target);
    engine::Statement s = db.Prepare("SELECT * FROM PRESET_DEFS ORDER BY rowid");
    while (s.Step()) {
      std::string row;
      for (int i = 0; i < s.ColumnCount(); ++i) {
        const Value v = s.Column(i);
        row += std::string(v.TypeName()) + ":" + (v.IsEmpty() ? "" : v.Text()) + "|";
      }
      o.target.push_back(std::move(row));
    }
  } catch (...) {
    o.target = {"(no table)"};
  }
  // A failure's detail names the native statement, which differs from layer to layer by design.
  auto withoutStatements = [](std::optional<std::string> log) {
    if (!log) return log;
    static const std::regex statement("; statement: [^\r\n]*");
    return std::optional<std::string>(std::regex_replace(*log, statement, "; statement: ..."));
  };
  o.errorLog = withoutStatements(ReadIfThere(p.errorLog));
  o.logFile = withoutStatements(ReadIfThere(p.logFile));
  o.programIni = ReadIfThere(p.programIni);
  return o;
}

// True when the target holds a text in a field SQLite gives REAL affinity: the SQLite ODBC driver
// reads such a field as a number whatever it holds, and a Jet file never holds one, so the runs
// cannot be compared.
bool TextInRealField(const PlantPaths& p) {
  try {
    engine::Engine e;
    engine::Database db = e.OpenDatabase(p.target);
    engine::Statement fields = db.Prepare(
        "SELECT name FROM pragma_table_info('PRESET_DEFS') WHERE typeof(CAST(0.5 AS "
        "type)) = 'real' AND type <> ''");
    while (fields.Step()) {
      engine::Statement texts =
          db.Prepare("SELECT count(*) FROM PRESET_DEFS WHERE typeof(" +
                     engine::QuoteIdentifier(fields.Column(0).Text()) + ") = 'text'");
      if (texts.Step() && texts.Column(0).AsInteger() > 0) return true;
    }
  } catch (...) {
  }
  return false;
}

enum class Layer { Direct, Odbc, Keyless };

void Use(Layer layer) {
  engine::Engine::SetSqliteThroughOdbc(layer != Layer::Direct);
  engine::Engine::SetSqliteRowKeys(layer != Layer::Keyless);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const PlantPaths p(Scratch() + "/plant");
  static const Layer compared = [] {
    const char* layers = std::getenv("TQ_FUZZ_PLANT_LAYERS");
    const std::string name = layers ? layers : "";
    return name == "keyless" ? Layer::Keyless : name == "odbc" ? Layer::Odbc : Layer::Direct;
  }();
  if (compared == Layer::Direct) {
    RunPlant(data, size, p);
    return 0;
  }
  Use(Layer::Direct);
  const Outcome direct = Observe(p, RunPlant(data, size, p));
  if (TextInRealField(p)) return 0;
  Use(compared);
  const int status = RunPlant(data, size, p);
  Use(Layer::Direct);
  const Outcome keyless = Observe(p, status);
  if (!(keyless == direct)) {
    std::fprintf(stderr, "status %d / %d, %zu / %zu records\n", direct.status, keyless.status,
                 direct.target.size(), keyless.target.size());
    for (std::size_t i = 0; i < std::min(direct.target.size(), keyless.target.size()); ++i) {
      if (direct.target[i] != keyless.target[i]) {
        std::fprintf(stderr, "record %zu:\n  %s\n  %s\n", i, direct.target[i].c_str(),
                     keyless.target[i].c_str());
        break;
      }
    }
    if (direct.errorLog != keyless.errorLog)
      std::fprintf(stderr, "error log:\n%s\n---\n%s\n", direct.errorLog.value_or("-").c_str(),
                   keyless.errorLog.value_or("-").c_str());
    Fail("the run through ODBC left other files than the run on SQLite directly");
  }
  return 0;
}
