// The database build that the OK road runs: platform names from Source_DEFS, PRESET_DEFS
// re-created from the template, generation, take-over, and the copy over the target.
#include "build_session.hpp"
#include "takeover_copy.hpp"

namespace tq {

using presetdb::Need;

PresetDatabase::PresetDatabase(Environment& env, Dispatcher& dispatcher)
    : env_(env), dispatcher_(dispatcher) {}

PresetDatabase::~PresetDatabase() = default;

engine::Engine& PresetDatabase::DBEngine() {
  if (!engine_) engine_.emplace();
  return *engine_;
}

namespace {

void StoreVarName(PresetDatabase& db, int platform, const Value& part, const Value& varName) {
  std::int64_t p = part.AsInteger();  // the empty value is 0
  if (p < 1 || p > PresetDatabase::kParts) throw SubscriptOutOfRange();
  if (varName.IsEmpty())
    throw Failure{failure_number::kInvalidUseOfNull, kRuntimeSource, "Invalid use of Null"};
  db.TemplateVarNames[static_cast<std::size_t>(platform)][static_cast<std::size_t>(p)] =
      varName.Text();
}

// Replaces the database at `target` by a byte copy of `from`. A journal beside the old file
// would be taken for the new file's own by its next reader, which would apply the old pages to
// it: the old database is settled first, and RemoveJournals removes what another program kept
// open after a replacement. The HMI reads the copy: it is flushed, file and folder, before the
// call returns.
void ReplaceDatabaseFile(engine::Engine& engine, const std::string& from,
                         const std::string& target) {
  engine.SettleJournal(target);
  ReplaceFileAtomically(from, target, Durability::kFlushed);
}

}  // namespace

void PresetDatabase::WorkOnMDB(Writes writes) {
  // Without a machine there is nothing to generate, and a database without presets must not
  // replace the one the HMI has: the target stays as it is.
  if (!env_.AnyMachineKnown()) return;
  BuildSession build(*this, writes);
  build.FindPaths();
  build.ChoosePlatform();
  if (!build.HasSource()) return;
  build.SaveSourceTimes();
  build.RestoreMachineCopy();
  if (!build.ReadPlatformNames()) return;
  if (!build.RecreatePresetTable()) return;
  if (!build.GenerateAndTakeOver()) return;
  build.ReplaceTarget();
}

PresetDatabase::BuildSession::BuildSession(PresetDatabase& owner, Writes writes)
    : deferWrites(writes == Writes::Deferred),
      owner_(owner),
      proc_(owner.dispatcher_, ""),
      renaming_(owner.dispatcher_, "VarNameInQuelleErsetzen") {}

PresetDatabase::BuildSession::~BuildSession() = default;

// The source, the target, and the machine copy an integrated start restores the target from.
void PresetDatabase::BuildSession::FindPaths() {
  Environment& env = owner_.env_;
  std::string q5m;
  // Each path procedure reports its own failures and gives the empty path then.
  source_ = env.GetPathSourceOCXMDB();
  target_ = env.GetPathOCXMDB();
  q5m = env.GetQ5MConfigurationIniPath();
  machineCopy_ = env.GetPathMachineCopyMDB(q5m);
  integrated_ = env.IntegratedMode;
}

// Which platform's variable names are current: VisiWin Studio's when the project says so, in
// a start that is not integrated.
void PresetDatabase::BuildSession::ChoosePlatform() {
  Environment& env = owner_.env_;
  if (!integrated_) {
    if (proc_.TrueOrFailed([&] {
          return env.LoadIniBoolean("Project", "VWStudio", env.ProgramIniPath, false, false);
        })) {
      owner_.PlatformIndex = 1;
    } else {
      owner_.PlatformIndex = 0;
    }
  } else {
    owner_.PlatformIndex = 0;
  }
}

void PresetDatabase::BuildSession::SaveSourceTimes() {
  proc_.Do([&] { owner_.SourceFileTimes = ReadFileTimes(source_); });
}

void PresetDatabase::BuildSession::RestoreSourceTimes() {
  proc_.Do([&] { WriteFileTimes(source_, owner_.SourceFileTimes); });
}

// An integrated start takes the old values from the machine copy: it replaces the target
// first. Without one the user is told that new presets are made from the defaults.
void PresetDatabase::BuildSession::RestoreMachineCopy() {
  if (!integrated_) return;
  Environment& env = owner_.env_;
  if (machineCopy_.empty() || !FileExists(machineCopy_)) {
    const std::string name = env.GetFileNameOnly(target_);
    const std::string q(1, presetdb::kQuote);
    const std::string crlf = kCrLf;
    proc_.Do([&] {
      owner_.dispatcher_.dialogs().Show(MessageBox{
          "Konnte die Datei:" + q + name + q + " in der Vorlage nicht finden!" + crlf + crlf +
              "Ist das Bild in der Vorlage noch nicht vorhanden (also neu)?" + crlf +
              "Dann ist diese Meldung völlig normal und es wird eine neue Datei mit den "
              "Standardwerten erzeugt.",
          env.ProgramBaseName(), Buttons::Ok, 1, Icon::Information});
    });
  } else if (proc_.Do([&] { ReplaceDatabaseFile(owner_.DBEngine(), machineCopy_, target_); })) {
    proc_.Do([&] { engine::Engine::RemoveJournals(target_); });
  }
}

// The name pass: each platform's variable name per part, from Source_DEFS. A source that cannot
// be opened as a database stops the build here, as a missing one does: nothing is touched and
// nothing is copied over the target.
bool PresetDatabase::BuildSession::ReadPlatformNames() {
  std::optional<engine::Database> db;
  if (!proc_.Do([&] { db.emplace(owner_.DBEngine().OpenDatabase(source_)); })) return false;
  {
    std::optional<engine::Recordset> defs;
    proc_.Do([&] { defs.emplace(db->OpenRecordset("Source_DEFS")); });
    if (defs) {
      // The name pass's own rule: any failure sets the part-1 names to the placeholder itself
      // and the pass goes on, without a report.
      auto guard = Procedure::Quiet([&] {
        owner_.TemplateVarNames[0][1] = "###Var_Name";
        owner_.TemplateVarNames[1][1] = "###Var_Name";
      });
      while (!defs->Eof()) {
        for (int k = 0; k <= 1; ++k) {
          // Both tests read the record whatever k is: the condition does not short-circuit.
          if (guard.TrueOrFailed([&] {
                bool studio = engine::UpperCase(defs->Get("System").Text()) == "VISIWINSTUDIO";
                return k == 1 && studio;
              })) {
            guard.Do([&] { StoreVarName(owner_, 1, defs->Get("Part"), defs->Get("Var_Name")); });
          }
          if (guard.TrueOrFailed([&] {
                bool v32 = engine::UpperCase(defs->Get("System").Text()) == "VISIWIN32";
                return k == 0 && v32;
              })) {
            guard.Do([&] { StoreVarName(owner_, 0, defs->Get("Part"), defs->Get("Var_Name")); });
          }
        }
        if (!guard.Do([&] { defs->MoveNext(); })) break;
      }
      defs.reset();
    }
  }
  db.reset();
  proc_.SetName("WorkOnMDB");
  return true;
}

// PRESET_DEFS made anew from the template's field definitions, in the source opened again.
bool PresetDatabase::BuildSession::RecreatePresetTable() {
  std::optional<engine::Database>& db = db_;
  if (!proc_.Do([&] { db.emplace(owner_.DBEngine().OpenDatabase(source_)); })) return false;
  std::vector<std::string> tables;
  if (proc_.Do([&] { tables = db->TableDefNames(); })) {
    for (const std::string& name : tables) {
      if (name == "PRESET_DEFS") {  // letter case significant
        proc_.Do([&] { db->DeleteTableDef("PRESET_DEFS"); });
        proc_.Do([&] { db->RefreshTableDefs(); });
        break;
      }
    }
  }
  bool rebuilt = false;
  {
    std::optional<engine::TableDef> templ, fresh;
    proc_.Do([&] { templ.emplace(db->TableDefs("Source_PRESET_DEFS")); });
    proc_.Do([&] { fresh.emplace(db->CreateTableDef("PRESET_DEFS")); });
    if (templ && fresh) {
      for (engine::Field& f : templ->Fields()) {
        proc_.Do([&] { fresh->AppendField(fresh->CreateField(f.Name(), f.Type(), f.Size())); });
      }
    }
    rebuilt = proc_.Do([&] { db->AppendTableDef(Need(fresh)); });
    proc_.Do([&] { db->RefreshTableDefs(); });
  }
  if (!rebuilt) {
    // Without its preset table the source is no database for the HMI: it is not copied over
    // the target, which keeps the presets it has. The failure has been reported.
    db->Close();
    db.reset();
    RestoreSourceTimes();
  }
  return rebuilt;
}

// Generation and take-over write the new PRESET_DEFS in one transaction: the take-over
// rewrites every record generation wrote, and one commit stores each page once. Work done
// before a ProgramEnd stays in the files, as immediate writes would have left it.
//
// Where that gives the same files, writes wait in memory (Writes::Deferred). While this build
// holds the source's write lock, generation keeps its records and the take-over completes them
// there, so each is written once with its final values. While it holds the target's write
// lock, the renames of the old records wait too: the take-over sees them in what it reads, and
// they are written only when the new database does not replace the target. Without a lock the
// writes happen as they are made: a write that waits for another program then waits where it
// always did. Returns whether the new presets reached the file; when not, the build ends here.
bool PresetDatabase::BuildSession::GenerateAndTakeOver() {
  presets.emplace(*db_, true);
  holding = deferWrites && presets->Locked();
  renames = std::make_unique<RenameSession>(deferWrites);
  try {
    Generate();
    TakeOver();
    WriteGenerated(false);
  } catch (const ProgramEnd&) {
    if (renames) Procedure::Quiet().Do([&] { renames->Finish(nullptr); });
    renames.reset();
    WriteGenerated(true);
    Procedure::Quiet().Do([&] { presets->Commit(); });
    throw;
  }
  const bool stored = proc_.Do([&] { presets->Commit(); });
  db_->Close();
  db_.reset();
  // A generation that failed without making a single record (a template beyond the 16-bit
  // count, for one) leaves an empty table that no one asked for; only a generation that ran
  // cleanly may give the HMI no presets.
  const bool usable = stored && (made > 0 || !generationFailed) && !targetRefused;
  if (!usable) {
    // The new presets never reached the file, or there are none through a failure (which has
    // been reported): copying it would leave the HMI without them.
    KeepRenames(false);
    RestoreSourceTimes();
  }
  return usable;
}

void PresetDatabase::BuildSession::Generate() {
  proc_.Do([&] { owner_.CategorieNachCategoryID(); });
  const int reported = owner_.dispatcher_.failuresReported();
  proc_.Do([&] { owner_.CreateRecordSets(*this, *db_); });
  generationFailed = owner_.dispatcher_.failuresReported() > reported;
  if (!renames->Keeps()) {
    // Written renames are committed now: the take-over reads the target on its own connection.
    auto session = std::move(renames);
    proc_.Do([&] { session->Finish(&renaming_); });
  } else {
    renames->EndRenaming();
  }
}

// The old values come from the target (in an integrated start, the machine copy restored over
// it), when it has a PRESET_DEFS.
void PresetDatabase::BuildSession::TakeOver() {
  if (target_.empty() || !FileExists(target_)) return;
  std::optional<engine::Database> old;
  if (!proc_.Do([&] { old.emplace(owner_.DBEngine().OpenDatabase(target_)); })) {
    targetRefused = engine::Engine::IsJetFile(target_);
    return;
  }
  bool found = false;
  proc_.Do([&] {
    for (const std::string& name : old->TableDefNames()) {
      if (name == "PRESET_DEFS") found = true;
    }
  });
  if (found && deferWrites) {
    // The old records go straight into the take-over's copy buffer, when the snapshot would
    // report nothing on them: the whole table never waits in a record set.
    std::optional<presetdb::TakeoverCopy> copy;
    std::int32_t fields = 0;
    Procedure::Quiet().Do([&] {
      copy = presetdb::TakeoverCopy::ReadPlain(
          *old, [&](std::int64_t key) { return renames ? renames->RenamedByKey(key) : nullptr; },
          fields, generated ? static_cast<std::size_t>(generated->Count()) : 0);
    });
    if (copy) {
      old->Close();
      proc_.Do([&] { owner_.env_.GetAddFields(); });
      proc_.Do([&] { owner_.TakeoverMachineCopyMDBData(*this, *db_, std::move(*copy), fields); });
      return;
    }
  }
  if (found) {
    std::optional<engine::Recordset> rs;
    proc_.Do([&] { rs.emplace(old->OpenRecordset("PRESET_DEFS")); });
    if (rs && renames) proc_.Do([&] { renames->ShowIn(*rs); });
    if (rs) {
      proc_.Do([&] { owner_.env_.GetAddFields(); });
      proc_.Do([&] { owner_.TakeoverMachineCopyMDBData(*this, *db_, rs); });
    }
  }
  old->Close();
}

// The renames that wait reach the target when the new database does not replace it.
void PresetDatabase::BuildSession::KeepRenames(bool replaced) {
  if (!renames) return;
  auto session = std::move(renames);
  if (replaced) {
    session->Discard();
  } else {
    proc_.Do([&] { session->Finish(&renaming_); });
  }
}

// The source, with its new presets, copied over the target; the source keeps its file times.
void PresetDatabase::BuildSession::ReplaceTarget() {
  // No connection of this build may outlive the old target: closed after the replacement, it
  // could no longer bring its journal into the file or remove it.
  if (renames) renames->Release();
  // A log of the source that another program keeps open holds changes the copy would miss:
  // they go into the file first.
  engine::Engine& engine = owner_.DBEngine();
  engine.SettleJournal(source_);
  const bool replaced = proc_.Do([&] { ReplaceDatabaseFile(engine, source_, target_); });
  KeepRenames(replaced);
  if (replaced) proc_.Do([&] { engine::Engine::RemoveJournals(target_); });
  RestoreSourceTimes();
}

void PresetDatabase::BuildSession::WriteGenerated(bool quietly) {
  holding = false;
  if (!generated) return;
  Procedure proc(owner_.dispatcher_, "CreateRecordSets");
  // The count moves on before each write, so a write whose report ends the program is not
  // written again by the quiet pass that follows.
  while (written_ < generated->Count()) {
    const std::int32_t record = written_++;
    if (quietly) {
      Procedure::Quiet().Do([&] { generated->Write(record); });
    } else {
      proc.Do([&] { generated->Write(record); });
    }
  }
  generated.reset();
  written_ = 0;
}

}  // namespace tq
