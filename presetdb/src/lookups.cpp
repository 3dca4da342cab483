// The two renaming passes on the database at the target path: var_name values from the other
// platform's names, and the legacy field name "categorie".
#include <algorithm>
#include <utility>

#include "build_session.hpp"

namespace tq {

using presetdb::JetQuote;
using presetdb::Need;

namespace {

// The statement a rename is written with: the record by its key where the file gives records
// one; else every record with the old name, as the renaming query finds them.
engine::Statement RenameStatement(engine::Database& db) {
  if (db.RowKeys()) return db.PrepareUpdateByKey("PRESET_DEFS", {"var_name"});
  return db.PrepareUpdateWhereEqual("PRESET_DEFS", "var_name", "Var_Name");
}

}  // namespace

void PresetDatabase::RenameSession::Start(PresetDatabase& owner) {
  started_ = true;
  const std::string target = owner.env_.GetPathOCXMDB();
  present_ = !target.empty() && FileExists(target);
  if (!present_) return;
  owner_ = &owner;
  path_ = target;
  try {
    db_.emplace(owner.DBEngine().OpenDatabase(target));
    // Without the file's write lock (another program holds it, or it cannot be written) each
    // rename is written at once and fails where it always did.
    if (keep_) keeping_ = Procedure::Quiet().Do([&] { tx_.emplace(*db_, true); });
    if (!tx_) tx_.emplace(*db_);
    // The same columns the renaming query names: it fails where this scan fails.
    engine::RecordReader scan = db_->ReadColumns("PRESET_DEFS", {"Var_Name"});
    {
      // Room for every name and as many new ones from the renames.
      engine::Statement count = db_->Prepare("SELECT count(*) FROM " + db_->Quote("PRESET_DEFS"));
      if (count.Step())
        byName_.Reserve(static_cast<std::size_t>(count.Column(0).AsInteger()) * 3 / 2);
    }
    // Each record's fields as cells, the texts folded where they lie.
    engine::ValueCells fields;
    while (scan.Next()) {
      fields.Clear();
      const engine::ValueCells::Cell name = scan.GetCell(0, fields);
      if (name.kind == Kind::Empty) continue;  // NULL equals nothing
      key_.clear();
      if (name.kind == Kind::String) {
        engine::AppendFolded(key_, fields.Text(name));
      } else {
        engine::AppendFolded(key_, fields.Load(name).Text());
      }
      Group& g = groups_[GroupOf(key_)];
      const auto row = static_cast<std::int32_t>(rows_.size());
      rows_.push_back(Row{scan.Key(), -1});
      if (g.tail >= 0) {
        rows_[static_cast<std::size_t>(g.tail)].next = row;
      } else {
        g.head = row;
      }
      g.tail = row;
    }
    update_.emplace(RenameStatement(*db_));
    // The connection stays open for the build's length, holding the lock; the pages the scan
    // read are not needed again (the take-over reads on its own connection).
    Procedure::Quiet().Do([&] { db_->ReleaseMemory(); });
  } catch (const Failure& f) {
    failure_ = f;
    keeping_ = false;
    update_.reset();
    tx_.reset();
    db_.reset();
  }
}

void PresetDatabase::RenameSession::Rename(PresetDatabase& owner, Procedure& proc,
                                           const std::string& from, const std::string& to) {
  if (!started_) Start(owner);
  if (!present_) return;
  if (failure_) {
    // Each call fails where opening the file or its query fails, and is reported each time.
    proc.Handle(*failure_);
    return;
  }
  key_.clear();
  engine::AppendFolded(key_, from);
  const std::int64_t* found = byName_.Find(key_);
  if (!found) return;
  const auto fromGroup = static_cast<std::size_t>(*found);
  if (groups_[fromGroup].head < 0) return;
  if (keeping_) {
    const auto name = static_cast<std::int32_t>(newNames_.size());
    newNames_.push_back(Value::String(to));
    for (std::int32_t r = groups_[fromGroup].head; r >= 0;
         r = rows_[static_cast<std::size_t>(r)].next) {
      rows_[static_cast<std::size_t>(r)].renamedTo = name;
    }
    if (!db_->RowKeys()) calls_.push_back({Value::String(from), name});
  } else if (!db_->RowKeys()) {
    WriteAll(&proc, Value::String(from), Value::String(to));
  } else {
    const Value newName = Value::String(to);
    for (std::int32_t r = groups_[fromGroup].head; r >= 0;
         r = rows_[static_cast<std::size_t>(r)].next) {
      Write(&proc, rows_[static_cast<std::size_t>(r)].key, newName);
    }
  }
  const std::size_t fromLength = key_.size();
  engine::AppendFolded(key_, to);
  const std::string_view key(key_.data(), fromLength),
      newKey(key_.data() + fromLength, key_.size() - fromLength);
  if (newKey != key) {
    // The renamed records now answer to their new name (a later rename may take them on),
    // after the records that already did.
    const std::size_t toGroup = GroupOf(newKey);
    Group moved = std::exchange(groups_[fromGroup], Group{});
    Group& dest = groups_[toGroup];
    if (dest.tail >= 0) {
      rows_[static_cast<std::size_t>(dest.tail)].next = moved.head;
    } else {
      dest.head = moved.head;
    }
    dest.tail = moved.tail;
  }
}

std::size_t PresetDatabase::RenameSession::GroupOf(std::string_view key) {
  const auto next = static_cast<std::int64_t>(groups_.size());
  const auto g = static_cast<std::size_t>(byName_.Insert(key, next));
  if (g == groups_.size()) groups_.emplace_back();
  return g;
}

void PresetDatabase::RenameSession::Write(Procedure* proc, std::int64_t key, const Value& name) {
  auto write = [&] {
    update_->BindView(1, name);
    update_->Bind(2, Value::LongLong(key));
    update_->Run();
  };
  if (proc) {
    proc->Do(write);
  } else {
    Procedure::Quiet().Do(write);
  }
}

void PresetDatabase::RenameSession::WriteAll(Procedure* proc, const Value& from, const Value& to) {
  auto write = [&] {
    update_->BindView(1, to);
    update_->BindView(2, from);
    update_->Run();
  };
  if (proc) {
    proc->Do(write);
  } else {
    Procedure::Quiet().Do(write);
  }
}

void PresetDatabase::RenameSession::ShowIn(const engine::Recordset& table) {
  shown_.clear();
  if (!keeping_ || newNames_.empty()) return;
  table.FieldIndex("var_name");
  // rows_ is in key order (the scan reads in table order): each record of the table finds its
  // row by a binary search, whatever order the table gives.
  shown_.assign(static_cast<std::size_t>(table.RecordCount()), -1);
  for (std::int32_t position = 0; position < table.RecordCount(); ++position) {
    const std::int64_t key = table.KeyAt(position);
    auto row = std::lower_bound(rows_.begin(), rows_.end(), key,
                                [](const Row& r, std::int64_t k) { return r.key < k; });
    if (row != rows_.end() && row->key == key && row->renamedTo >= 0) {
      shown_[static_cast<std::size_t>(position)] = row->renamedTo;
    }
  }
}

void PresetDatabase::RenameSession::EndRenaming() {
  byName_ = presetdb::KeyIndex();
  groups_ = {};
  key_ = {};
}

const Value* PresetDatabase::RenameSession::RenamedByKey(std::int64_t key) const {
  if (!keeping_ || newNames_.empty()) return nullptr;
  auto row = std::lower_bound(rows_.begin(), rows_.end(), key,
                              [](const Row& r, std::int64_t k) { return r.key < k; });
  if (row == rows_.end() || row->key != key || row->renamedTo < 0) return nullptr;
  return &newNames_[static_cast<std::size_t>(row->renamedTo)];
}

void PresetDatabase::RenameSession::Finish(Procedure* proc) {
  if (keeping_ && !db_) {
    // Released for a replacement that did not happen.
    db_.emplace(owner_->DBEngine().OpenDatabase(path_));
    tx_.emplace(*db_);
    update_.emplace(RenameStatement(*db_));
  }
  if (keeping_) {
    keeping_ = false;
    if (db_->RowKeys()) {
      for (const Row& row : rows_) {
        if (row.renamedTo >= 0)
          Write(proc, row.key, newNames_[static_cast<std::size_t>(row.renamedTo)]);
      }
    } else {
      // The calls that renamed anything, again in their order: each finds the records that
      // answer to its old name then, as it did in memory.
      for (const Call& call : calls_)
        WriteAll(proc, call.from, newNames_[static_cast<std::size_t>(call.to)]);
    }
  }
  update_.reset();
  if (tx_) {
    engine::Transaction tx = std::move(*tx_);
    tx_.reset();
    tx.Commit();
  }
  db_.reset();
}

void PresetDatabase::RenameSession::Discard() {
  keeping_ = false;
  update_.reset();
  tx_.reset();  // rolls back: nothing was written
  db_.reset();
}

void PresetDatabase::RenameSession::Release() {
  update_.reset();
  tx_.reset();  // rolls back: nothing that waits was written
  db_.reset();
}

void PresetDatabase::VarNameInQuelleErsetzen(const std::string& name32,
                                             const std::string& nameStudio) {
  BuildSession outside(*this, Writes::Immediate);
  VarNameInQuelleErsetzen(outside, name32, nameStudio);
}

void PresetDatabase::VarNameInQuelleErsetzen(BuildSession& session, const std::string& name32,
                                             const std::string& nameStudio) {
  Procedure proc(dispatcher_, "VarNameInQuelleErsetzen");
  const std::string& from = PlatformIndex == 0 ? nameStudio : name32;
  const std::string& to = PlatformIndex == 0 ? name32 : nameStudio;
  if (session.renames) {
    session.renames->Rename(*this, proc, from, to);
    return;
  }
  // Without the build's renaming connection: one connection and one query for this call.
  const std::string target = env_.GetPathOCXMDB();
  if (target.empty() || !FileExists(target)) return;
  std::optional<engine::Database> db;
  if (!proc.Do([&] { db.emplace(DBEngine().OpenDatabase(target)); })) return;
  std::optional<engine::Recordset> rs;
  const std::string q(1, presetdb::kQuote);
  if (!proc.Do([&] {
        rs.emplace(db->OpenRecordset(
            "SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.Var_Name)=" + q +
            JetQuote(from) + q + "))"));
      })) {
    return;
  }
  while (!rs->Eof()) {
    proc.Do([&] { rs->Edit(); });
    proc.Do([&] { rs->Set("var_name", Value::String(to)); });
    proc.Do([&] { rs->Update(); });
    if (!proc.Do([&] { rs->MoveNext(); })) break;
  }
  rs->Close();
  rs.reset();
  db->Close();
}

void PresetDatabase::CategorieNachCategoryID() {
  Procedure proc(dispatcher_, "CategorieNachCategoryID");
  const std::string target = env_.GetPathOCXMDB();
  if (target.empty() || !FileExists(target)) return;
  std::optional<engine::Database> db;
  if (!proc.Do([&] { db.emplace(DBEngine().OpenDatabase(target)); })) return;
  std::optional<engine::TableDef> table;
  if (proc.Do([&] { table.emplace(db->TableDefs("PRESET_DEFS")); })) {
    for (engine::Field& field : table->Fields()) {
      if (proc.TrueOrFailed([&] { return engine::UpperCase(field.Name()) == "CATEGORIE"; })) {
        proc.Do([&] { field.SetName("category_id"); });
      }
    }
    proc.Do([&] { table->RefreshFields(); });
    table.reset();
  }
  db->Close();
}

}  // namespace tq
