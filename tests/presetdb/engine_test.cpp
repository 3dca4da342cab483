// The engine layer on real SQLite files: Jet SQL shapes, literals, letter case, values,
// record sets, table definitions, transactions and the failures a user can cause.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "rows.hpp"
#include "tq/engine.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

using engine::Engine;

// One row of the translation table: name labels the test instance through kRowName, jet is the
// text given to TranslateJetSql and sqlite is the exact text it must return.
struct TranslationRow {
  const char* name;
  const char* jet;
  const char* sqlite;
};

class JetTranslation : public ::testing::TestWithParam<TranslationRow> {};

TEST_P(JetTranslation, GivesSqliteText) {
  // The whole strings are compared, so a stray space or a missing COLLATE JETNOCASE fails the row.
  // The rows show that every literal, whether double- or single-quoted, ends up single-quoted and
  // followed by COLLATE JETNOCASE. Bracketed names become double-quoted identifiers, and only a
  // semicolon at the very end is dropped.
  EXPECT_EQ(engine::TranslateJetSql(GetParam().jet), GetParam().sqlite);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, JetTranslation,
    ::testing::Values(
        TranslationRow{"DoubleQuotedLiteral", "SELECT a FROM t WHERE b = \"x\"",
                       "SELECT a FROM t WHERE b = 'x' COLLATE JETNOCASE"},
        TranslationRow{"DoubledQuoteInside", "WHERE b = \"say \"\"hi\"\"\"",
                       "WHERE b = 'say \"hi\"' COLLATE JETNOCASE"},
        TranslationRow{"SingleQuoteInsideDoubleQuoted", "WHERE b = \"O'Brien\"",
                       "WHERE b = 'O''Brien' COLLATE JETNOCASE"},
        TranslationRow{"SingleQuotedLiteralKept", "WHERE b = 'it''s'", "WHERE b = 'it''s' COLLATE JETNOCASE"},
        TranslationRow{"BracketedName", "SELECT [my field] FROM [T 1]", "SELECT \"my field\" FROM \"T 1\""},
        TranslationRow{"ClosingSemicolonDropped", "SELECT * From t;  ", "SELECT * From t"},
        TranslationRow{"SemicolonInsideLiteralKept", "WHERE b = \"a;b\";", "WHERE b = 'a;b' COLLATE JETNOCASE"}),
    kRowName);
// clang-format on

TEST(JetTranslationFailure, UnterminatedLiteralIsASyntaxFailure) {
  // A try block with FAIL is used instead of EXPECT_THROW so the caught Failure's number and
  // description can be inspected.
  try {
    engine::TranslateJetSql("SELECT * FROM t WHERE a = \"open");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, engine::engine_error::kSyntax);
    // The description must quote the literal from its opening quote, here "open, so the user can
    // find where the text went wrong.
    EXPECT_NE(f.description.find("\"open"), std::string::npos);
  }
}

// A table whose values make wrong dialect handling visible: a value equal to a column name,
// letter-case variants, quotes.
class QueryShapes : public ::testing::Test {
 protected:
  // Each test writes a fresh file into its own TempDir. Record 1 holds the text machine_type,
  // which is also a column name. Records 2 and 3 differ only in the letter case of both text
  // fields. Records 4 to 6 hold non-ASCII letters, a double quote and an apostrophe.
  void SetUp() override {
    path = dir / "q.mdb";
    MakeDb(path,
           "CREATE TABLE PRESET_DEFS (ID INTEGER, machine_type TEXT(50), var_name TEXT(50), "
           "offset_or_bitno INTEGER);"
           "INSERT INTO PRESET_DEFS VALUES (1, 'M1', 'machine_type', 1);"
           "INSERT INTO PRESET_DEFS VALUES (2, 'M1', 'Speed', 2);"
           "INSERT INTO PRESET_DEFS VALUES (3, 'm1', 'SPEED', 2);"
           "INSERT INTO PRESET_DEFS VALUES (4, 'M1', 'Ärger_Šum', 3);"
           "INSERT INTO PRESET_DEFS VALUES (5, 'M1', 'say \"hi\"', 4);"
           "INSERT INTO PRESET_DEFS VALUES (6, 'M1', 'O''Brien', 5);");
  }
  // Opens a new Engine and Database on every call, so each query sees the file as it is on disk.
  // Returns the ID of each record in the order the recordset yields them; a query matching nothing
  // gives an empty vector.
  std::vector<std::int32_t> Ids(const std::string& query) {
    Engine e;
    engine::Database db = e.OpenDatabase(path);
    engine::Recordset rs = db.OpenRecordset(query);
    std::vector<std::int32_t> ids;
    // There is no MoveFirst: a freshly opened recordset stands on its first record, or at Eof when
    // it is empty.
    for (; !rs.Eof(); rs.MoveNext())
      ids.push_back(static_cast<std::int32_t>(rs.Get("ID").AsInteger()));
    return ids;
  }
  // Kept as a member so the directory and its file outlive every Ids call the test makes.
  TempDir dir;
  std::string path;
};

