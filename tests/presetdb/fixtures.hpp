// Fixtures of the preset database tests: real SQLite files in a temporary plant, a template
// schema with the standard fields (part before var_name), and readable row dumps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testsupport.hpp"
#include "tq/engine.hpp"
#include "tq/presetdb.hpp"

namespace tq::test {

// Source_DEFS and Source_PRESET_DEFS with the fifteen standard fields.
extern const char* const kTemplateSchema;
// PRESET_DEFS of an old target database, the same fifteen fields.
extern const char* const kTargetSchema;

// A SQL string literal (quotes doubled), or NULL for "NULL".
std::string Sql(const std::string& text);
// INSERT statements for the template and for an old PRESET_DEFS; texts may be "NULL".
std::string TemplateRow(int id, int part, const std::string& varName, const std::string& offset,
                        const std::string& text = "Text ###machine",
                        const std::string& machineType = "###machine");
std::string TargetRow(int id, const std::string& machineType, const std::string& varName,
                      const std::string& offset, const std::string& absMin, const std::string& pass,
                      int part = 1);
std::string DefsRow(const std::string& system, const std::string& varName, const std::string& part);
// Source_DEFS rows naming one part-1 variable for each platform (V32_A and Studio_A).
std::string PlatformNameRows();

// Creates a new database file and runs the SQLite script in it.
void MakeDb(const std::string& path, const std::string& script);
// Runs a native SQLite query; each row's values joined by "|", NULL shown as "NULL".
std::vector<std::string> Rows(const std::string& path, const std::string& sql);

// How a test plant starts.
enum class Start { Standalone, Integrated, Silent };

// A plant with its program, configuration files and database paths, started as a user would.
struct DbPlant {
  explicit DbPlant(Start start = Start::Standalone,
                   std::vector<std::string> machines = {"M1", "M2"}, std::string cfgProject = "");
  // Standalone: Program.ini with the machines and VWStudio; the .cfg with ForMachineN=true
  // for every machine unless `cfgProject` says otherwise. Integrated: q5mconfiguration.ini
  // with NameM1.. and SaveAndRestore=<root>/copy; ValidMachines=ALL unless overridden.
  Start start;
  Plant plant;
  std::string source;       // <component>/<component>_Source.mdb
  std::string target;       // <component>/<component>.mdb
  std::string machineCopy;  // <root>/copy/<component>/<component>.mdb
  std::unique_ptr<PresetDatabase> db;

  // Writes the source database: the template schema, plus `rows` (SQL statements).
  void Template(const std::string& rows, const std::string& schema = kTemplateSchema);
  void OldTarget(const std::string& rows, const std::string& schema = kTargetSchema);
  void MachineCopy(const std::string& rows, const std::string& schema = kTargetSchema);
  // Runs the build; true when it ran to its end, false when it ended the program.
  // Runs WorkOnMDB with `writes`; false when it ended the program.
  bool Build(PresetDatabase::Writes writes = PresetDatabase::Writes::Deferred);
  std::vector<std::string> Result(
      const std::string& columns =
          "ID, machine_type, var_name, offset_or_bitno, abs_min, pass, part");
};

}  // namespace tq::test
