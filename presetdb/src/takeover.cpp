// Machine-copy take-over: limit and pass values of the old PRESET_DEFS carried into the
// matching records of the new one, with the warning and the fatal stop for missing fields.
#include <algorithm>
#include <array>
#include <iterator>

#include "build_session.hpp"
#include "key_index.hpp"
#include "takeover_copy.hpp"
#include "tq/count16.hpp"

namespace tq {

using presetdb::Need;
using presetdb::ToInt16;

namespace {

using presetdb::kCopyColumns;
using presetdb::kCopyVarNameColumn;
using presetdb::TakeoverCopy;
using Column = presetdb::CopyColumn;

constexpr Column kCarried[] = {
    {10, "abs_min"}, {11, "abs_max"}, {12, "min"}, {13, "max"}, {14, "pass"}};

// Every row of the copy buffer spans columns 0..Fc; a column beyond is a subscript failure,
// kept or not.
void CheckColumn(std::int16_t fc, int column) {
  if (column < 0 || column > fc) throw SubscriptOutOfRange();
}

// The checks of reading a cell of the copy buffer.
void CellRow(const TakeoverCopy& buffer, std::int16_t fc, std::size_t row, int column) {
  if (row >= buffer.Rows()) throw std::out_of_range("copy buffer row");
  CheckColumn(fc, column);
}

Value Cell(const TakeoverCopy& buffer, std::int16_t fc, std::size_t row, int column) {
  CellRow(buffer, fc, row, column);
  return buffer.Get(row, TakeoverCopy::Slot(column));
}

// What the take-over needs of the new PRESET_DEFS: its field names and, per identity, the
// first record in table order (as the match query without ORDER BY finds it): its key, or the
// index of the record where the build still holds it.
struct FreshTable {
  std::vector<std::string> names;
  presetdb::KeyIndex first;                   // identity -> key or held record
  std::int32_t carried[std::size(kCarried)];  // positions of the carried fields, -1: none
  std::int32_t identity[3];                   // machine_type, var_name, offset_or_bitno
  bool keys = false;                          // all three identity fields exist
};

// The field names, read without reading a record.
FreshTable ReadFields(engine::Database& db) {
  FreshTable t;
  const engine::RecordReader table = db.ReadRecords("PRESET_DEFS");
  t.names = table.FieldNames();
  for (std::size_t k = 0; k < std::size(kCarried); ++k)
    t.carried[k] = table.FieldIndex(kCarried[k].field);
  t.identity[0] = table.FieldIndex("machine_type");
  t.identity[1] = table.FieldIndex("var_name");
  t.identity[2] = table.FieldIndex("offset_or_bitno");
  // Without these fields the match query cannot run, and the identities are never asked for.
  t.keys = t.identity[0] >= 0 && t.identity[1] >= 0 && t.identity[2] >= 0;
  return t;
}

// Each record's identity as the table holds it. Only the identities are read: this build has
// just written every record.
void ReadIdentities(engine::Database& db, FreshTable& t) {
  std::vector<std::string> columns;
  for (std::int32_t i : t.identity) columns.push_back(t.names[static_cast<std::size_t>(i)]);
  engine::RecordReader records = db.ReadColumns("PRESET_DEFS", columns);
  while (records.Next()) {
    if (auto key = presetdb::StoredKey(records.Get(0), records.Get(1), records.Get(2))) {
      t.first.Insert(*key, records.Key());
    }
  }
}

// The held records' identities as ReadIdentities would find them once written, in the order
// they were added.
void HeldIdentities(const presetdb::HeldRecords& held, FreshTable& t) {
  t.first.Reserve(static_cast<std::size_t>(held.Count()));
  std::string key;
  for (std::int32_t r = 0; r < held.Count(); ++r) {
    const presetdb::HeldRecords::Held type = held.CellAt(r, t.identity[0]),
                                      name = held.CellAt(r, t.identity[1]),
                                      offset = held.CellAt(r, t.identity[2]);
    bool found = false;
    if (type.cell && name.cell && offset.cell) {
      found = presetdb::StoredKeyInto(key, {*type.cell, *type.store}, {*name.cell, *name.store},
                                      {*offset.cell, *offset.store});
    } else if (auto made = presetdb::StoredKey(held.ValueAt(r, t.identity[0]),
                                               held.ValueAt(r, t.identity[1]),
                                               held.ValueAt(r, t.identity[2]))) {
      key = std::move(*made);
      found = true;
    }
    if (found) t.first.Insert(key, r);
  }
}

bool IsInteger(Kind k) {
  return k == Kind::Byte || k == Kind::Integer || k == Kind::Long || k == Kind::LongLong;
}

// True when every held record's identity reads back from the table exactly as held, so matching
// the held values finds what matching the written table finds: texts in fields that keep texts
// as they are, numbers that stay the same number. Anything else is written and read back.
bool HeldIdentitiesUsable(engine::Database& db, const FreshTable& t,
                          const presetdb::HeldRecords& held) {
  if (!t.keys) return true;  // no identity is ever asked for
  std::vector<engine::Field> fields = db.TableDefs("PRESET_DEFS").Fields();
  if (fields.size() != t.names.size()) return false;
  using engine::Storage;
  Storage storage[3];
  for (int k = 0; k < 3; ++k)
    storage[k] = db.StorageOf(fields[static_cast<std::size_t>(t.identity[k])].Type());
  auto keepsText = [](Storage s) { return s == Storage::Text || s == Storage::Any; };
  auto keepsNumbers = [](Storage s) { return s != Storage::Text && s != Storage::Unknown; };
  auto keepsFractions = [](Storage s) {
    return s == Storage::Any || s == Storage::Numeric || s == Storage::Real;
  };
  // SQLite compares the number of the match query with a text field by its text; Jet refuses
  // the comparison, so there only the query itself can tell.
  const bool numberMatchesText = db.RowKeys();
  for (std::int32_t r = 0; r < held.Count(); ++r) {
    for (int k = 0; k < 3; ++k) {
      const Kind kind = held.KindAt(r, t.identity[k]);
      if (kind == Kind::Empty) continue;  // written as NULL, read back as empty
      const Storage s = storage[k];
      const bool same = k < 2 ? kind == Kind::String && keepsText(s)
                              : (IsInteger(kind) && (keepsNumbers(s) || numberMatchesText)) ||
                                    (kind == Kind::String && keepsText(s) && numberMatchesText) ||
                                    (kind == Kind::Double && keepsFractions(s));
      if (!same) return false;
    }
  }
  return true;
}

// One take-over, as its steps: the new table's fields and identities, the warning for fields
// the configuration does not declare, the snapshot of the old table, the check of the declared
// fields, and the values carried over.
class Takeover {
 public:
  Takeover(Environment& env, Dispatcher& dispatcher, PresetDatabase::BuildSession& session,
           engine::Database& db)
      : env_(env),
        dispatcher_(dispatcher),
        session_(session),
        db_(db),
        proc_(dispatcher, "TakeoverMachineCopyMDBData"),
        fatal_(dispatcher, "TakeoverMachineCopyMDBData", OnFailure::kFatal),
        exe_(env.ProgramBaseName()),
        ocx_(engine::UpperCase(env.ComponentName())) {}