// A query and the IDs it must yield, in recordset order. Only the ORDER BY row checks a sort; the
// others expect table order.
struct ShapeRow {
  const char* name;
  const char* query;
  std::vector<std::int32_t> ids;
};

// Adds a parameter to the QueryShapes fixture, so each ShapeRow runs against its own fresh copy of
// the six records.
class QueryShapesRows : public QueryShapes, public ::testing::WithParamInterface<ShapeRow> {};

TEST_P(QueryShapesRows, FindTheRecordsJetFinds) {
  // For example, AsciiLetterCaseIgnored compares with "speed", which matches Speed (ID 2) and
  // SPEED (ID 3) and gives {2, 3}. A case-sensitive comparison would give an empty vector and fail
  // the row.
  EXPECT_EQ(Ids(GetParam().query), GetParam().ids);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, QueryShapesRows,
    ::testing::Values(
        ShapeRow{"LiteralEqualToAColumnNameIsAString",
                 "SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.var_name)=\"machine_type\"))", {1}},
        ShapeRow{"AsciiLetterCaseIgnored",
                 "SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.Var_Name)=\"speed\"))", {2, 3}},
        ShapeRow{"Windows1252LettersCaseIgnored",
                 "SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.var_name)=\"äRGER_šUM\"))", {4}},
        ShapeRow{"DoubledQuoteMatchesQuote",
                 "SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.var_name)=\"say \"\"hi\"\"\"))", {5}},
        ShapeRow{"ApostropheInDoubleQuotedLiteral",
                 "SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.var_name)=\"o'brien\"))", {6}},
        ShapeRow{"TripleConditionWithClosingSemicolon",
                 "SELECT PRESET_DEFS.ID, PRESET_DEFS.machine_type From PRESET_DEFS  WHERE (((PRESET_DEFS.machine_type)=\"M1\")"
                 " AND ((PRESET_DEFS.var_name)=\"SPEED\")  AND ((PRESET_DEFS.offset_or_bitno)=2));",
                 {2, 3}},
        ShapeRow{"LowerCaseKeywordsAndOrderBy",
                 "select PRESET_DEFS.* from PRESET_DEFS order by PRESET_DEFS.ID desc", {6, 5, 4, 3, 2, 1}},
        ShapeRow{"TableName", "PRESET_DEFS", {1, 2, 3, 4, 5, 6}}),
    kRowName);
// clang-format on

TEST_F(QueryShapes, EditsThroughAQueryReachTheTable) {
  {
    // Engine, database and recordset live in this block and end before Rows reads the file, so the
    // check sees what was actually written.
    Engine e;
    engine::Database db = e.OpenDatabase(path);
    engine::Recordset rs = db.OpenRecordset(
        "SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.var_name)=\"speed\"))");
    // Both Speed and SPEED match "speed". The loop below proves something only if both records are
    // there to edit.
    ASSERT_EQ(rs.RecordCount(), 2);
    for (; !rs.Eof(); rs.MoveNext()) {
      rs.Edit();
      // The field is named VAR_NAME while the column is var_name, so Set must look fields up
      // ignoring letter case.
      rs.Set("VAR_NAME", Value::String("Velocity"));
      // Each Update writes the current record before MoveNext leaves it; both edits must reach the
      // table, not just the recordset.
      rs.Update();
    }
  }
  // Rows gives each record as its fields joined by "|".
  EXPECT_EQ(Rows(path, "SELECT ID, var_name FROM PRESET_DEFS WHERE ID IN (2, 3) ORDER BY ID"),
            (std::vector<std::string>{"2|Velocity", "3|Velocity"}));
}

// bytes is a std::string so it can carry zero bytes. says is a fragment the failure description
// must contain.
struct BadFileRow {
  const char* name;
  std::string bytes;
  const char* says;
};

class NotADatabase : public ::testing::TestWithParam<BadFileRow> {};

