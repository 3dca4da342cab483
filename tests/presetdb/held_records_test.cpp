// The store of generated records a build holds for the take-over to complete, and the
// identity keys the take-over matches them by.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "held_records.hpp"
#include "internal.hpp"
#include "tq/engine.hpp"

namespace tq::test {
namespace {

// Records held for the table t of a new database made by `sql`.
struct HeldTable {
  explicit HeldTable(const std::string& sql)
      : path(dir / "h.mdb"),
        db((MakeDb(path, sql), engine::Engine().OpenDatabase(path))),
        rs(db, db.OpenRecordset("t", engine::RecordsetMode::AppendOnly)) {}
  TempDir dir;
  std::string path;
  engine::Database db;
  presetdb::HeldRecords rs;
};

TEST(HeldRecords, WaitForWriteAndKeepTheirAssignedFields) {
  HeldTable t(
      "CREATE TABLE t (ID INTEGER, name TEXT(10), x DOUBLE DEFAULT 7); INSERT INTO t VALUES (1, "
      "'a', 1);");
  presetdb::HeldRecords& rs = t.rs;
  const std::string& path = t.path;
  rs.Reserve(2);
  for (int id : {2, 3}) {
    rs.AddNew();
    rs.Set("ID", Value::Integer(static_cast<std::int16_t>(id)));
    std::string name = "n";  // appended: GCC 12 at -O3 warns falsely (-Wrestrict) for "n" + ...
    name += std::to_string(id);
    rs.Set("name", Value::String(name));
    rs.Update();
  }
  ASSERT_EQ(rs.Count(), 2);
  EXPECT_EQ(rs.ValueAt(1, 1), Value::String("n3"));
  EXPECT_EQ(rs.KindAt(0, 0), Kind::Integer);
  EXPECT_EQ(rs.KindAt(0, 2), Kind::Empty) << "never assigned";
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM t"), std::vector<std::string>{"1"})
      << "nothing written yet";

  rs.Assign(0, 1, Value::String("changed"));
  rs.Assign(1, 2, Value::Double(2.5));
  EXPECT_EQ(rs.ValueAt(0, 1), Value::String("changed"));
  EXPECT_THROW(rs.ValueAt(2, 0), Failure);
  EXPECT_THROW(rs.Assign(0, 3, Value()), Failure);
  rs.Write(0);
  rs.Write(1);
  // A field never assigned is left to the table, as Update leaves it.
  EXPECT_EQ(Rows(path, "SELECT ID, name, x FROM t ORDER BY rowid"),
            (std::vector<std::string>{"1|a|1", "2|changed|7", "3|n3|2.5"}));
}

// While a record is added it answers as an append-only record set's buffer does; outside
// AddNew every step fails as the record set's own step fails.
TEST(HeldRecords, AddFailsWhereTheRecordSetFails) {
  HeldTable t("CREATE TABLE t (ID INTEGER, name TEXT(10));");
  presetdb::HeldRecords& rs = t.rs;
  const std::string& path = t.path;
  EXPECT_THROW(rs.Set(0, Value::Integer(1)), Failure) << "no AddNew";
  EXPECT_THROW(rs.Update(), Failure) << "no AddNew";
  EXPECT_THROW(rs.Get("ID"), Failure) << "no current record";
  rs.AddNew();
  rs.Set(0, Value::Integer(4));
  EXPECT_EQ(rs.Get("id"), Value::Integer(4));
  EXPECT_EQ(rs.Get("name"), Value()) << "a new record starts empty";
  EXPECT_THROW(rs.Set(2, Value()), Failure) << "outside the table";
  EXPECT_THROW(rs.Set("missing", Value()), Failure);
  rs.Update();
  EXPECT_THROW(rs.Update(), Failure) << "the record was kept: nothing started";
  EXPECT_EQ(rs.Count(), 1);
  rs.Write(0);
  EXPECT_EQ(Rows(path, "SELECT ID, name FROM t"), std::vector<std::string>{"4|NULL"});
}

// Records kept as recipes: only the kept field waits as a value, the others are built again
// when asked for or written; values assigned later win over both, and a record with a field
// left unassigned is kept whole, as Update keeps it.
TEST(HeldRecords, KeptAsRecipesAreWrittenAsBuiltAgain) {
  HeldTable t("CREATE TABLE t (ID INTEGER, key TEXT(10), text TEXT(20), x DOUBLE DEFAULT 7);");
  presetdb::HeldRecords& rs = t.rs;
  int rebuilds = 0;
  rs.RebuildWith(
      [&](std::uint64_t recipe, presetdb::HeldRecords::RebuiltRecord& out) {
        ++rebuilds;
        out.SetValue(0, Value::Long(static_cast<std::int32_t>(recipe)));
        out.Text(1) = "not used";
        out.Text(2) = "text ";  // appended: see above
        out.Text(2) += std::to_string(recipe);
        out.SetValue(3, Value::Double(0.5));
      },
      {1});
  rs.Reserve(3);
  for (std::uint64_t recipe : {1, 2, 3}) {
    rs.AddNew();
    rs.Set("ID", Value::Long(static_cast<std::int32_t>(recipe)));
    rs.Set("key", Value::String(recipe == 2 ? "K2" : "k"));
    rs.Set("text", Value::String("text " + std::to_string(recipe)));
    if (recipe != 3) rs.Set("x", Value::Double(0.5));  // record 3 leaves x to the table
    rs.UpdateAs(recipe);
  }
  EXPECT_EQ(rebuilds, 0) << "nothing is built again while records are added";
  EXPECT_EQ(rs.ValueAt(1, 1), Value::String("K2")) << "kept as assigned";
  EXPECT_EQ(rs.KindAt(1, 2), Kind::String);
  EXPECT_EQ(rs.ValueAt(1, 2), Value::String("text 2"));
  rs.Assign(0, 2, Value::String("assigned"));
  rs.Assign(0, 1, Value::String("K1"));
  rs.Assign(2, 3, Value::Double(9));
  // Cells of another store: the text moves over, the store may go.
  {
    engine::ValueCells other;
    const engine::ValueCells::Cell text = other.Store(Value::String("from a cell"));
    rs.AssignCell(1, 2, text, other);
    rs.AssignCell(1, 1, text, other);
    rs.AssignCell(1, 3, other.Store(Value::Long(-4)), other);
  }
  EXPECT_EQ(rs.ValueAt(1, 1), Value::String("from a cell"));
  for (int r = 0; r < 3; ++r) rs.Write(r);
  EXPECT_EQ(Rows(t.path, "SELECT ID, key, text, x FROM t ORDER BY rowid"),
            (std::vector<std::string>{"1|K1|assigned|0.5", "2|from a cell|from a cell|-4",
                                      "3|k|text 3|9"}));
}

// Fields whose values the rebuild gives may be only marked while a record is added: a recipe
// record is written as built again, and a record kept whole after all (Complete, or UpdateAs
// with a field left unassigned) gets the rebuilt values, not empty ones.
TEST(HeldRecords, DeferredFieldsTakeTheRebuiltValues) {
  HeldTable t("CREATE TABLE t (ID INTEGER, key TEXT(10), text TEXT(20), x DOUBLE DEFAULT 7);");
  presetdb::HeldRecords& rs = t.rs;
  rs.RebuildWith(
      [&](std::uint64_t recipe, presetdb::HeldRecords::RebuiltRecord& out) {
        out.SetValue(0, Value::Long(static_cast<std::int32_t>(recipe)));
        out.SetValue(1, Value());
        out.Text(2) = "built ";
        out.Text(2) += std::to_string(recipe);
        out.SetValue(3, Value::Double(static_cast<double>(recipe) / 2));
      },
      {1});
  EXPECT_TRUE(rs.IsKept(1));
  EXPECT_FALSE(rs.IsKept(2));
  auto add = [&](std::uint64_t recipe, bool setX) {
    rs.AddNew();
    rs.Set("ID", Value::Long(static_cast<std::int32_t>(recipe)));
    rs.Set("key", Value::String("k"));
    rs.Defer(2);
    if (setX) rs.Defer(3);
  };
  add(1, true);
  rs.UpdateAs(1);  // a recipe
  add(2, true);
  rs.Complete(2);  // met a failure: kept whole
  rs.Update();
  add(3, false);
  rs.UpdateAs(3);  // x left unassigned: kept whole, its text made
  add(4, true);
  rs.Set("text", Value::String("set"));  // assigned after all: its own value
  rs.Complete(4);
  rs.Update();
  EXPECT_EQ(rs.ValueAt(1, 2), Value::String("built 2"));
  for (int r = 0; r < 4; ++r) rs.Write(r);
  EXPECT_EQ(
      Rows(t.path, "SELECT ID, key, text, x FROM t ORDER BY rowid"),
      (std::vector<std::string>{"1|k|built 1|0.5", "2|k|built 2|1", "3|k|built 3|7", "4|k|set|2"}));
}

}  // namespace
}  // namespace tq::test

