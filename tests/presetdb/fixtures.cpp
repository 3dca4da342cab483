/*
 * Builds the SQLite databases and plant configuration that the preset database tests run against.
 * Sql, TemplateRow, TargetRow and DefsRow turn values into INSERT statements. MakeDb runs a schema
 * plus such statements in a new file as one transaction, and Rows reads query results back as
 * "|"-joined text for comparison. DbPlant writes the ini and cfg files for its start mode before
 * handing the environment to a new PresetDatabase, so the machines are already read when Build
 * calls WorkOnMDB.
 */
#include "fixtures.hpp"

#include "tq/pathnames.hpp"

#include <filesystem>

namespace tq::test {

// Here part comes before var_name; a template table with part after var_name makes the build fail
// at the first var_name.
const char* const kTemplateSchema =
    "CREATE TABLE Source_DEFS (System TEXT(20), Var_Name TEXT(50), Part INTEGER);"
    "CREATE TABLE Source_PRESET_DEFS (ID INTEGER, machine_type TEXT(50), type INTEGER, part "
    "INTEGER,"
    " var_name TEXT(100), category_id INTEGER, isBitArray INTEGER, offset_or_bitno INTEGER,"
    " text TEXT(255), page_name TEXT(50), abs_min DOUBLE, abs_max DOUBLE, min DOUBLE, max DOUBLE,"
    " pass TEXT(20));";

const char* const kTargetSchema =
    "CREATE TABLE PRESET_DEFS (ID INTEGER, machine_type TEXT(50), type INTEGER, part INTEGER,"
    " var_name TEXT(100), category_id INTEGER, isBitArray INTEGER, offset_or_bitno INTEGER,"
    " text TEXT(255), page_name TEXT(50), abs_min DOUBLE, abs_max DOUBLE, min DOUBLE, max DOUBLE,"
    " pass TEXT(20));";

std::string Sql(const std::string& text) {
  // The exact text "NULL" is passed through unquoted so a field can be set to NULL, which means
  // that text itself can never be stored as a string; otherwise Sql("O'Brien") gives 'O''Brien'.
  if (text == "NULL") return text;
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string TemplateRow(int id, int part, const std::string& varName, const std::string& offset,
                        const std::string& text, const std::string& machineType) {
  // Values follow the column order of kTemplateSchema; the offset goes in as raw SQL, so callers
  // quote a text offset themselves, e.g. "'abc'".
  return "INSERT INTO Source_PRESET_DEFS VALUES (" + std::to_string(id) + ", " + Sql(machineType) +
         ", 1, " + std::to_string(part) + ", " + Sql(varName) + ", 3, 0, " + offset + ", " +
         Sql(text) + ", 'Page ###machine', 0, 100, 10, 90, '5');";
}

std::string TargetRow(int id, const std::string& machineType, const std::string& varName,
                      const std::string& offset, const std::string& absMin, const std::string& pass,
                      int part) {
  // The fixed values differ from TemplateRow's (abs_max 200 against 100, min 20 against 10, 'old
  // text', 'old page'), so a dump shows which fields a take-over copied; absMin is raw SQL like
  // the offset.
  return "INSERT INTO PRESET_DEFS VALUES (" + std::to_string(id) + ", " + Sql(machineType) +
         ", 1, " + std::to_string(part) + ", " + Sql(varName) + ", 3, 0, " + offset +
         ", 'old text', 'old page', " + absMin + ", 200, 20, 180, " + Sql(pass) + ");";
}

std::string DefsRow(const std::string& system, const std::string& varName,
                    const std::string& part) {
  return "INSERT INTO Source_DEFS VALUES (" + Sql(system) + ", " + Sql(varName) + ", " + part +
         ");";
}

std::string PlatformNameRows() {
  return DefsRow("VisiWin32", "V32_A", "1") + DefsRow("VisiWinStudio", "Studio_A", "1");
}

void MakeDb(const std::string& path, const std::string& script) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  engine::Engine e;
  engine::Database db = e.CreateDatabase(path);
  // The ";" before COMMIT keeps a script without a closing semicolon valid; an empty script leaves
  // a database file with no tables.
  if (!script.empty()) db.Execute("BEGIN;" + script + ";COMMIT;");
}

std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
  engine::Engine e;
  engine::Database db = e.OpenDatabase(path);
  engine::Statement s = db.Prepare(sql);
  std::vector<std::string> rows;
  while (s.Step()) {
    std::string line;
    for (int i = 0; i < s.ColumnCount(); ++i) {
      Value v = s.Column(i);
      if (i) line += "|";
      // A row ('M1', NULL, 5) becomes "M1|NULL|5", so a NULL value and the text "NULL" print
      // alike.
      line += v.IsEmpty() ? "NULL" : v.Text();
    }
    rows.push_back(line);
  }
  return rows;
}