TEST_P(NotADatabase, IsAFailureNamingTheFile) {
  TempDir dir;
  std::string path = dir / "bad.mdb";
  // The raw bytes are written as given, so the EmptyFile row yields a zero-length file.
  WriteFile(path, GetParam().bytes);
  try {
    Engine().OpenDatabase(path);
    FAIL() << "opened";
  } catch (const Failure& f) {
    // All three bad files report kNotADatabase with the engine source; they differ only in
    // wording. A file starting like a Jet file is told apart and described as read and written by
    // the Windows program.
    EXPECT_EQ(f.number, engine::engine_error::kNotADatabase);
    EXPECT_EQ(f.source, engine::kEngineSource);
    EXPECT_NE(f.description.find(path), std::string::npos) << f.description;
    EXPECT_NE(f.description.find(GetParam().says), std::string::npos) << f.description;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, NotADatabase,
    ::testing::Values(
        BadFileRow{"EmptyFile", "", "not an SQLite database"},
        BadFileRow{"TextFile", std::string(4096, 'x'), "not an SQLite database"},
        BadFileRow{"JetFile", std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(2000, '\0'),
                   "read and written by the Windows program"}),
    kRowName);
// clang-format on

TEST(EngineFailures, CarryNumberSourceAndContext) {
  TempDir dir;
  std::string path = dir / "db.mdb";
  try {
    // A path with no file behind it must fail with kFileNotFound and the path in the description.
    Engine().OpenDatabase(path);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, engine::engine_error::kFileNotFound);
    EXPECT_NE(f.description.find(path), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "opening must never create a file";
  MakeDb(path, "CREATE TABLE t (a INTEGER)");
  engine::Database db = Engine().OpenDatabase(path);
  try {
    // Table x does not exist. The failure must carry the database source and a description in user
    // terms naming both file and table. SQLite's own message and the query text belong in the
    // detail, never in the description.
    db.OpenRecordset("SELECT x.* From x WHERE (((x.a)=1))");
    FAIL();
  } catch (const Failure& f) {
    // Only the sign of the number is checked here.
    EXPECT_LT(f.number, 0);
    EXPECT_EQ(f.source, engine::kDatabaseSource);
    EXPECT_NE(f.description.find("'" + path + "' has no table x: the table x cannot be read."),
              std::string::npos)
        << f.description;
    EXPECT_NE(f.detail.find("no such table: x"), std::string::npos) << f.detail;
    EXPECT_NE(f.detail.find("From x WHERE"), std::string::npos) << f.detail;
    EXPECT_EQ(f.description.find("WHERE"), std::string::npos) << "the query is the detail's only";
  }
  // Opening an empty table succeeds; the recordset simply holds no record.
  engine::Recordset rs = db.OpenRecordset("t");
  try {
    // Asking for a field the table lacks throws kItemNotFound rather than giving an empty value.
    rs.Get("missing");
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, engine::engine_error::kItemNotFound);
  }
  EXPECT_THROW(rs.MoveFirst(), Failure);  // empty: no current record
  EXPECT_THROW(rs.Update(), Failure);     // neither AddNew nor Edit
}

TEST(EngineValues, KeepTheirStoredKind) {
  if (Engine::SqliteThroughOdbc())
    GTEST_SKIP() << "Through ODBC a value's kind follows its column's declared type, as on Jet: "
                    "the SQLite ODBC driver gives no stored kind for an untyped column.";
  TempDir dir;
  std::string path = dir / "v.mdb";
  MakeDb(path,
         "CREATE TABLE t (a, b, c, d, e);"
         "INSERT INTO t VALUES (NULL, 7, 5000000000, 1.5, 'x');");
  engine::Recordset rs = Engine().OpenDatabase(path).OpenRecordset("t");
  // A stored NULL comes back as Kind::Empty; only its kind is compared here.
  EXPECT_EQ(rs.Get(0).kind(), Kind::Empty);
  EXPECT_EQ(rs.Get(1), Value::Long(7));
  EXPECT_EQ(rs.Get(2), Value::LongLong(5000000000));
  EXPECT_EQ(rs.Get(3), Value::Double(1.5));
  EXPECT_EQ(rs.Get(4), Value::String("x"));
}

TEST(EngineRecordsets, AddNewCountsAndTransactionsRollBackUnlessCommitted) {
  TempDir dir;
  std::string path = dir / "r.mdb";
  MakeDb(path, "CREATE TABLE t (ID INTEGER, name TEXT(10)); INSERT INTO t VALUES (1, 'a');");
  engine::Database db = Engine().OpenDatabase(path);
  {
    engine::Recordset rs = db.OpenRecordset("t");
    EXPECT_EQ(rs.RecordCount(), 1);
    // The transaction begins after the recordset is open. Its destructor at the end of the block,
    // with no Commit, undoes the Update.
    engine::Transaction tx(db);
    rs.AddNew();
    rs.Set("ID", Value::Integer(2));
    rs.Set("name", Value::String("b"));
    EXPECT_EQ(rs.Get("name"), Value::String("b")) << "the buffer is readable while adding";
    rs.Update();
    // RecordCount counts the added record at once, 1 + 1 = 2, even though nothing is committed
    // yet.
    EXPECT_EQ(rs.RecordCount(), 2);
  }  // not committed
  // Rows reads the file on its own; a count of "1" shows the add was rolled back.
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM t"), std::vector<std::string>{"1"});
  {
    engine::Recordset rs = db.OpenRecordset("t");
    engine::Transaction tx(db);
    rs.AddNew();
    // Index 0 is the ID field. name is never set, so it is stored as NULL, which Rows shows as
    // "NULL".
    rs.Set(0, Value::Integer(3));
    rs.Update();
    tx.Commit();
  }
  // ORDER BY rowid follows insertion order, so 3 comes after 1.
  EXPECT_EQ(Rows(path, "SELECT ID, name FROM t ORDER BY rowid"),
            (std::vector<std::string>{"1|a", "3|NULL"}));
}

// Held records keep each value as it was read or stored, kind included.
TEST(EngineRecordsets, HeldRecordsGiveBackEveryKindAsStored) {
  if (Engine::SqliteThroughOdbc())
    GTEST_SKIP() << "Through ODBC a value's kind follows its column's declared type, as on Jet: "
                    "the SQLite ODBC driver gives no stored kind for an untyped column.";
  TempDir dir;
  std::string path = dir / "k.mdb";
  // Each column gets a different kind in each of the two records. a holds 1 then NULL, b holds
  // 3000000000 then empty text, c holds -0.5 then a two-byte blob, and d holds 'x' then 2.0.
  MakeDb(path,
         "CREATE TABLE t (a, b, c, d);"
         "INSERT INTO t VALUES (1, 3000000000, -0.5, 'x'), (NULL, '', X'00FF', 2.0);");
  engine::Database db = Engine().OpenDatabase(path);
  engine::Recordset rs = db.OpenRecordset("t");
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Get(0), Value::Long(1));
  EXPECT_EQ(rs.Get(1), Value::LongLong(3000000000));
  EXPECT_EQ(rs.Get(2), Value::Double(-0.5));
  EXPECT_EQ(rs.Get(3), Value::String("x"));
  rs.MoveNext();
  // A NULL reads as Value(), the default value, the same Empty kind seen above.
  EXPECT_EQ(rs.Get(0), Value());
  EXPECT_EQ(rs.Get(1), Value::String(""));
  // A blob comes back as a String holding its raw bytes, zero byte included.
  EXPECT_EQ(rs.Get(2), Value::String(std::string("\0\xFF", 2)));
  EXPECT_EQ(rs.Get(3), Value::Double(2.0));

  // These kinds (Byte, Integer, Single, Boolean) have no SQLite storage class of their own. After
  // Update, the held record must still give each one back with its kind, not as what the file
  // stored.
  const std::vector<Value> stored = {Value::Byte(200), Value::Integer(-7), Value::Single(1.25f),
                                     Value::Boolean(true)};
  // The edit values include Null, which is distinct from the empty Value(). They also include text
  // with an embedded zero byte and a LongLong replacing a Boolean.
  const std::vector<Value> edited = {Value::Null(), Value::String(std::string("a\0b", 3)), Value(),
                                     Value::LongLong(-1)};
  // AddNew appends a third record to the held ones, at position 2.
  rs.AddNew();
  for (std::int32_t i = 0; i < 4; ++i) rs.Set(i, stored[static_cast<std::size_t>(i)]);
  rs.Update();
  // Move takes a zero-based record index, not a relative step: Move(2) reaches the record just
  // added.
  rs.Move(2);
  for (std::int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(rs.Get(i), stored[static_cast<std::size_t>(i)]) << i;
  rs.MoveFirst();
  rs.Edit();
  for (std::int32_t i = 0; i < 4; ++i) rs.Set(i, edited[static_cast<std::size_t>(i)]);
  rs.Update();
  for (std::int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(rs.Get(i), edited[static_cast<std::size_t>(i)]) << i;
  // This second edit writes only field 3. Fields not Set keep the values the first edit gave them.
  rs.Edit();
  rs.Set(3, Value::String("y"));
  rs.Update();
  EXPECT_EQ(rs.Get(1), Value::String(std::string("a\0b", 3)))
      << "fields not written keep their values";
  EXPECT_EQ(rs.Get(3), Value::String("y"));
  // Move(1) goes to the second record read from the file, whose blob must be unchanged.
  rs.Move(1);
  EXPECT_EQ(rs.Get(2), Value::String(std::string("\0\xFF", 2))) << "other records are untouched";
}

// A value bound from its cell is stored as the value itself binds, every kind; a kind the file
// cannot hold fails alike.
TEST(EngineStatements, CellsBindAsTheirValues) {
  TempDir dir;
  const std::string path = dir / "c.mdb";
  // v has no declared type, so typeof(v) shows exactly how each value was bound.
  MakeDb(path, "CREATE TABLE t (way TEXT(5), v);");
  const std::vector<Value> values = {Value(),
                                     Value::Null(),
                                     Value::Byte(200),
                                     Value::Integer(-7),
                                     Value::Long(1 << 30),
                                     Value::LongLong(1LL << 40),
                                     Value::Single(1.5f),
                                     Value::Double(-0.25),
                                     Value::String("text 'q'"),
                                     Value::String(""),
                                     Value::Boolean(true),
                                     Value::Boolean(false)};
  {
    engine::Database db = Engine().OpenDatabase(path);
    engine::Statement insert = db.Prepare("INSERT INTO t (way, v) VALUES (?, ?)");
    engine::ValueCells cells;
    // Each value is inserted twice, once tagged 'value' through BindView and once tagged 'cell'
    // through BindCell. The two binding paths therefore alternate in rowid order.
    for (const Value& v : values) {
      insert.Bind(1, Value::String("value"));
      insert.BindView(2, v);
      insert.Run();
      insert.Bind(1, Value::String("cell"));
      insert.BindCell(2, cells.Store(v), cells);
      insert.Run();
    }
    // Currency is a kind the file cannot hold; both binding paths must reject it with a Failure.
    const Value unstorable = Value::OfKind(Kind::Currency);
    EXPECT_THROW(insert.BindView(2, unstorable), Failure);
    EXPECT_THROW(insert.BindCell(2, cells.Store(unstorable), cells), Failure);
  }
  // The two lists must match row by row, in storage class and value, for all 12 values.
  EXPECT_EQ(Rows(path, "SELECT typeof(v), v FROM t WHERE way = 'cell' ORDER BY rowid"),
            Rows(path, "SELECT typeof(v), v FROM t WHERE way = 'value' ORDER BY rowid"));
  // 2 × 12 = 24 rows. The rejected Currency binds add none.
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM t").front(), std::to_string(2 * values.size()));
}

TEST(EngineRecordsets, AppendOnlyWritesWithoutHoldingRecords) {
  TempDir dir;
  std::string path = dir / "a.mdb";
  MakeDb(path, "CREATE TABLE t (ID INTEGER, name TEXT(10)); INSERT INTO t VALUES (1, 'a');");
  engine::Database db = Engine().OpenDatabase(path);
  {
    // AppendOnly holds no records, so RecordCount is 0 and Eof is true although the table already
    // has a record. The fields are still known: FieldCount is 2.
    engine::Recordset rs = db.OpenRecordset("t", engine::RecordsetMode::AppendOnly);
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.FieldCount(), 2);
    for (int id : {2, 3}) {
      rs.AddNew();
      // Value::Integer is given an int16_t here, hence the cast.
      rs.Set("ID", Value::Integer(static_cast<std::int16_t>(id)));
      EXPECT_EQ(rs.Get("ID"), Value::Integer(static_cast<std::int16_t>(id)))
          << "the buffer is readable while adding";
      // A field not yet set in the new record reads as the empty Value().
      EXPECT_EQ(rs.Get("name"), Value()) << "a new record starts empty";
      rs.Set(1, Value::String("n" + std::to_string(id)));
      rs.Update();
    }
    // After two adds there are still no held records. There is no current record, so Get and Edit
    // throw.
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_TRUE(rs.Eof());
    EXPECT_THROW(rs.Get(0), Failure);
    EXPECT_THROW(rs.Edit(), Failure);
  }
  EXPECT_EQ(Rows(path, "SELECT ID, name FROM t ORDER BY rowid"),
            (std::vector<std::string>{"1|a", "2|n2", "3|n3"}));
  // A missing table fails when the recordset opens, even though append-only reads no records.
  EXPECT_THROW(db.OpenRecordset("missing", engine::RecordsetMode::AppendOnly), Failure);
}

TEST(EngineRecordsets, RecordsKnowTheirKeysAndPositions) {
  TempDir dir;
  std::string path = dir / "m.mdb";
  // Deleting ID 2 leaves rowids 1 and 3, so rowids and places in table order differ for the second
  // record.
  MakeDb(path,
         "CREATE TABLE t (ID INTEGER, name TEXT(10)); INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, "
         "'c');"
         "DELETE FROM t WHERE ID = 2;");
  engine::Database db = Engine().OpenDatabase(path);
  engine::Recordset rs = db.OpenRecordset("t");
  // The rowids where the file has them; else the places in table order.
  EXPECT_EQ(rs.KeyAt(0), 1);
  // With row keys, KeyAt gives the rowid, 3. On the keyless layer it gives the place in table
  // order counted from 1, so 2.
  EXPECT_EQ(rs.KeyAt(1), db.RowKeys() ? 3 : 2);
  // Index 2 is past the two records and throws.
  EXPECT_THROW(rs.KeyAt(2), Failure);
  EXPECT_EQ(rs.AbsolutePosition(), 0);
  rs.Move(1);
  EXPECT_EQ(rs.AbsolutePosition(), 1);
  EXPECT_EQ(rs.Get("name"), Value::String("c"));
  rs.MoveNext();
  // Past the last record, AbsolutePosition equals the record count, 2.
  EXPECT_EQ(rs.AbsolutePosition(), 2) << "at the end";
  EXPECT_TRUE(rs.Eof());
}

// An edit reaches its own record and no other: by the key where records have one, by the values
// it was read with where they have none (NULLs included).
TEST(EngineRecordsets, AnEditChangesItsOwnRecordOnly) {
  TempDir dir;
  std::string path = dir / "e.mdb";
  // Records 1 and 2 share name and a NULL x. Record 3 has a NULL name, and record 4's name differs
  // from theirs only in case. An edit matching on too few fields, ignoring letter case or
  // comparing NULL with = would reach the wrong records or none.
  MakeDb(path,
         "CREATE TABLE t (ID INTEGER, name TEXT(10), x DOUBLE);"
         "INSERT INTO t VALUES (1, 'a', NULL), (2, 'a', NULL), (3, NULL, 1.5), (4, 'A', 0.25);");
  engine::Database db = Engine().OpenDatabase(path);
  {
    // A record opened through a query with WHERE must still lead back to table record ID 2.
    engine::Recordset match = db.OpenRecordset("SELECT t.* FROM t WHERE ((t.ID)=2);");
    ASSERT_EQ(match.RecordCount(), 1);
    match.Edit();
    match.Set("x", Value::Double(9));
    match.Update();
  }
  {
    engine::Recordset whole = db.OpenRecordset("t");
    // Index 2 is ID 3, the record whose name is NULL.
    whole.Move(2);
    whole.Edit();
    whole.Set("name", Value::String("c"));
    whole.Update();
    // Index 3 is ID 4. Setting Value() stores NULL in x.
    whole.Move(3);
    whole.Edit();
    whole.Set("x", Value());
    whole.Update();
  }
  engine::Recordset after = db.OpenRecordset("SELECT t.ID, t.name, t.x FROM t ORDER BY t.ID;");
  std::vector<std::string> rows;
  for (; !after.Eof(); after.MoveNext())
    rows.push_back(after.Get(0).Text() + "|" + after.Get(1).Text() + "|" + after.Get(2).Text());
  // Only ID 2 gets x = 9, although ID 1 held the same name and x when the edit was read.
  EXPECT_EQ(rows, (std::vector<std::string>{"1|a|", "2|a|9", "3|c|1.5", "4|A|"}));
}

// Every record whose field equals the value, letter case ignored as Jet ignores it.
TEST(EngineStatements, UpdateWhereEqualIgnoresLetterCase) {
  TempDir dir;
  std::string path = dir / "w.mdb";
  MakeDb(
      path,
      "CREATE TABLE PRESET_DEFS (ID INTEGER, Var_Name TEXT(20));"
      "INSERT INTO PRESET_DEFS VALUES (1, 'Motor.Ä'), (2, 'motor.ä'), (3, 'Motor.B'), (4, NULL);");
  engine::Database db = Engine().OpenDatabase(path);
  // Both field names refer to the one column Var_Name in different letter case, so each must be
  // resolved ignoring case.
  engine::Statement s = db.PrepareUpdateWhereEqual("PRESET_DEFS", "var_name", "Var_Name");
  // Parameter 1 is the value written; parameter 2 is the value compared.
  s.Bind(1, Value::String("New"));
  // "MOTOR.Ä" matches Motor.Ä and motor.ä once Ä and ä fold alike, but not Motor.B. NULL equals
  // nothing, so record 4 stays NULL and reads as "".
  s.Bind(2, Value::String("MOTOR.Ä"));
  s.Run();
  engine::Recordset after =
      db.OpenRecordset("SELECT PRESET_DEFS.Var_Name FROM PRESET_DEFS ORDER BY PRESET_DEFS.ID;");
  std::vector<std::string> names;
  for (; !after.Eof(); after.MoveNext()) names.push_back(after.Get(0).Text());
  EXPECT_EQ(names, (std::vector<std::string>{"New", "New", "Motor.B", ""}));
}

TEST(EngineRecordReader, ReadsWhatARecordSetHolds) {
  TempDir dir;
  std::string path = dir / "r.mdb";
  // ID 1 is deleted and ID 4 added, so the rowids 2, 3, 4 differ from the places 1, 2, 3.
  MakeDb(path,
         "CREATE TABLE t (ID INTEGER, Name TEXT(10), x DOUBLE);"
         "INSERT INTO t VALUES (1, 'a', 1.5), (2, NULL, NULL), (3, 'c', 2); DELETE FROM t WHERE ID "
         "= 1;"
         "INSERT INTO t VALUES (4, 'd', -1);");
  engine::Database db = Engine().OpenDatabase(path);
  for (const std::string text :
       {"t", "SELECT t.Name, t.ID From t WHERE t.x < 3 ORDER BY t.ID DESC;"}) {
    engine::Recordset rs = db.OpenRecordset(text);
    engine::RecordReader reader = db.ReadRecords(text);
    ASSERT_EQ(static_cast<std::int32_t>(reader.FieldNames().size()), rs.FieldCount()) << text;
    for (std::int32_t i = 0; i < rs.FieldCount(); ++i)
      EXPECT_EQ(reader.FieldNames()[static_cast<std::size_t>(i)], rs.FieldName(i));
    // Both readers find "NAME" ignoring case. The reader gives -1 for an unknown name instead of
    // throwing.
    EXPECT_EQ(reader.FieldIndex("NAME"), rs.FieldIndex("NAME"));
    EXPECT_EQ(reader.FieldIndex("none"), -1);
    int n = 0;
    // reader.Next() must be called before the first Get and returns false past the end. A
    // Recordset, by contrast, starts on its first record.
    for (; reader.Next(); rs.MoveNext(), ++n) {
      ASSERT_FALSE(rs.Eof()) << text;
      for (std::int32_t i = 0; i < rs.FieldCount(); ++i)
        EXPECT_EQ(reader.Get(i), rs.Get(i)) << text;
    }
    EXPECT_TRUE(rs.Eof()) << text;
    // For the query, x < 3 holds only for IDs 4 and 3; the NULL x of ID 2 does not compare. Both
    // readers therefore yield 2 records.
    EXPECT_EQ(n, rs.RecordCount());
  }
  engine::RecordReader rows = db.ReadRecords("t");
  std::vector<std::int64_t> rowids;
  while (rows.Next()) rowids.push_back(rows.Key());
  // Key gives the rowid where the file has row keys, and otherwise the place in table order
  // counted from 1.
  EXPECT_EQ(rowids, db.RowKeys() ? (std::vector<std::int64_t>{2, 3, 4})
                                 : (std::vector<std::int64_t>{1, 2, 3}));
  // ReadRecords fails at once for a missing table.
  EXPECT_THROW(db.ReadRecords("missing"), Failure);
}

TEST(EnginePrepareRecordset, FailsWhereOpeningFailsForTheTextItself) {
  TempDir dir;
  std::string path = dir / "p.mdb";
  MakeDb(path, "CREATE TABLE t (ID INTEGER, Name TEXT(10))");
  engine::Database db = Engine().OpenDatabase(path);
  for (const char* text : {"t", "SELECT t.ID From t WHERE (((t.Name)=\"x\"));"}) {
    // The table is empty; preparing needs no records, only a valid text.
    EXPECT_NO_THROW(db.PrepareRecordset(text)) << text;
  }
  for (const char* text :
       {"missing", "SELECT t.unit From t", "SELECT t.ID From t WHERE t.Name = \"open"}) {
    // The three texts fail for themselves: a missing table, a missing column, and an unterminated
    // literal. Preparing must fail exactly where opening does.
    EXPECT_THROW(db.PrepareRecordset(text), Failure) << text;
    EXPECT_THROW(db.OpenRecordset(text), Failure) << text;
  }
}

TEST(EngineStatements, TextsBoundWithoutCopyAreDroppedOnReset) {
  TempDir dir;
  std::string path = dir / "b.mdb";
  MakeDb(path, "CREATE TABLE t (Name TEXT)");
  engine::Database db = Engine().OpenDatabase(path);
  engine::Statement insert = db.Prepare("INSERT INTO t VALUES (?1)");
  {
    Value text = Value::String(std::string(100, 'x'));
    // BindView binds the text without copying it, and the Value ends with the block. Reset must
    // drop that binding, so the next Step does not read freed text.
    insert.BindView(1, text);
    insert.Step();
    insert.Reset();
  }
  // Run again without binding: the text is gone, and the statement no longer points at it.
  insert.Step();
  insert.Reset();
  engine::Statement read = db.Prepare("SELECT Name FROM t ORDER BY rowid");
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.Column(0), Value::String(std::string(100, 'x')));
  ASSERT_TRUE(read.Step());
  // The second insert ran with no binding and stored NULL, which reads as an empty value.
  EXPECT_TRUE(read.Column(0).IsEmpty());
}

