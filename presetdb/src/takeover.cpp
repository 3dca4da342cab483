// Machine-copy take-over: limit and pass values of the old PRESET_DEFS carried into the
// matching records of the new one, with the warning and the fatal stop for missing fields.
#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

#include "internal.hpp"
#include "key_index.hpp"
#include "tq/count16.hpp"

namespace tq {

using presetdb::Need;
using presetdb::ToInt16;

namespace {

// Columns of the copy buffer and the fields they are read from; column 4 is the category
// field, read under its legacy or current name.
struct Column {
  int column;
  const char* field;
};
constexpr Column kColumns[] = {
    {0, "ID"},      {1, "machine_type"}, {2, "type"},     {3, "var_name"},  {4, nullptr},
    {5, "isBitArray"}, {7, "offset_or_bitno"}, {8, "text"}, {9, "page_name"}, {10, "abs_min"},
    {11, "abs_max"}, {12, "min"},        {13, "max"},      {14, "pass"},
};
constexpr Column kCarried[] = {{10, "abs_min"}, {11, "abs_max"}, {12, "min"}, {13, "max"}, {14, "pass"}};

// The copy buffer keeps only the columns read again later: the identity (1, 3, 7) and the
// carried values (10..14). Every row spans columns 0..Fc; a column beyond is a subscript
// failure, kept or not.
constexpr int kKept[] = {1, 3, 7, 10, 11, 12, 13, 14};
constexpr int kNotKept = -1;
constexpr int Slot(int column) {
  for (int k = 0; k < static_cast<int>(std::size(kKept)); ++k) {
    if (kKept[k] == column) return k;
  }
  return kNotKept;
}
using BufferRow = std::array<Value, std::size(kKept)>;

void CheckColumn(std::int16_t fc, int column) {
  if (column < 0 || column > fc) throw SubscriptOutOfRange();
}

const Value& Cell(const std::vector<BufferRow>& buffer, std::int16_t fc, std::size_t row, int column) {
  const BufferRow& r = buffer.at(row);
  CheckColumn(fc, column);
  return r[static_cast<std::size_t>(Slot(column))];
}

// What the take-over needs of the new PRESET_DEFS: its field names and, per identity, the
// first record in table order (as the match query without ORDER BY finds it): its rowid, or
// the index of the record where the build still holds it.
struct FreshTable {
  std::vector<std::string> names;
  presetdb::KeyIndex first;                              // identity -> rowid or held record
  std::int32_t carried[std::size(kCarried)];             // positions of the carried fields, -1: none
  std::int32_t identity[3];                              // machine_type, var_name, offset_or_bitno
  bool keys = false;                                     // all three identity fields exist
};

// The field names, read without reading a record.
FreshTable ReadFields(engine::Database& db) {
  FreshTable t;
  const engine::RecordReader table = db.ReadRecords("PRESET_DEFS");
  t.names = table.FieldNames();
  for (std::size_t k = 0; k < std::size(kCarried); ++k) t.carried[k] = table.FieldIndex(kCarried[k].field);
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
  std::string sql = "SELECT rowid";
  for (std::int32_t i : t.identity) sql += ", " + engine::QuoteIdentifier(t.names[static_cast<std::size_t>(i)]);
  engine::Statement s = db.Prepare(sql + " FROM \"PRESET_DEFS\"");
  while (s.Step()) {
    if (auto key = presetdb::StoredKey(s.Column(1), s.Column(2), s.Column(3))) {
      t.first.Insert(*key, s.Column(0).AsInteger());
    }
  }
}

// The held records' identities as ReadIdentities would find them once written, in the order
// they were added.
void HeldIdentities(const engine::Recordset& held, FreshTable& t) {
  t.first.Reserve(static_cast<std::size_t>(held.HeldCount()));
  for (std::int32_t r = 0; r < held.HeldCount(); ++r) {
    if (auto key = presetdb::StoredKey(held.HeldValue(r, t.identity[0]), held.HeldValue(r, t.identity[1]),
                                       held.HeldValue(r, t.identity[2]))) {
      t.first.Insert(*key, r);
    }
  }
}

// How SQLite stores a value in a field of `declaredType` ("text", "blob", "integer" or "real"
// for the affinities TEXT, BLOB, INTEGER or NUMERIC, REAL), asked of SQLite itself.
// A type that is not a plain type name (with sizes) answers "": it is not put into a query.
std::string AffinityOf(engine::Database& db, const std::string& declaredType) {
  if (declaredType.empty()) return "blob";
  for (char c : declaredType) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != ' ' && c != '_' && c != '(' && c != ')' && c != ',' && c != '.') return "";
  }
  engine::Statement s = db.Prepare("SELECT typeof(CAST(1 AS " + declaredType + "))");
  if (s.ColumnCount() != 1 || !s.Step()) return "";
  return s.Column(0).Text();
}