  // The old table's field count Fc: from its record set, or as read into the copy buffer.
  void ReadNewTable(std::optional<engine::Recordset>& takeover);
  void ReadNewTable(std::int32_t oldFieldCount);
  void WarnOfUndeclaredFields();
  void Snapshot(std::optional<engine::Recordset>& takeover);
  // The snapshot when the old table has been read into the copy buffer already.
  void Snapshot(TakeoverCopy&& copy);
  bool HasRecords() const { return c_ > 0; }
  void CheckDeclaredFields();
  void CarryOver();

 private:
  // The carry-over as one match query per old record, each first match edited: for a table
  // whose records have no key, once this build has written them.
  void CarryOverByQuery(presetdb::PendingTransaction& tx);
  void RaiseFatal() {
    fatal_.Handle(
        Failure{failure_number::kDatabase, exe_, "Database-Error - Contact Administrator!"});
  }
  void Update(std::int64_t record);

  Environment& env_;
  Dispatcher& dispatcher_;
  PresetDatabase::BuildSession& session_;
  engine::Database& db_;
  Procedure proc_;
  Procedure fatal_;
  const std::string exe_;
  const std::string ocx_;
  const std::string q_ = std::string(1, presetdb::kQuote);
  const std::string br_ = kMessageBreak;
  std::int16_t fc_ = 0, fn_ = 0, c_ = 0;
  std::optional<FreshTable> fresh_;
  bool inMemory_ = false;  // the held records are matched and completed where they are
  TakeoverCopy buffer_;    // the snapshot: rows 1..C, columns 0..Fc (see TakeoverCopy)
  // The record set's Edit and Update, as one statement per set of assigned fields.
  std::vector<std::pair<std::vector<std::int32_t>, engine::Statement>> updates_;
  std::vector<std::int32_t> assigned_;
  std::vector<const Value*> values_;
  Value carried_[std::size(kCarried)];  // one record's carried values, while it is written
};

// Fc and Fn. The new table is read once here, as opening it as a record set would read it, but
// only its field names and the identity of each record are kept. Records this build still
// holds are matched where they are when their identities would read back unchanged; otherwise
// they are written first and the table is read.
void Takeover::ReadNewTable(std::optional<engine::Recordset>& takeover) {
  proc_.Do([&] { fc_ = ToInt16(Need(takeover).FieldCount()); });
  ReadNewTable(-1);
}

void Takeover::ReadNewTable(std::int32_t oldFieldCount) {
  if (oldFieldCount >= 0) proc_.Do([&] { fc_ = ToInt16(oldFieldCount); });
  proc_.Do([&] { fresh_.emplace(ReadFields(db_)); });
  if (session_.generated) {
    if (fresh_)
      Procedure::Quiet().Do(
          [&] { inMemory_ = HeldIdentitiesUsable(db_, *fresh_, *session_.generated); });
    if (!inMemory_) session_.WriteGenerated(false);
  }
  const bool byQuery = !inMemory_ && !db_.RowKeys();
  if (fresh_ && fresh_->keys && !byQuery && !proc_.Do([&] {
        inMemory_ ? HeldIdentities(*session_.generated, *fresh_) : ReadIdentities(db_, *fresh_);
      })) {
    fresh_.reset();
  }
  proc_.Do([&] { fn_ = ToInt16(Need(fresh_).names.size()); });
}

// Fields the configuration does not declare would be lost silently: warn.
void Takeover::WarnOfUndeclaredFields() {
  const std::string& q = q_;
  const std::string& br = br_;
  const std::string& exe = exe_;
  const std::string& ocx = ocx_;
  if (fc_ > 15 && env_.AddFieldCount == 0) {
    if (!env_.SilentMode) {
      Answer a = dispatcher_.dialogs().Show(MessageBox{
          "WARNING!" + br + "Machinecopy contains data in fields that won't be taken over!" + br +
              "Configurationfile " + q + ocx + ".CFG" + q + ", missing entry " + q +
              "DataBaseAdditionalFields " + q + br + "If you continue now this data will be lost." +
              br + "Continue?",
          exe, Buttons::YesNo, 2, Icon::Exclamation});
      if (a == Answer::No) {
        dispatcher_.WriteErrorLog(exe + " :Database-Error - Contact Administrator!" +
                                  " Configurationprogram " + q + ocx + q + " terminated." +
                                  " Please check Configuration in " + q + ocx + ".CFG" + q +
                                  " Restart " + engine::UpperCase(env_.ProgramDirectory()) +
                                  presetdb::kPathSeparator + exe + ".EXE!");
        RaiseFatal();
      }
    } else {
      dispatcher_.WriteServicePackLog(
          "WARNING!"
          "Machinecopy contains data in fields that won't be taken over!"
          "Configurationfile " +
          q + ocx + ".CFG" + q + ", missing entry " + q + "DataBaseAdditionalFields " + q +
          "If you continue now this data will be lost."
          "Continue?");
    }
  }
}

// The old records' identities and values, read into the copy buffer; the old record set is
// released then.
void Takeover::Snapshot(std::optional<engine::Recordset>& takeover) {
  if (!takeover) return;
  Procedure& proc = proc_;
  std::int16_t& c = c_;
  const std::int16_t fc = fc_;
  TakeoverCopy& buffer = buffer_;
  engine::Recordset& rs = *takeover;
  bool hasCategorie = false;
  proc.Do([&] {
    for (std::int32_t i = 0; i < rs.FieldCount(); ++i) {
      if (engine::UpperCase(rs.FieldName(i)) == "CATEGORIE") hasCategorie = true;
    }
  });
  proc.Do([&] { c = ToInt16(rs.RecordCount()); });
  proc.Do([&] { rs.MoveFirst(); });
  for (std::int16_t i : Count16(1, c)) {
    proc.Do([&] { rs.MoveNext(); });
    if (proc.TrueOrFailed([&] { return rs.Eof(); })) {
      c = i;
      break;
    }
  }
  if (c > 0) {
    proc.Do([&] { rs.MoveFirst(); });
    buffer.Resize(static_cast<std::size_t>(c) + 1);
    // Field positions are looked up once; a missing field fails on every read, as by name.
    int position[15];
    for (const Column& col : kCopyColumns) {
      const char* name = col.field ? col.field : (hasCategorie ? "categorie" : "category_id");
      position[col.column] = -1;
      Procedure::Quiet().Do([&] { position[col.column] = rs.FieldIndex(name); });
    }
    for (std::int16_t i : Count16(1, c)) {
      dispatcher_.dialogs().DoEvents();
      for (const Column& col : kCopyColumns) {
        const char* name = col.field ? col.field : (hasCategorie ? "categorie" : "category_id");
        proc.Do([&] {
          int p = position[col.column];
          const int slot = TakeoverCopy::Slot(col.column);
          if (slot == TakeoverCopy::kNotKept && p >= 0 && !rs.Eof()) {
            CheckColumn(fc, col.column);  // the read itself cannot fail here
            return;
          }
          Value v = p >= 0 ? rs.Get(p) : rs.Get(std::string_view(name));
          // The old records' names as the renames that wait in memory have made them.
          if (col.column == kCopyVarNameColumn && session_.renames) {
            if (const Value* renamed = session_.renames->Shown(rs.AbsolutePosition())) v = *renamed;
          }
          CheckColumn(fc, col.column);
          if (slot != TakeoverCopy::kNotKept) buffer.Set(static_cast<std::size_t>(i), slot, v);
        });
      }
      proc.Do([&] { rs.MoveNext(); });
    }
  }
  takeover.reset();
}

// The copy buffer read with the old table holds rows 1..C as the walk above finds them: every
// record, none of whose reads fails.
void Takeover::Snapshot(TakeoverCopy&& copy) {
  c_ = static_cast<std::int16_t>(copy.Rows() - 1);
  for ([[maybe_unused]] std::int16_t i : Count16(1, c_)) dispatcher_.dialogs().DoEvents();
  buffer_ = std::move(copy);
}

// Every declared additional field must exist in the new table (positions 1..Fn-1, exact
// letter case). The outcome cannot change between records, so it is checked once.
void Takeover::CheckDeclaredFields() {
  if (!env_.AddFieldList) return;
  const std::string& q = q_;
  const std::string& br = br_;
  const std::string& ocx = ocx_;
  const std::vector<std::string>& list = *env_.AddFieldList;
  for (std::size_t k = 1; k < list.size(); ++k) {
    bool found = false;
    for (std::int16_t p = 1; p < fn_ && fresh_; ++p) {
      if (fresh_->names[static_cast<std::size_t>(p)] == list[k]) found = true;
    }
    if (!found) {
      dispatcher_.WriteErrorLog(
          "Conflict while attempting to extend database!"
          "Configurationsfile " +
          q + ocx + ".CFG" + q + ", demanded field " + q + engine::UpperCase(list[k]) + q +
          "missing in machinecopy-database" + br + "Configuration of " + q + ocx + q + " aborted.");
      RaiseFatal();
      dispatcher_.EndProgram();
    }
  }
}

// Writes the values assigned for one matched record: to the held record, or to the table's
// record by its rowid, with the fields in table order under their names in the table, as the
// record set's Edit and Update write them.
void Takeover::Update(std::int64_t record) {
  if (assigned_.empty()) return;
  if (inMemory_) {
    for (std::int32_t p : assigned_) {
      session_.generated->Assign(static_cast<std::int32_t>(record), p,
                                 *values_[static_cast<std::size_t>(p)]);
    }
    return;
  }
  const std::int64_t key = record;
  std::sort(assigned_.begin(), assigned_.end());
  engine::Statement* s = nullptr;
  for (auto& [columns, statement] : updates_) {
    if (columns == assigned_) s = &statement;
  }
  if (!s) {
    std::vector<std::string> set;
    for (std::int32_t p : assigned_) set.push_back(fresh_->names[static_cast<std::size_t>(p)]);
    updates_.emplace_back(assigned_, db_.PrepareUpdateByKey("PRESET_DEFS", set));
    s = &updates_.back().second;
  }
  int param = 1;
  for (std::int32_t p : assigned_) s->BindView(param++, *values_[static_cast<std::size_t>(p)]);
  s->Bind(param, Value::LongLong(key));
  s->Run();
}

// Each old record's values go to the first new record with its identity. Each record's match
// query differs from the others only in its literals. When the query itself cannot run (a field
// it names is missing), no record is carried over, silently. Preparing it is enough: the table
// it reads is this build's own, written in this transaction.
void Takeover::CarryOver() {
  bool queryRuns = Procedure::Quiet().Do([&] {
    db_.PrepareRecordset(presetdb::MatchQuery(env_.AddFieldsSql, Value::String(""),
                                              Value::String(""), Value::Long(0)));
  });
  if (!queryRuns || !fresh_) return;

  presetdb::PendingTransaction tx(db_);
  if (!inMemory_ && !db_.RowKeys()) {
    CarryOverByQuery(tx);
    return;
  }
  values_.assign(fresh_->names.size(), nullptr);
  Procedure& proc = proc_;
  const std::int16_t fc = fc_;
  const TakeoverCopy& buffer = buffer_;
  engine::Database& db = db_;
  // Records held in memory, every carried field in the new table and every carried column in
  // the copy buffer: nothing can fail, and the cells move over as they are, in the order the
  // steps below would assign them.
  bool plain = inMemory_ && fc >= kCarried[std::size(kCarried) - 1].column;
  for (std::int32_t p : fresh_->carried) plain = plain && p >= 0;
  tx.CommitAfter(proc, [&] {
    std::string key;
    for (std::int16_t i : Count16(1, c_)) {
      bool wanted = false;
      auto row = static_cast<std::size_t>(i);
      if (!proc.Do([&] {
            auto at = [&](int column) {
              CellRow(buffer, fc, row, column);
              return presetdb::StoredValue{buffer.CellAt(row, TakeoverCopy::Slot(column)),
                                           buffer.Store()};
            };
            wanted = presetdb::WantedKeyInto(key, at(1), at(3), at(7));
          }))
        continue;
      if (!wanted) continue;  // its query cannot run: not carried over, without a report
      const std::int64_t* record = fresh_->first.Find(key);
      if (!record) continue;
      if (plain) {
        for (std::size_t k = 0; k < std::size(kCarried); ++k) {
          session_.generated->AssignCell(static_cast<std::int32_t>(*record), fresh_->carried[k],
                                         buffer.CellAt(row, TakeoverCopy::Slot(kCarried[k].column)),
                                         buffer.Store());
        }
        continue;
      }
      assigned_.clear();
      for (std::size_t k = 0; k < std::size(kCarried); ++k) {
        const Column& col = kCarried[k];
        proc.Do([&] {
          Value& v = carried_[k];
          v = Cell(buffer, fc, row, col.column);
          const std::int32_t p = fresh_->carried[k];
          if (p < 0) {
            throw Failure{engine::engine_error::kItemNotFound, engine::kRecordsetSource,
                          "Item not found in this collection: field '" + std::string(col.field) +
                              "' (PRESET_DEFS) in '" + db.Path() + "'"};
          }
          assigned_.push_back(p);
          values_[static_cast<std::size_t>(p)] = &v;
        });
      }
      proc.Do([&] { Update(*record); });
    }
  });
}

void Takeover::CarryOverByQuery(presetdb::PendingTransaction& tx) {
  Procedure& proc = proc_;
  const std::int16_t fc = fc_;
  const TakeoverCopy& buffer = buffer_;
  tx.CommitAfter(proc, [&] {
    for (std::int16_t i : Count16(1, c_)) {
      auto row = static_cast<std::size_t>(i);
      std::string query;
      if (!proc.Do([&] {
            const Value machineType = Cell(buffer, fc, row, 1);
            const Value varName = Cell(buffer, fc, row, 3);
            const Value offset = Cell(buffer, fc, row, 7);
            if (presetdb::WantedKey(machineType, varName, offset))
              query = presetdb::MatchQuery(env_.AddFieldsSql, machineType, varName, offset);
          }))
        continue;
      if (query.empty()) continue;  // its query cannot run: not carried over, without a report
      std::optional<engine::Recordset> match;
      Procedure::Quiet().Do([&] { match.emplace(db_.OpenRecordset(query)); });
      if (!match || match->RecordCount() == 0) continue;
      proc.Do([&] { match->Edit(); });
      for (const Column& col : kCarried) {
        proc.Do([&] { match->Set(col.field, Cell(buffer, fc, row, col.column)); });
      }
      proc.Do([&] { match->Update(); });
    }
  });
}

}  // namespace

void PresetDatabase::TakeoverMachineCopyMDBData(BuildSession& session, engine::Database& db,
                                                std::optional<engine::Recordset>& takeover) {
  Takeover t(env_, dispatcher_, session, db);
  t.ReadNewTable(takeover);
  t.WarnOfUndeclaredFields();
  t.Snapshot(takeover);
  if (!t.HasRecords()) return;
  t.CheckDeclaredFields();
  t.CarryOver();
}

void PresetDatabase::TakeoverMachineCopyMDBData(BuildSession& session, engine::Database& db,
                                                presetdb::TakeoverCopy&& copy,
                                                std::int32_t oldFieldCount) {
  Takeover t(env_, dispatcher_, session, db);
  t.ReadNewTable(oldFieldCount);
  t.WarnOfUndeclaredFields();
  t.Snapshot(std::move(copy));
  if (!t.HasRecords()) return;
  t.CheckDeclaredFields();
  t.CarryOver();
}

void PresetDatabase::TakeoverMachineCopyMDBData(engine::Database& db,
                                                std::optional<engine::Recordset>& takeover) {
  BuildSession outside(*this, Writes::Immediate);
  TakeoverMachineCopyMDBData(outside, db, takeover);
}

}  // namespace tq