TEST(EngineTableDefs, CreateWithVerbatimTypesRenameAndDelete) {
  TempDir dir;
  std::string path = dir / "t.mdb";
  MakeDb(path,
         "CREATE TABLE Source_PRESET_DEFS (ID INTEGER, categorie INTEGER, text TEXT(255), max "
         "DOUBLE)");
  engine::Database db = Engine().OpenDatabase(path);
  engine::TableDef templ = db.TableDefs("Source_PRESET_DEFS");
  ASSERT_EQ(templ.FieldCount(), 4);
  // The declared type comes back verbatim, "TEXT(255)", and Size gives the 255 inside it.
  EXPECT_EQ(templ.Fields()[2].Type(), "TEXT(255)");
  EXPECT_EQ(templ.Fields()[2].Size(), 255);
  engine::TableDef fresh = db.CreateTableDef("PRESET_DEFS");
  for (engine::Field& f : templ.Fields())
    fresh.AppendField(fresh.CreateField(f.Name(), f.Type(), f.Size()));
  db.AppendTableDef(fresh);
  // Names are listed in creation order.
  EXPECT_EQ(db.TableDefNames(), (std::vector<std::string>{"Source_PRESET_DEFS", "PRESET_DEFS"}));
  EXPECT_EQ(Rows(path, "SELECT name, type FROM pragma_table_info('PRESET_DEFS')"),
            (std::vector<std::string>{"ID|INTEGER", "categorie|INTEGER", "text|TEXT(255)",
                                      "max|DOUBLE"}));
  // Table lookup ignores letter case: "preset_defs" finds PRESET_DEFS.
  engine::TableDef t = db.TableDefs("preset_defs");
  t.Fields()[1].SetName("category_id");
  // RefreshFields re-reads the fields, so the rename must show in what is read back.
  t.RefreshFields();
  EXPECT_EQ(t.Fields()[1].Name(), "category_id");
  db.DeleteTableDef("PRESET_DEFS");
  EXPECT_EQ(db.TableDefNames(), std::vector<std::string>{"Source_PRESET_DEFS"});
  // The table is already gone, so deleting it again throws.
  EXPECT_THROW(db.DeleteTableDef("PRESET_DEFS"), Failure);
  engine::TableDef empty = db.CreateTableDef("E");
  // A table definition with no fields cannot be appended.
  EXPECT_THROW(db.AppendTableDef(empty), Failure);
}