namespace tq::test {
namespace {

// The take-over's keys built from cells equal those built from values, for every kind an
// identity can be read as: the same records match, the same ones never do, the same failures.
TEST(IdentityKeys, FromCellsEqualTheKeysFromValues) {
  const std::vector<Value> texts = {Value::String("M1"),
                                    Value::String("m1"),
                                    Value::String("Ärger"),
                                    Value::String(""),
                                    Value::Long(7),
                                    Value::Double(7.5),
                                    Value(),
                                    Value::Null()};
  const std::vector<Value> offsets = {Value::Long(12),
                                      Value::Integer(-3),
                                      Value::LongLong(1LL << 40),
                                      Value::Double(7.5),
                                      Value::Double(0.1 + 0.2),
                                      Value::Double(-0.0),
                                      Value::String(" 12 "),
                                      Value::String("1E+3"),
                                      Value::String("12abc"),
                                      Value::String(""),
                                      Value::Byte(200),
                                      Value::Boolean(true),
                                      Value(),
                                      Value::Null()};
  engine::ValueCells store;
  std::string key = "stale";
  for (const Value& type : texts) {
    for (const Value& name : texts) {
      for (const Value& offset : offsets) {
        const engine::ValueCells::Cell a = store.Store(type), b = store.Store(name),
                                       c = store.Store(offset);
        const presetdb::StoredValue ta{a, store}, nb{b, store}, oc{c, store};
        auto outcome = [&](auto make) -> std::string {
          try {
            return make();
          } catch (const Failure& f) {
            return "failure " + std::to_string(f.number);
          }
        };
        const std::string what = std::string(type.TypeName()) + "/" + std::string(name.TypeName()) +
                                 "/" + std::string(offset.TypeName());
        EXPECT_EQ(outcome([&] {
                    return presetdb::StoredKeyInto(key, ta, nb, oc) ? key : std::string("none");
                  }),
                  outcome([&] { return presetdb::StoredKey(type, name, offset).value_or("none"); }))
            << what;
        EXPECT_EQ(outcome([&] {
                    return presetdb::WantedKeyInto(key, ta, nb, oc) ? key : std::string("none");
                  }),
                  outcome([&] { return presetdb::WantedKey(type, name, offset).value_or("none"); }))
            << what;
      }
    }
  }
}

}  // namespace
}  // namespace tq::test
