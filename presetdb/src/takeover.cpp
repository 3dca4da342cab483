// Machine-copy take-over: limit and pass values of the old PRESET_DEFS carried into the
// matching records of the new one, with the warning and the fatal stop for missing fields.
#include <unordered_map>

#include "internal.hpp"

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

// Row i of the buffer holds columns 0..Fc; a column beyond is a subscript failure.
Value& Cell(std::vector<std::vector<Value>>& buffer, std::size_t row, int column) {
  std::vector<Value>& r = buffer.at(row);
  if (column < 0 || static_cast<std::size_t>(column) >= r.size()) throw SubscriptOutOfRange();
  return r[static_cast<std::size_t>(column)];
}

}  // namespace

void PresetDatabase::TakeoverMachineCopyMDBData(engine::Database& db,
                                                std::optional<engine::Recordset>& takeover) {
  Procedure proc(dispatcher_, "TakeoverMachineCopyMDBData");
  Procedure fatal(dispatcher_, "TakeoverMachineCopyMDBData", true);
  const std::string exe = env_.ProgramBaseName();
  const std::string ocx = engine::UpperCase(env_.ComponentName());
  const std::string q(1, presetdb::kQuote);
  const std::string br = presetdb::kLfCr;
  auto raiseFatal = [&] {
    fatal.Do([&] { throw Failure{failure_number::kDatabase, exe, "Database-Error - Contact Administrator!"}; });
  };

  std::int16_t fc = 0, fn = 0, c = 0;
  proc.Do([&] { fc = ToInt16(Need(takeover).FieldCount()); });
  std::optional<engine::Recordset> fresh;
  proc.Do([&] { fresh.emplace(db.OpenRecordset("PRESET_DEFS")); });
  proc.Do([&] { fn = ToInt16(Need(fresh).FieldCount()); });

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

  // Snapshot of the take-over table: rows 1..C, columns 0..Fc.
  std::vector<std::vector<Value>> buffer;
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
    for (std::int16_t i = 1; i <= c; ++i) {
      proc.Do([&] { rs.MoveNext(); });
      if (proc.If([&] { return rs.Eof(); })) {
        c = i;
        break;
      }
    }
    if (c > 0) {
      proc.Do([&] { rs.MoveFirst(); });
      buffer.assign(static_cast<std::size_t>(c) + 1, std::vector<Value>(static_cast<std::size_t>(fc) + 1));
      // Field positions are looked up once; a missing field fails on every read, as by name.
      int position[15];
      for (const Column& col : kColumns) {
        const char* name = col.field ? col.field : (hasCategorie ? "categorie" : "category_id");
        position[col.column] = -1;
        Quietly([&] { position[col.column] = rs.FieldIndex(name); });
      }
      for (std::int16_t i = 1; i <= c; ++i) {
        dispatcher_.dialogs().DoEvents();
        for (const Column& col : kColumns) {
          const char* name = col.field ? col.field : (hasCategorie ? "categorie" : "category_id");
          proc.Do([&] {
            int p = position[col.column];
            Value v = p >= 0 ? rs.Get(p) : rs.Get(std::string_view(name));
            Cell(buffer, static_cast<std::size_t>(i), col.column) = std::move(v);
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
        if (fresh->FieldName(p) == list[k]) found = true;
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
  bool queryRuns = Quietly([&] {
    db.OpenRecordset(presetdb::MatchQuery(env_.AddFieldsSql, Value::String(""), Value::String(""), Value::Long(0)));
  });
  if (!queryRuns || !fresh) return;

  // The first record in table order for each identity, as the query without ORDER BY finds.
  std::unordered_map<std::string, std::int32_t> first;
  {
    engine::Recordset& n = *fresh;
    std::int32_t iType = n.FieldIndex("machine_type"), iName = n.FieldIndex("var_name"),
                 iOffset = n.FieldIndex("offset_or_bitno");
    for (std::int32_t p = 0; p < n.RecordCount(); ++p) {
      n.Move(p);
      if (auto key = presetdb::StoredKey(n.Get(iType), n.Get(iName), n.Get(iOffset))) first.emplace(*key, p);
    }
  }

  std::optional<engine::Transaction> tx;
  Quietly([&] { tx.emplace(db); });
  auto commit = [&] {
    if (!tx) return;
    engine::Transaction t = std::move(*tx);
    tx.reset();
    t.Commit();
  };
  try {
    for (std::int16_t i = 1; i <= c; ++i) {
      std::optional<std::string> key;
      auto row = static_cast<std::size_t>(i);
      if (!proc.Do([&] { key = presetdb::WantedKey(Cell(buffer, row, 1), Cell(buffer, row, 3), Cell(buffer, row, 7)); })) continue;
      if (!key) continue;  // its query cannot run: not carried over, without a report
      auto hit = first.find(*key);
      if (hit == first.end()) continue;
      proc.Do([&] { fresh->Move(hit->second); });
      proc.Do([&] { fresh->Edit(); });
      for (const Column& col : kCarried) {
        proc.Do([&] { fresh->Set(col.field, Cell(buffer, row, col.column)); });
      }
      proc.Do([&] { fresh->Update(); });
    }
  } catch (const ProgramEnd&) {
    Quietly(commit);
    throw;
  }
  proc.Do(commit);
}

}  // namespace tq