// Folding takes long ASCII runs several bytes at a time: every ASCII byte, at every place of
// such a run, with a non-ASCII character at each place after it, folds as a byte on its own.
TEST(EngineText, FoldsEveryAsciiByteAtEveryPlace) {
  // Every ASCII byte from 1 to 127 is placed at positions 0 to 18. Each runs in two texts: one of
  // length at + 1, ending with the byte, and one of fixed length 19. That is 127 × 19 × 2 = 4826
  // cases, padded with Q, which folds to q.
  for (int c = 1; c < 0x80; ++c) {
    const char byte = static_cast<char>(c);
    // Only A to Z change, by +32: 'A' (65) becomes 'a' (97).
    const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : byte;
    for (std::size_t at = 0; at < 19; ++at) {
      for (std::size_t length : {at + 1, std::size_t{19}}) {
        std::string text(length, 'Q'), expected(length, 'q');
        text[at] = byte;
        expected[at] = folded;
        EXPECT_EQ(engine::FoldCase(text), expected) << c << " at " << at;
        std::string prefix = "x";
        // AppendFolded must keep the existing "x" and add the folded text after it. The Ä between
        // two runs interrupts the ASCII run, so the run after it must fold too.
        engine::AppendFolded(prefix, text + "Ä" + text);
        EXPECT_EQ(prefix, "x" + expected + "ä" + expected) << c << " at " << at;
      }
    }
  }
}

