// tq_jetcheck: checks on a Windows machine that the program builds the preset database in Jet
// files. It creates a Jet template and an old target through the Access driver, lays out a
// scratch plant beside them, runs a silent start of the real program there, and checks the
// generated records and the values carried over from the old target, the way the program's own
// tests do on SQLite files. It prints every check and a verdict; exit status 0 when the Jet path
// works, 1 when a check failed, 2 when the check itself could not be set up.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tq/engine.hpp"

namespace {

namespace fs = std::filesystem;

const char* const kProgram = "Tarvelquindors_Config";
const char* const kFields =
    "([ID] LONG, [machine_type] TEXT(50), [type] SHORT, [part] SHORT, [var_name] TEXT(100), "
    "[category_id] LONG, [isBitArray] LONG, [offset_or_bitno] LONG, [text] TEXT(255), "
    "[page_name] TEXT(50), [abs_min] DOUBLE, [abs_max] DOUBLE, [min] DOUBLE, [max] DOUBLE, "
    "[pass] TEXT(20))";

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A Jet file with `script`'s statements run in it, one by one (Jet runs one per call).
void MakeJet(const fs::path& path, const std::vector<std::string>& script) {
  tq::engine::Engine::CreateJetDatabase(path.string());
  tq::engine::Engine engine;
  tq::engine::Database db = engine.OpenDatabase(path.string());
  for (const std::string& sql : script) db.Execute(sql);
}

std::string Row(int id, const std::string& machine, const std::string& varName, int offset,
                const std::string& absMin, const std::string& pass) {
  return "INSERT INTO {table} VALUES (" + std::to_string(id) + ", '" + machine + "', 1, 1, '" +
         varName + "', 3, 0, " + std::to_string(offset) + ", 'Text ###machine', " +
         "'Page ###machine', " + absMin + ", 100, 10, 90, '" + pass + "')";
}

std::string In(std::string sql, const std::string& table) {
  return sql.replace(sql.find("{table}"), 7, table);
}

struct Checks {
  int failed = 0;
  void Check(bool ok, const std::string& what, const std::string& found = {}) {
    std::printf("  %s  %s%s\n", ok ? "ok    " : "FAILED", what.c_str(),
                ok || found.empty() ? "" : (" (found: " + found + ")").c_str());
    if (!ok) ++failed;
  }
};

int Usage() {
  std::printf(
      "usage: tq_jetcheck [scratch-folder]\n"
      "Checks that %s.exe, standing beside this program, builds its preset database in Jet\n"
      "(.mdb) files on this machine. The scratch folder (default: a new folder in the temporary\n"
      "folder) receives a small plant; nothing else is touched.\n",
      kProgram);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && std::string(argv[1]).starts_with("-"))) return Usage();
  const fs::path self = fs::absolute(argv[0]);
  fs::path program = self.parent_path() / kProgram;
  if (!fs::exists(program)) program += ".exe";
  const fs::path root = argc == 2 ? fs::path(argv[1])
                                  : fs::temp_directory_path() /
                                        ("tq_jetcheck-" + std::to_string(std::random_device()()));
  std::printf("tq_jetcheck: the Jet path of %s\n  program: %s\n  plant:   %s\n", kProgram,
              program.string().c_str(), root.string().c_str());
  if (!fs::exists(program)) {
    std::printf("VERDICT: NOT CHECKED - %s is not beside tq_jetcheck.\n", program.string().c_str());
    return 2;
  }
  const fs::path comp = root / "Tarvelquindors";
  const fs::path source = comp / "Tarvelquindors_Source.mdb";
  const fs::path target = comp / "Tarvelquindors.mdb";
  try {
    if (fs::exists(root) && !fs::is_empty(root)) {
      std::printf("VERDICT: NOT CHECKED - the scratch folder is not empty.\n");
      return 2;
    }
    // The plant: two machines in a standalone start, VisiWin Studio names current.
    Write(root / "parameter" / "Program.ini",
          "[Project]\r\nNumberOfMachines=2\r\nVWStudio=true\r\n[Machine1]\r\nMachineName=M1\r\n"
          "[Machine2]\r\nMachineName=M2\r\n");
    Write(comp / "Tarvelquindors.cfg", "[Project]\r\nForMachine1=true\r\nForMachine2=true\r\n");
    fs::create_directories(root / "Cfg");
    const fs::path copy = root / "Cfg" / program.filename();
    fs::copy_file(program, copy);
    // The template: three records per machine, one named by the platform table.
    MakeJet(source,
            {"CREATE TABLE [Source_DEFS] ([System] TEXT(20), [Var_Name] TEXT(50), "
             "[Part] LONG)",
             "INSERT INTO [Source_DEFS] VALUES ('VisiWin32', 'V32_A', 1)",
             "INSERT INTO [Source_DEFS] VALUES ('VisiWinStudio', 'Studio_A', 1)",
             std::string("CREATE TABLE [Source_PRESET_DEFS] ") + kFields,
             In(Row(1, "###machine", "###Var_Name", 1, "0", "5"), "[Source_PRESET_DEFS]"),
             In(Row(2, "###machine", "Speed", 2, "0", "5"), "[Source_PRESET_DEFS]"),
             In(Row(3, "###machine", "\xC3\x84rger", 3, "0", "5"), "[Source_PRESET_DEFS]")});
    // The old target: values to carry over, one under the other platform's name.
    MakeJet(target, {std::string("CREATE TABLE [PRESET_DEFS] ") + kFields,
                     In(Row(1, "M1", "V32_A", 1, "7", "x"), "[PRESET_DEFS]"),
                     In(Row(2, "M1", "speed", 2, "11", "p"), "[PRESET_DEFS]"),
                     In(Row(3, "M2", "\xC3\xA4rger", 3, "-2.5", "\xC3\xBC"), "[PRESET_DEFS]")});
    std::printf("  made    a Jet template and an old target through the Access driver\n");
  } catch (const tq::Failure& f) {
    std::printf("VERDICT: NOT CHECKED - %s\n", f.description.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::printf("VERDICT: NOT CHECKED - %s\n", e.what());
    return 2;
  }

  // The program is a window program: "start /wait" waits for it and gives its exit status.
  const std::string command =
      "start \"\" /wait \"" + (root / "Cfg" / program.filename()).string() + "\" /EXTERNAL SILENT";
  std::printf("  running %s\n", command.c_str());
  const int status = std::system(command.c_str());

  Checks c;
  c.Check(status == 0, "the silent start ended normally without a reported failure",
          "exit status " + std::to_string(status));
  const std::string errors = Read(root / "R5Arodlog.txt");
  c.Check(errors.empty(), "the error log is empty", errors);
  std::map<std::string, std::vector<std::string>> records;  // machine|var_name → abs_min, pass
  try {
    tq::engine::Engine engine;
    tq::engine::Database db = engine.OpenDatabase(target.string());
    tq::engine::Recordset rs = db.OpenRecordset("PRESET_DEFS");
    c.Check(rs.RecordCount() == 6, "the target holds 3 records for each of the 2 machines",
            std::to_string(rs.RecordCount()) + " records");
    for (; !rs.Eof(); rs.MoveNext()) {
      records[rs.Get("machine_type").Text() + "|" + rs.Get("var_name").Text()] = {
          rs.Get("abs_min").Text(), rs.Get("pass").Text(), rs.Get("text").Text()};
    }
  } catch (const tq::Failure& f) {
    c.Check(false, "the target can be read", f.description);
  }
  const auto expect = [&](const std::string& key, const std::string& absMin,
                          const std::string& pass, const std::string& what) {
    auto it = records.find(key);
    const bool found = it != records.end();
    c.Check(found && it->second[0] == absMin && it->second[1] == pass, what,
            found ? "abs_min " + it->second[0] + ", pass " + it->second[1] : "no such record");
  };
  expect("M1|Speed", "11", "p", "M1 Speed carries abs_min 11 and pass p (letter case ignored)");
  expect("M2|\xC3\x84rger", "-2.5", "\xC3\xBC",
         "M2 \xC3\x84rger carries abs_min -2.5 and pass \xC3\xBC (Windows-1252 letters)");
  expect("M1|Studio_A", "7", "x", "M1 Studio_A carries the values of its VisiWin 32 name V32_A");
  expect("M2|Speed", "0", "5", "M2 Speed keeps the template's values (no old record)");
  auto text = records.find("M1|Speed");
  c.Check(text != records.end() && text->second[2] == "Text M1", "machine names are filled in",
          text == records.end() ? "" : text->second[2]);
  if (c.failed == 0) {
    std::printf("VERDICT: PASSED - the program builds its preset database in Jet files here.\n");
    return 0;
  }
  std::printf("VERDICT: FAILED - %d check(s) failed; the plant stays in %s.\n", c.failed,
              root.string().c_str());
  return 1;
}