bool IsInteger(Kind k) { return k == Kind::Byte || k == Kind::Integer || k == Kind::Long || k == Kind::LongLong; }

// True when every held record's identity reads back from the table exactly as held, so matching
// the held values finds what matching the written table finds: texts in fields that keep texts
// as they are, numbers that stay the same number. Anything else is written and read back.
bool HeldIdentitiesUsable(engine::Database& db, const FreshTable& t, const engine::Recordset& held) {
  if (!t.keys) return true;  // no identity is ever asked for
  std::vector<engine::Field> fields = db.TableDefs("PRESET_DEFS").Fields();
  if (fields.size() != t.names.size()) return false;
  std::string affinity[3];
  for (int k = 0; k < 3; ++k) affinity[k] = AffinityOf(db, fields[static_cast<std::size_t>(t.identity[k])].Type());
  auto keepsText = [](const std::string& a) { return a == "text" || a == "blob"; };
  for (std::int32_t r = 0; r < held.HeldCount(); ++r) {
    for (int k = 0; k < 3; ++k) {
      const Kind kind = held.HeldKind(r, t.identity[k]);
      if (kind == Kind::Empty) continue;  // written as NULL, read back as empty
      const bool same = k < 2 ? kind == Kind::String && keepsText(affinity[k])
                              : IsInteger(kind) || (kind == Kind::String && keepsText(affinity[k])) ||
                                    (kind == Kind::Double && affinity[k] != "text" && !affinity[k].empty());
      if (!same) return false;
    }
  }
  return true;
}

}  // namespace