TEST(EngineText, FoldsAsciiAndWindows1252Letters) {
  // ß and the signs × and ÷ have no other case here and stay as they are in both directions.
  EXPECT_EQ(engine::FoldCase("ÄÖÜ ŠŒŽŸ ABC ß"), "äöü šœžÿ abc ß");
  EXPECT_EQ(engine::UpperCase("äöü šœžÿ abc ß ×÷"), "ÄÖÜ ŠŒŽŸ ABC ß ×÷");
  EXPECT_TRUE(engine::EqualsIgnoringCase("Ärger", "äRGER"));
  EXPECT_FALSE(engine::EqualsIgnoringCase("Ärger", "Arger"));
  // ASCII runs before, between and after other characters, and invalid bytes kept as they are.
  EXPECT_EQ(engine::FoldCase("MAX_Wert-Ä1 \xFF\xC3X"), "max_wert-ä1 \xFF\xC3x");
  EXPECT_EQ(engine::UpperCase("über ABC\x80z"), "ÜBER ABC\x80Z");
  EXPECT_TRUE(engine::EqualsIgnoringCase("Var_Ärger_1", "VAR_äRGER_1"));
  EXPECT_FALSE(engine::EqualsIgnoringCase("Var_A", "Var_Ä"));
  // Texts of different lengths are never equal.
  EXPECT_FALSE(engine::EqualsIgnoringCase("Var", "Var_"));
  EXPECT_FALSE(engine::EqualsIgnoringCase("\xFF", "\xDF"));
}

