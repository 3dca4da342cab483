// Preset databases for whole-window tests: a template and the HMI's previous database.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport.hpp"
#include "tq/engine.hpp"

namespace tq::test {

// A template database with one record per machine ("###machine" filled in by the build) and
// an old preset database whose single record stands for the HMI's presets.
inline void WritePresetDatabases(const Plant& plant) {
  const std::string table =
      " (ID INTEGER, machine_type TEXT(50), type INTEGER, part INTEGER, var_name TEXT(100),"
      " category_id INTEGER, isBitArray INTEGER, offset_or_bitno INTEGER, text TEXT(255),"
      " page_name TEXT(50), abs_min DOUBLE, abs_max DOUBLE, min DOUBLE, max DOUBLE, pass "
      "TEXT(20));";
  engine::Engine e;
  std::filesystem::create_directories(plant.componentDir);
  e.CreateDatabase(plant.componentDir + "/" + plant.component + "_Source.mdb")
      .Execute(
          "CREATE TABLE Source_DEFS (System TEXT(20), Var_Name TEXT(50), Part INTEGER);"
          "INSERT INTO Source_DEFS VALUES ('VisiWin32', 'V32', 1);"
          "CREATE TABLE Source_PRESET_DEFS" +
          table +
          "INSERT INTO Source_PRESET_DEFS VALUES (1, '###machine', 1, 1, '###machine_Speed', 3, 0,"
          " 1, 'Speed', 'Page', 0, 100, 10, 90, '5');");
  e.CreateDatabase(plant.componentDir + "/" + plant.component + ".mdb")
      .Execute("CREATE TABLE PRESET_DEFS" + table +
               "INSERT INTO PRESET_DEFS VALUES (1, 'Press', 1, 1, 'Press_Speed', 3, 0, 1, 'Speed',"
               " 'Page', 7, 77, 17, 70, 'hmi');");
}

// The machine_type of every record of the preset database, in table order.
inline std::vector<std::string> PresetMachines(const Plant& plant) {
  engine::Engine e;
  engine::Database db = e.OpenDatabase(plant.componentDir + "/" + plant.component + ".mdb");
  engine::Statement s = db.Prepare("SELECT machine_type FROM PRESET_DEFS ORDER BY rowid");
  std::vector<std::string> machines;
  while (s.Step()) machines.push_back(s.Column(0).Text());
  return machines;
}

}  // namespace tq::test