void PresetDatabase::TakeoverMachineCopyMDBData(engine::Database& db,
                                                std::optional<engine::Recordset>& takeover) {
  Procedure proc(dispatcher_, "TakeoverMachineCopyMDBData");
  Procedure fatal(dispatcher_, "TakeoverMachineCopyMDBData", true);
  const std::string exe = env_.ProgramBaseName();
  const std::string ocx = engine::UpperCase(env_.ComponentName());
  const std::string q(1, presetdb::kQuote);
  const std::string br = kMessageBreak;
  auto raiseFatal = [&] {
    fatal.Do([&] { throw Failure{failure_number::kDatabase, exe, "Database-Error - Contact Administrator!"}; });
  };

  std::int16_t fc = 0, fn = 0, c = 0;
  proc.Do([&] { fc = ToInt16(Need(takeover).FieldCount()); });
  // The new table is read once here, as opening it as a record set would read it, but only its
  // field names and the identity of each record are kept. Records this build still holds are
  // matched where they are when their identities would read back unchanged; otherwise they are
  // written first and the table is read.
  std::optional<FreshTable> fresh;
  proc.Do([&] { fresh.emplace(ReadFields(db)); });
  bool inMemory = false;
  if (generated_) {
    if (fresh) Quietly([&] { inMemory = HeldIdentitiesUsable(db, *fresh, *generated_); });
    if (!inMemory) WriteGenerated(false);
  }
  if (fresh && fresh->keys &&
      !proc.Do([&] { inMemory ? HeldIdentities(*generated_, *fresh) : ReadIdentities(db, *fresh); })) {
    fresh.reset();
  }
  proc.Do([&] { fn = ToInt16(Need(fresh).names.size()); });

  // Fields the configuration does not declare would be lost silently: warn.
  if (fc > 15 && env_.AddFieldCount == 0) {
    if (!env_.SilentMode) {
      Answer a = dispatcher_.dialogs().Show(MessageBox{
          "WARNING!" + br + "Machinecopy contains data in fields that won't be taken over!" + br +
              "Configurationfile " + q + ocx + ".CFG" + q + ", missing entry " + q +
              "DataBaseAdditionalFields " + q + br + "If you continue now this data will be lost." + br +
              "Continue?",
          exe, Buttons::YesNo, 2, Icon::Exclamation});
      if (a == Answer::No) {
        proc.Do([&] {
          dispatcher_.WriteErrorLog(exe + " :Database-Error - Contact Administrator!" + " Configurationprogram " +
                                    q + ocx + q + " terminated." + " Please check Configuration in " + q + ocx +
                                    ".CFG" + q + " Restart " + engine::UpperCase(env_.ProgramDirectory()) +
                                    presetdb::kPathSeparator + exe + ".EXE!");
        });
        raiseFatal();
      }
    } else {
      proc.Do([&] {
        dispatcher_.WriteServicePackLog("WARNING!" "Machinecopy contains data in fields that won't be taken over!"
                                        "Configurationfile " + q + ocx + ".CFG" + q + ", missing entry " + q +
                                        "DataBaseAdditionalFields " + q +
                                        "If you continue now this data will be lost." "Continue?");
      });
    }
  }

  // Snapshot of the take-over table: rows 1..C, columns 0..Fc (see BufferRow).
  std::vector<BufferRow> buffer;
  if (takeover) {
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
      if (proc.If([&] { return rs.Eof(); })) {
        c = i;
        break;
      }
    }
    if (c > 0) {
      proc.Do([&] { rs.MoveFirst(); });
      buffer.resize(static_cast<std::size_t>(c) + 1);
      // Field positions are looked up once; a missing field fails on every read, as by name.
      int position[15];
      for (const Column& col : kColumns) {
        const char* name = col.field ? col.field : (hasCategorie ? "categorie" : "category_id");
        position[col.column] = -1;
        Quietly([&] { position[col.column] = rs.FieldIndex(name); });
      }
      for (std::int16_t i : Count16(1, c)) {
        dispatcher_.dialogs().DoEvents();
        for (const Column& col : kColumns) {
          const char* name = col.field ? col.field : (hasCategorie ? "categorie" : "category_id");
          proc.Do([&] {
            int p = position[col.column];
            const int slot = Slot(col.column);
            if (slot == kNotKept && p >= 0 && !rs.Eof()) {
              CheckColumn(fc, col.column);  // the read itself cannot fail here
              return;
            }
            Value v = p >= 0 ? rs.Get(p) : rs.Get(std::string_view(name));
            CheckColumn(fc, col.column);
            if (slot != kNotKept) buffer[static_cast<std::size_t>(i)][static_cast<std::size_t>(slot)] = std::move(v);
          });
        }
        proc.Do([&] { rs.MoveNext(); });
      }
    }
    takeover.reset();
  }

  if (c <= 0) return;

  // Every declared additional field must exist in the new table (positions 1..Fn-1, exact
  // letter case). The outcome cannot change between records, so it is checked once.
  if (env_.AddFieldList) {
    const std::vector<std::string>& list = *env_.AddFieldList;
    for (std::size_t k = 1; k < list.size(); ++k) {
      bool found = false;
      for (std::int16_t p = 1; p < fn && fresh; ++p) {
        if (fresh->names[static_cast<std::size_t>(p)] == list[k]) found = true;
      }
      if (!found) {
        proc.Do([&] {
          dispatcher_.WriteErrorLog("Conflict while attempting to extend database!" "Configurationsfile " + q +
                                    ocx + ".CFG" + q + ", demanded field " + q + engine::UpperCase(list[k]) + q +
                                    "missing in machinecopy-database" + br + "Configuration of " + q + ocx + q +
                                    " aborted.");
        });
        raiseFatal();
        dispatcher_.EndProgram();
      }
    }
  }

  // Each record's match query differs from the others only in its literals. When the query
  // itself cannot run (a field it names is missing), no record is carried over, silently.
  // Preparing it is enough: the table it reads is this build's own, written in this transaction.
  bool queryRuns = Quietly([&] {
    db.PrepareRecordset(presetdb::MatchQuery(env_.AddFieldsSql, Value::String(""), Value::String(""), Value::Long(0)));
  });
  if (!queryRuns || !fresh) return;

  presetdb::PendingTransaction tx(db);
  // The record set's Edit and Update, as one statement per set of assigned fields: the fields
  // in table order under their names in the table, as the record set writes them.
  std::vector<std::pair<std::vector<std::int32_t>, engine::Statement>> updates;
  std::vector<std::int32_t> assigned;
  std::vector<const Value*> values(fresh->names.size(), nullptr);
  auto update = [&](std::int64_t record) {
    if (assigned.empty()) return;
    if (inMemory) {
      for (std::int32_t p : assigned) generated_->SetHeld(static_cast<std::int32_t>(record), p, *values[static_cast<std::size_t>(p)]);
      return;
    }
    const std::int64_t rowid = record;
    std::sort(assigned.begin(), assigned.end());
    engine::Statement* s = nullptr;
    for (auto& [columns, statement] : updates) {
      if (columns == assigned) s = &statement;
    }
    if (!s) {
      std::string sql = "UPDATE " + engine::QuoteIdentifier("PRESET_DEFS") + " SET ";
      for (std::size_t k = 0; k < assigned.size(); ++k) {
        sql += (k ? ", " : "") + engine::QuoteIdentifier(fresh->names[static_cast<std::size_t>(assigned[k])]) +
               " = ?" + std::to_string(k + 1);
      }
      sql += " WHERE rowid = ?" + std::to_string(assigned.size() + 1);
      updates.emplace_back(assigned, db.Prepare(sql));
      s = &updates.back().second;
    }
    int param = 1;
    for (std::int32_t p : assigned) s->BindView(param++, *values[static_cast<std::size_t>(p)]);
    s->Bind(param, Value::LongLong(rowid));
    s->Run();
  };
  tx.CommitAfter(proc, [&] {
    for (std::int16_t i : Count16(1, c)) {
      std::optional<std::string> key;
      auto row = static_cast<std::size_t>(i);
      if (!proc.Do([&] { key = presetdb::WantedKey(Cell(buffer, fc, row, 1), Cell(buffer, fc, row, 3), Cell(buffer, fc, row, 7)); })) continue;
      if (!key) continue;  // its query cannot run: not carried over, without a report
      const std::int64_t* record = fresh->first.Find(*key);
      if (!record) continue;
      assigned.clear();
      for (std::size_t k = 0; k < std::size(kCarried); ++k) {
        const Column& col = kCarried[k];
        proc.Do([&] {
          const Value& v = Cell(buffer, fc, row, col.column);
          const std::int32_t p = fresh->carried[k];
          if (p < 0) {
            throw Failure{engine::engine_error::kItemNotFound, engine::kRecordsetSource,
                          "Item not found in this collection: field '" + std::string(col.field) +
                              "' (PRESET_DEFS) in '" + db.Path() + "'"};
          }
          assigned.push_back(p);
          values[static_cast<std::size_t>(p)] = &v;
        });
      }
      proc.Do([&] { update(*record); });
    }
  });
}

}  // namespace tq