TEST(EngineText, JetComparisonOrdersWithoutLetterCase) {
  TempDir dir;
  engine::Database db = Engine().CreateDatabase(dir / "order.mdb");
  db.Execute(
      "CREATE TABLE t (b TEXT); INSERT INTO t VALUES ('b'), ('A'), ('ä'), ('Z'), ('a_'), ('Ab')");
  // JETNOCASE also works in plain SQL on a database the engine created. The second key, b, orders
  // texts that differ only in case.
  engine::Statement s = db.Prepare("SELECT b FROM t ORDER BY b COLLATE JETNOCASE, b");
  std::vector<std::string> order;
  while (s.Step()) order.push_back(s.Column(0).AsString());
  // Compared case-insensitively, "a" < "a_" < "ab" because '_' (0x5F) comes before 'b' (0x62). ä
  // sorts after Z, after every ASCII letter.
  EXPECT_EQ(order, (std::vector<std::string>{"A", "a_", "Ab", "b", "Z", "ä"}));
}

TEST(EngineCreate, WritesARealDatabaseFile) {
  TempDir dir;
  std::string path = dir / "new.mdb";
  { Engine().CreateDatabase(path); }
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  EXPECT_NO_THROW(Engine().OpenDatabase(path));
  // CreateDatabase refuses a path where a file already exists.
  EXPECT_THROW(Engine().CreateDatabase(path), Failure);
}

}  // namespace
}  // namespace tq::test
