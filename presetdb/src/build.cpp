// The database build that the OK road runs: platform names from Source_DEFS, PRESET_DEFS
// re-created from the template, generation, take-over, and the copy over the target.
#include "internal.hpp"
#include "rename_session.hpp"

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

// The name pass's own handler: any failure sets the part-1 names to the placeholder itself
// and the pass goes on, without a report.
class NamePassGuard {
 public:
  explicit NamePassGuard(PresetDatabase& db) : db_(db) {}
  template <class Statement>
  bool Do(Statement&& statement) {
    if (Quietly(std::forward<Statement>(statement))) return true;
    db_.TemplateVarNames[0][1] = "###Var_Name";
    db_.TemplateVarNames[1][1] = "###Var_Name";
    return false;
  }
  template <class Condition>
  bool If(Condition&& condition) {
    bool result = true;  // a failing test runs the then-branch
    Do([&] { result = condition(); });
    return result;
  }

 private:
  PresetDatabase& db_;
};

void StoreVarName(PresetDatabase& db, int platform, const Value& part, const Value& varName) {
  std::int64_t p = part.AsInteger();  // the empty value is 0
  if (p < 1 || p > PresetDatabase::kParts) throw SubscriptOutOfRange();
  if (varName.IsEmpty()) throw Failure{failure_number::kInvalidUseOfNull, kRuntimeSource, "Invalid use of Null"};
  db.TemplateVarNames[static_cast<std::size_t>(platform)][static_cast<std::size_t>(p)] = varName.Text();
}

// Replaces the database at `target` by a byte copy of `from`. A journal beside the old file
// would be taken for the new file's own by its next reader, which would apply the old pages to
// it: the old database is settled first, and RemoveJournals removes what another program kept
// open after a replacement. The HMI reads the copy: it is flushed, file and folder, before the
// call returns.
void ReplaceDatabaseFile(engine::Engine& engine, const std::string& from, const std::string& target) {
  engine.SettleJournal(target);
  ReplaceFileAtomically(from, target, Durability::kFlushed);
}

}  // namespace

