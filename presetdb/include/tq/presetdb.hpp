// The preset definitions database: the build that the OK road runs, the generation of
// records per machine, the take-over of old values and the two renaming passes.
//
// Every procedure follows the failure convention: a failing step is reported once through the
// error dispatcher under the procedure's name and skipped; steps that depend on what it would
// have produced are skipped with it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tq/engine.hpp"
#include "tq/environment.hpp"
#include "tq/errors.hpp"
#include "tq/files.hpp"

namespace tq {

namespace presetdb {
class HeldRecords;
class TakeoverCopy;
}  // namespace presetdb

class PresetDatabase {
 public:
  PresetDatabase(Environment& env, Dispatcher& dispatcher);
  ~PresetDatabase();
  PresetDatabase(const PresetDatabase&) = delete;
  PresetDatabase& operator=(const PresetDatabase&) = delete;

  // How a build writes: Deferred keeps writes in memory where that gives the same files (the
  // generated records until the take-over has completed them, the renames of the old records
  // until it is known whether the new database replaces the target); Immediate writes
  // everything as it is made.
  enum class Writes { Deferred, Immediate };

  // What one build holds while it runs (the open transaction, the held records, the renaming
  // connection); made by WorkOnMDB and handed to the procedures it calls.
  class BuildSession;

  // Rebuilds PRESET_DEFS in the source database, takes the old values over and copies the
  // source file over the target database. Returns at once when there is no source database;
  // ends the program (throws ProgramEnd) only when the dispatcher or a fatal stop says so.
  void WorkOnMDB(Writes writes = Writes::Deferred);

  // Fills the empty PRESET_DEFS of `db` with the selected template
  // records per valid machine.
  void CreateRecordSets(BuildSession& session, engine::Database& db);
  // Carries abs_min, abs_max, min, max and pass from the
  // take-over records into the matching records of PRESET_DEFS in `db`. Releases `takeover`
  // once it has read it. Without a session it runs as outside a build: nothing held, nothing
  // waiting.
  void TakeoverMachineCopyMDBData(BuildSession& session, engine::Database& db,
                                  std::optional<engine::Recordset>& takeover);
  void TakeoverMachineCopyMDBData(engine::Database& db, std::optional<engine::Recordset>& takeover);
  // "Var name in source replace": renames var_name values of the target database from the
  // other platform's form to the current one (`name32` is the VisiWin 32 form, `nameStudio` the
  // VisiWin Studio form). Without a session: one query on a connection of its own per call.
  void VarNameInQuelleErsetzen(BuildSession& session, const std::string& name32,
                               const std::string& nameStudio);
  void VarNameInQuelleErsetzen(const std::string& name32, const std::string& nameStudio);
  // Renames a legacy field "categorie" (any letter case) of the target's PRESET_DEFS to
  // category_id.
  void CategorieNachCategoryID();

  // The one engine object, created on first use.
  engine::Engine& DBEngine();

  // --- Module-level values ------------------------------------------------------------------
  static constexpr int kParts = 50;
  // "Platform" in the preset build is always the HMI's runtime whose variable names a template
  // holds, never the operating system the program runs on.
  // [platform][part]: platform 0 = VisiWin 32, 1 = VisiWin Studio; parts 1..50 (slot 0 unused).
  std::array<std::array<std::string, kParts + 1>, 2> TemplateVarNames{};
  std::int16_t PlatformIndex = 0;  // 1 = the VisiWin Studio names are current
  FileTimes SourceFileTimes;

 private:
  class RenameSession;
  // The take-over of a build that has read the old table into the copy buffer already
  // (`oldFieldCount`: that table's number of fields).
  void TakeoverMachineCopyMDBData(BuildSession& session, engine::Database& db,
                                  presetdb::TakeoverCopy&& copy, std::int32_t oldFieldCount);
  // Lets `held` keep the records generated from the template rows in `buffer` as recipes.
  void KeepRecipes(presetdb::HeldRecords& held, const std::vector<std::vector<Value>>& buffer);
  Environment& env_;
  Dispatcher& dispatcher_;
  std::optional<engine::Engine> engine_;
};

}  // namespace tq
