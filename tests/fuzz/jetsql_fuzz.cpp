// Fuzz target of the Jet SQL handling of the engine layer: random values inside the two query
// shapes the database build runs (the take-over's match query and the renaming query), on a
// real SQLite table holding random records plus records planted to match. A value must only
// ever match the records that hold exactly that value (letter case ignored, as Jet does) —
// a value such as `") OR 1=1 --` matches only a record holding that very text — and the
// build's in-memory shortcuts (take-over keys, renaming by folded name) must find the same
// records as the queries they stand for.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzzsplit.hpp"
#include "internal.hpp"
#include "tq/engine.hpp"

namespace {

using tq::Value;
using tq::fuzz::Fail;
namespace engine = tq::engine;

struct Record {
  std::string machineType;
  std::string varName;
  std::optional<double> offset;  // NULL when the text is no number
};

// The one database of this fuzzing process, kept open: creating a file per input is too slow.
engine::Database& Db() {
  static engine::Engine engine;
  // Never freed, so the clean-up at exit can still read it.
  static const std::string* const dir = [] {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string t = (base / "tq-fuzz-jetsql-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    return new std::string(t);
  }();
  static engine::Database db = [] {
    engine::Database d = engine.CreateDatabase(*dir + "/t.mdb");
    d.Execute("PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;");
    d.Execute(
        "CREATE TABLE PRESET_DEFS (ID INTEGER, machine_type TEXT(50), type INTEGER, part INTEGER,"
        " var_name TEXT(100), category_id INTEGER, isBitArray INTEGER, offset_or_bitno INTEGER,"
        " text TEXT(255), page_name TEXT(50), abs_min DOUBLE, abs_max DOUBLE, min DOUBLE, max "
        "DOUBLE,"
        " pass TEXT(20));");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return d;
  }();
  return db;
}

Value OffsetValue(const std::optional<double>& d) {
  if (!d) return Value();  // NULL reads as the empty value
  return Value::Double(*d);
}

void Fill(engine::Database& db, const std::vector<Record>& records) {
  db.Execute("BEGIN; DELETE FROM PRESET_DEFS;");
  engine::Statement insert = db.Prepare(
      "INSERT INTO PRESET_DEFS (ID, machine_type, var_name, offset_or_bitno, abs_min, pass, part)"
      " VALUES (?1, ?2, ?3, ?4, 0, '', 1)");
  for (std::size_t i = 0; i < records.size(); ++i) {
    insert.Bind(1, Value::Long(static_cast<std::int32_t>(i + 1)));
    insert.Bind(2, Value::String(records[i].machineType));
    insert.Bind(3, Value::String(records[i].varName));
    insert.Bind(4, OffsetValue(records[i].offset));
    insert.Step();
    insert.Reset();
  }
  db.Execute("COMMIT;");
}

std::set<std::int32_t> Ids(engine::Recordset rs) {
  std::set<std::int32_t> ids;
  while (!rs.Eof()) {
    ids.insert(static_cast<std::int32_t>(rs.Get("ID").AsDouble()));
    rs.MoveNext();
  }
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tq::fuzz::Fields f = tq::fuzz::Split(data, size, 3 + 3 * 6);
  const std::string& qType = f.parts[0];
  const std::string& qName = f.parts[1];
  const std::string& qOffset = f.parts[2];
  const std::optional<double> wantedOffset = tq::presetdb::NumericLiteral(qOffset);

  // Random records, then planted ones: the exact values, the same in other letter case, and
  // near misses.
  std::vector<Record> records;
  for (std::size_t i = 3; i + 2 < f.parts.size(); i += 3) {
    if (f.parts[i].empty() && f.parts[i + 1].empty() && f.parts[i + 2].empty()) continue;
    records.push_back({f.parts[i], f.parts[i + 1], tq::presetdb::NumericLiteral(f.parts[i + 2])});
  }
  records.push_back({qType, qName, wantedOffset});
  records.push_back({engine::UpperCase(qType), engine::FoldCase(qName), wantedOffset});
  records.push_back({qType + "x", qName, wantedOffset});
  records.push_back({qType, qName + "\"", wantedOffset});
  records.push_back(
      {qType, qName,
       wantedOffset ? std::optional<double>(*wantedOffset + 1) : std::optional<double>(0)});

  engine::Database& db = Db();
  Fill(db, records);

  // --- The renaming query: every record whose var_name equals the value ----------------------
  {
    const std::string q = "\"";
    const std::string query =
        "SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.Var_Name)=" + q +
        tq::presetdb::JetQuote(qName) + q + "))";
    std::set<std::int32_t> want, folded;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto id = static_cast<std::int32_t>(i + 1);
      if (engine::EqualsIgnoringCase(records[i].varName, qName)) want.insert(id);
      if (engine::FoldCase(records[i].varName) == engine::FoldCase(qName)) folded.insert(id);
    }
    std::set<std::int32_t> got;
    try {
      got = Ids(db.OpenRecordset(query));
    } catch (const tq::Failure& e) {
      std::fprintf(stderr, "%s\n", e.description.c_str());
      Fail("the renaming query failed on a value");
    }
    if (got != want) Fail("the renaming query matched other records than those holding the value");
    if (folded != want)
      Fail("the renaming shortcut (folded names) finds other records than the query");
  }

  // --- The take-over's match query, with the offset as the take-over table gives it ----------
  // A number field gives a number; a text field its text. The build runs the query only when
  // the offset is a plain number (WantedKey), as a query with anything else could not run.
  const Value offsets[] = {Value::String(qOffset),
                           wantedOffset ? Value::Double(*wantedOffset) : Value()};
  for (const Value& offset : offsets) {
    if (offset.IsEmpty()) continue;
    const Value type = Value::String(qType), name = Value::String(qName);
    const std::optional<std::string> key = tq::presetdb::WantedKey(type, name, offset);
    const std::optional<double> number = tq::presetdb::NumericLiteral(offset.Text());
    if (key.has_value() != number.has_value()) Fail("WantedKey and the numeric literal disagree");
    if (!key) continue;
    // Beyond 2^53 doubles and SQLite's integers part ways; bit numbers never get there.
    if (!(std::fabs(*number) < 9.0e15)) continue;

    std::set<std::int32_t> want, shortcut;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Record& r = records[i];
      const auto id = static_cast<std::int32_t>(i + 1);
      if (engine::EqualsIgnoringCase(r.machineType, qType) &&
          engine::EqualsIgnoringCase(r.varName, qName) && r.offset && *r.offset == *number) {
        want.insert(id);
      }
      auto stored = tq::presetdb::StoredKey(Value::String(r.machineType), Value::String(r.varName),
                                            OffsetValue(r.offset));
      if (stored && *stored == *key) shortcut.insert(id);
    }
    std::set<std::int32_t> got;
    try {
      got = Ids(db.OpenRecordset(tq::presetdb::MatchQuery("", type, name, offset)));
    } catch (const tq::Failure& e) {
      std::fprintf(stderr, "%s\n", e.description.c_str());
      Fail("the match query failed on values the build would query");
    }
    if (got != want) Fail("the match query matched other records than those holding the values");
    if (shortcut != want) Fail("the take-over keys find other records than the match query");
  }
  return 0;
}