void PresetDatabase::WorkOnMDB() {
  // Without a machine there is nothing to generate, and a database without presets must not
  // replace the one the HMI has: the target stays as it is.
  if (!env_.AnyMachineKnown()) return;
  // No procedure name is stored until the name pass has ended.
  Procedure proc(dispatcher_, "");
  std::string source, target, q5m, machineCopy;
  proc.Do([&] { source = env_.GetPathSourceOCXMDB(); });
  proc.Do([&] { target = env_.GetPathOCXMDB(); });
  proc.Do([&] { q5m = env_.GetQ5MConfigurationIniPath(); });
  proc.Do([&] { machineCopy = env_.GetPathMachineCopyMDB(q5m); });
  const bool integrated = env_.IntegratedMode;

  if (!integrated) {
    if (proc.If([&] { return env_.LoadIniBoolean("Project", "VWStudio", env_.ProgramIniPath, false, false); })) {
      PlatformIndex = 1;
    } else {
      PlatformIndex = 0;
    }
  } else {
    PlatformIndex = 0;
  }

  if (source.empty()) return;

  proc.Do([&] { SourceFileTimes = ReadFileTimes(source); });

  if (integrated) {
    if (proc.If([&] { return machineCopy.empty() || !FileExists(machineCopy); })) {
      std::string name;
      proc.Do([&] { name = env_.GetFileNameOnly(target); });
      const std::string q(1, presetdb::kQuote);
      const std::string crlf = kCrLf;
      proc.Do([&] {
        dispatcher_.dialogs().Show(MessageBox{
            "Konnte die Datei:" + q + name + q + " in der Vorlage nicht finden!" + crlf + crlf +
                "Ist das Bild in der Vorlage noch nicht vorhanden (also neu)?" + crlf +
                "Dann ist diese Meldung völlig normal und es wird eine neue Datei mit den "
                "Standardwerten erzeugt.",
            env_.ProgramBaseName(), Buttons::Ok, 1, Icon::Information});
      });
    } else if (proc.Do([&] { ReplaceDatabaseFile(DBEngine(), machineCopy, target); })) {
      proc.Do([&] { engine::Engine::RemoveJournals(target); });
    }
  }

  // Name pass. A source that cannot be opened as a database stops the build here, as a
  // missing one does: nothing is touched and nothing is copied over the target.
  std::optional<engine::Database> db;
  if (!proc.Do([&] { db.emplace(DBEngine().OpenDatabase(source)); })) return;
  {
    std::optional<engine::Recordset> defs;
    proc.Do([&] { defs.emplace(db->OpenRecordset("Source_DEFS")); });
    if (defs) {
      NamePassGuard guard(*this);
      while (!defs->Eof()) {
        for (int k = 0; k <= 1; ++k) {
          // Both tests read the record whatever k is, as the original's non-short-circuit And.
          if (guard.If([&] {
                bool studio = engine::UpperCase(defs->Get("System").Text()) == "VISIWINSTUDIO";
                return k == 1 && studio;
              })) {
            guard.Do([&] { StoreVarName(*this, 1, defs->Get("Part"), defs->Get("Var_Name")); });
          }
          if (guard.If([&] {
                bool v32 = engine::UpperCase(defs->Get("System").Text()) == "VISIWIN32";
                return k == 0 && v32;
              })) {
            guard.Do([&] { StoreVarName(*this, 0, defs->Get("Part"), defs->Get("Var_Name")); });
          }
        }
        if (!guard.Do([&] { defs->MoveNext(); })) break;
      }
      defs.reset();
    }
  }
  db.reset();
  proc.SetName("WorkOnMDB");

  // Re-create PRESET_DEFS from the template's field definitions.
  if (!proc.Do([&] { db.emplace(DBEngine().OpenDatabase(source)); })) return;
  std::vector<std::string> tables;
  if (proc.Do([&] { tables = db->TableDefNames(); })) {
    for (const std::string& name : tables) {
      if (name == "PRESET_DEFS") {  // letter case significant, as the original compares
        proc.Do([&] { db->DeleteTableDef("PRESET_DEFS"); });
        proc.Do([&] { db->RefreshTableDefs(); });
        break;
      }
    }
  }
  bool rebuilt = false;
  {
    std::optional<engine::TableDef> templ, fresh;
    proc.Do([&] { templ.emplace(db->TableDefs("Source_PRESET_DEFS")); });
    proc.Do([&] { fresh.emplace(db->CreateTableDef("PRESET_DEFS")); });
    if (templ && fresh) {
      for (engine::Field& f : templ->Fields()) {
        proc.Do([&] { fresh->AppendField(fresh->CreateField(f.Name(), f.Type(), f.Size())); });
      }
    }
    rebuilt = proc.Do([&] { db->AppendTableDef(Need(fresh)); });
    proc.Do([&] { db->RefreshTableDefs(); });
  }
  if (!rebuilt) {
    // Without its preset table the source is no database for the HMI: it is not copied over
    // the target, which keeps the presets it has. The failure has been reported.
    proc.Do([&] { db->Close(); });
    db.reset();
    proc.Do([&] { WriteFileTimes(source, SourceFileTimes); });
    return;
  }

  // Generation and take-over write the new PRESET_DEFS in one transaction: the take-over
  // rewrites every record generation wrote, and one commit stores each page once. Work done
  // before a ProgramEnd stays in the files, as it would with the original's immediate writes.
  //
  // Where that gives the same files, writes wait in memory (DeferWrites). While this build
  // holds the template's write lock, generation keeps its records and the take-over completes
  // them there, so each is written once with its final values. While it holds the target's
  // write lock, the renames of the old records wait too: the take-over sees them in what it
  // reads, and they are written only when the new database does not replace the target. Without
  // a lock the writes happen as they are made: a write that waits for another program then
  // waits where it always did.
  presetdb::PendingTransaction presets(*db, true);
  holding_ = DeferWrites && presets.Locked();
  renames_ = std::make_unique<RenameSession>(DeferWrites);
  Procedure renaming(dispatcher_, "VarNameInQuelleErsetzen");
  try {
    proc.Do([&] { CategorieNachCategoryID(); });
    proc.Do([&] { CreateRecordSets(*db); });
    if (!renames_->Keeps()) {
      // Written renames are committed now: the take-over reads the target on its own connection.
      auto session = std::move(renames_);
      proc.Do([&] { session->Finish(&renaming); });
    }

    if (proc.If([&] { return !target.empty() && FileExists(target); })) {
      std::optional<engine::Database> old;
      proc.Do([&] { old.emplace(DBEngine().OpenDatabase(target)); });
      if (old) {
        bool found = false;
        proc.Do([&] {
          for (const std::string& name : old->TableDefNames()) {
            if (name == "PRESET_DEFS") found = true;
          }
        });
        if (found) {
          std::optional<engine::Recordset> rs;
          proc.Do([&] { rs.emplace(old->OpenRecordset("PRESET_DEFS")); });
          if (rs && renames_) proc.Do([&] { renames_->ShowIn(*rs); });
          if (rs) {
            proc.Do([&] { env_.GetAddFields(); });
            proc.Do([&] { TakeoverMachineCopyMDBData(*db, rs); });
          }
        }
        proc.Do([&] { old->Close(); });
      }
    }
    WriteGenerated(false);
  } catch (const ProgramEnd&) {
    if (renames_) Quietly([&] { renames_->Finish(nullptr); });
    renames_.reset();
    WriteGenerated(true);
    Quietly([&] { presets.Commit(); });
    throw;
  }
  const bool stored = proc.Do([&] { presets.Commit(); });

  proc.Do([&] { db->Close(); });
  db.reset();
  // The renames that wait reach the target when the new database does not replace it.
  auto keepRenames = [&](bool replaced) {
    if (!renames_) return;
    auto session = std::move(renames_);
    if (replaced) {
      session->Discard();
    } else {
      proc.Do([&] { session->Finish(&renaming); });
    }
  };
  if (!stored) {
    // The new presets never reached the file (the failure has been reported): copying it would
    // leave the HMI without them.
    keepRenames(false);
    proc.Do([&] { WriteFileTimes(source, SourceFileTimes); });
    return;
  }
  // No connection of this build may outlive the old target: closed after the replacement, it
  // could no longer bring its journal into the file or remove it.
  if (renames_) renames_->Release();
  // A log of the source that another program keeps open holds changes the copy would miss:
  // they go into the file first.
  DBEngine().SettleJournal(source);
  const bool replaced = proc.Do([&] { ReplaceDatabaseFile(DBEngine(), source, target); });
  keepRenames(replaced);
  if (replaced) proc.Do([&] { engine::Engine::RemoveJournals(target); });
  proc.Do([&] { WriteFileTimes(source, SourceFileTimes); });
}

// Writes the generated records the build holds, in the order generated: each as generation
// would have written it, with the take-over's values, and a failure reported as generation
// reports it. Quietly: while the program ends, without reports.
void PresetDatabase::WriteGenerated(bool quietly) {
  holding_ = false;
  if (!generated_) return;
  Procedure proc(dispatcher_, "CreateRecordSets");
  // The count moves on before each write, so a write whose report ends the program is not
  // written again by the quiet pass that follows.
  while (written_ < generated_->HeldCount()) {
    const std::int32_t record = written_++;
    if (quietly) {
      Quietly([&] { generated_->WriteHeld(record); });
    } else {
      proc.Do([&] { generated_->WriteHeld(record); });
    }
  }
  generated_.reset();
  written_ = 0;
}

}  // namespace tq
