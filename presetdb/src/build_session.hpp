// What one database build holds while it runs, and the build's steps in the order they run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "held_records.hpp"
#include "internal.hpp"
#include "rename_session.hpp"

namespace tq {

// Made by WorkOnMDB for one build and gone when it returns; the procedures the build calls get
// it. A session made outside a build (Writes::Immediate, no renaming connection) makes them work
// as on their own: nothing held, every write made at once.
class PresetDatabase::BuildSession {
 public:
  BuildSession(PresetDatabase& owner, Writes writes);
  ~BuildSession();
  BuildSession(const BuildSession&) = delete;
  BuildSession& operator=(const BuildSession&) = delete;

  // The build's steps (see WorkOnMDB). Each returns false when the build stops after it.
  void FindPaths();
  void ChoosePlatform();
  bool HasSource() const { return !source_.empty(); }
  void SaveSourceTimes();
  void RestoreMachineCopy();
  bool ReadPlatformNames();
  bool RecreatePresetTable();
  bool GenerateAndTakeOver();
  void ReplaceTarget();

  // Writes the generated records held so far, in the order generated, each as generation would
  // have written it, with the take-over's values; a failure reported as generation reports it.
  // `quietly`: while the program ends, without reports.
  void WriteGenerated(bool quietly);

  // Whether writes may wait in memory at all (Writes::Deferred).
  const bool deferWrites;
  // While generation and take-over write the new PRESET_DEFS: their one transaction.
  std::optional<presetdb::PendingTransaction> presets;
  // Open during a build: one connection to the target for all renames of that build.
  std::unique_ptr<RenameSession> renames;
  // Whether generation holds its records (it does while the build holds the source's write
  // lock), and the records it holds until WriteGenerated writes them.
  bool holding = false;
  std::optional<presetdb::HeldRecords> generated;
  // The records generation has completed, and whether it reported a failure: a generation
  // that failed before it made any record must not replace the HMI's presets with none.
  std::int32_t made = 0;
  bool generationFailed = false;
  // The target is the HMI's Jet database and could not be opened: a copy of the new presets
  // over it would lose its values and leave the HMI a file it cannot read.
  bool targetRefused = false;

 private:
  void RenameDefinitions();
  void Generate();
  void TakeOver();
  void KeepRenames(bool replaced);
  void RestoreSourceTimes();

  PresetDatabase& owner_;
  // The build's own procedure: it stores no name until the name pass has ended.
  Procedure proc_;
  // The renames' writes after generation report under the renaming procedure's name.
  Procedure renaming_;
  std::string source_, target_, machineCopy_;
  bool integrated_ = false;
  std::optional<engine::Database> db_;  // the source database, from the table rebuild on
  std::int32_t written_ = 0;            // held records written so far
};

}  // namespace tq