namespace {

std::string CommandLine(Start s) {
  switch (s) {
    // Integrated and Silent starts pass /EXTERNAL with a mode word; Standalone gets an empty
    // command line.
    case Start::Integrated: return "/EXTERNAL R5AROD";
    case Start::Silent: return "/EXTERNAL SILENT";
    default: return "";
  }
}

}  // namespace

DbPlant::DbPlant(Start s, std::vector<std::string> machines, std::string cfgProject)
    : start(s), plant(CommandLine(s)) {
  // The platform's separator, as in the paths the program works out.
  const std::string sep(1, PathSeparator());
  source = plant.componentDir + sep + plant.component + "_Source.mdb";
  target = plant.componentDir + sep + plant.component + ".mdb";
  machineCopy = plant.root + sep + "copy" + sep + plant.component + sep + plant.component + ".mdb";
  std::string cfg = "[Project]\r\n";
  // Integrated lists the machines as NameM1, NameM2, ... in the q5m ini; the other modes write a
  // Program.ini section per machine and, by default, ForMachineN=true for each one in the cfg.
  if (s == Start::Integrated) {
    std::string q5m = "[Common]\r\nSaveAndRestore=" + plant.root + sep + "copy\r\n";
    for (std::size_t k = 0; k < machines.size(); ++k)
      q5m += "NameM" + std::to_string(k + 1) + "=" + machines[k] + "\r\n";
    WriteFile(plant.q5mIni, q5m);
    cfg += cfgProject.empty() ? "ValidMachines=ALL\r\n" : cfgProject;
  } else {
    std::string ini = "[Project]\r\nNumberOfMachines=" + std::to_string(machines.size()) + "\r\n";
    for (std::size_t k = 0; k < machines.size(); ++k) {
      ini += "[Machine" + std::to_string(k + 1) + "]\r\nMachineName=" + machines[k] + "\r\n";
    }
    WriteFile(plant.programIni, ini);
    if (cfgProject.empty()) {
      for (std::size_t k = 0; k < machines.size(); ++k)
        cfg += "ForMachine" + std::to_string(k + 1) + "=true\r\n";
    } else {
      cfg += cfgProject;
    }
  }
  // The cfg is written before the environment reads its start mode and machines, and the
  // PresetDatabase is made only after that reading.
  plant.WriteCfg(cfg);
  Environment& env = *plant.env;
  env.GetStartModeIntegrated();
  env.GetExistingMachines(env.GetQ5MConfigurationIniPath());
  db = std::make_unique<PresetDatabase>(env, *plant.dispatcher);
}

void DbPlant::Template(const std::string& rows, const std::string& schema) {
  MakeDb(source, schema + rows);
}
void DbPlant::OldTarget(const std::string& rows, const std::string& schema) {
  MakeDb(target, schema + rows);
}
void DbPlant::MachineCopy(const std::string& rows, const std::string& schema) {
  MakeDb(machineCopy, schema + rows);
}

// Only ProgramEnd is turned into false; any other exception leaves Build.
bool DbPlant::Build(PresetDatabase::Writes writes) {
  try {
    db->WorkOnMDB(writes);
    return true;
  } catch (const ProgramEnd&) {
    return false;
  }
}

std::vector<std::string> DbPlant::Result(const std::string& columns) {
  // Ordering by rowid gives the records in the order they were inserted.
  return Rows(target, "SELECT " + columns + " FROM PRESET_DEFS ORDER BY rowid");
}

}  // namespace tq::test
