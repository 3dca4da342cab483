// The ODBC layer's dialects as the text they give: Jet's DDL for every field type, connection
// strings, the drivers tried and the failure when none is installed, and the choices that make
// Jet differ from SQLite. The Access driver exists only on Windows; here the text is what is
// tested, and the fallback through both drivers runs for real against unixODBC, which has
// neither.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dialect.hpp"
#include "fixtures.hpp"
#include "internal.hpp"
#include "odbc_connection.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using engine::ColumnInfo;
using engine::Dialect;
using ::tq::test::PrintTo;  // table rows print as their names

#ifdef _WIN32
constexpr bool kUnderWine = true;  // the Windows tests run under Wine only
#else
constexpr bool kUnderWine = false;
#endif

// Built once and shared by every test below; each test reads these two dialects and never alters
// them.
const Dialect kJet = Dialect::For(Dialect::Kind::Jet);
const Dialect kSqlite = Dialect::For(Dialect::Kind::Sqlite);

// What SQLColumns says of a template field, and the type Jet's DDL creates it with.
struct JetTypeRow {
  const char* name;
  int dataType;  // ODBC's SQL type number
  const char* typeName;
  // The column size SQLColumns reports; in these rows only the text types carry it into the DDL,
  // as in TEXT(50), while for example a BYTE of size 3 stays plain BYTE.
  int size;
  const char* ddl;
};

class JetFieldTypes : public ::testing::TestWithParam<JetTypeRow> {};

TEST_P(JetFieldTypes, BecomeJetDdl) {
  const JetTypeRow& row = GetParam();
  // The row table shows the mapping: CHAR and both text numbers become TEXT(size), FLOAT becomes
  // DOUBLE, both memo numbers become MEMO, and LONGBINARY, DECIMAL and GUID come back under their
  // own names.
  EXPECT_EQ(kJet.ColumnType(row.dataType, row.typeName, row.size), row.ddl);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, JetFieldTypes,
    ::testing::Values(
        JetTypeRow{"TextWithItsSize", 12, "VARCHAR", 50, "TEXT(50)"},
        JetTypeRow{"WideTextWithItsSize", -9, "VARCHAR", 255, "TEXT(255)"},
        JetTypeRow{"FixedText", 1, "CHAR", 10, "TEXT(10)"},
        JetTypeRow{"Byte", -6, "BYTE", 3, "BYTE"},
        JetTypeRow{"Short", 5, "SMALLINT", 5, "SHORT"},
        JetTypeRow{"Long", 4, "INTEGER", 10, "LONG"},
        JetTypeRow{"Counter", 4, "COUNTER", 10, "COUNTER"},
        JetTypeRow{"Single", 7, "REAL", 24, "SINGLE"},
        JetTypeRow{"Double", 8, "DOUBLE", 53, "DOUBLE"},
        JetTypeRow{"Float", 6, "FLOAT", 53, "DOUBLE"},
        JetTypeRow{"Currency", 2, "CURRENCY", 19, "CURRENCY"},
        JetTypeRow{"DateTime", 93, "DATETIME", 19, "DATETIME"},
        JetTypeRow{"DateTimeOfOdbc2", 11, "DATETIME", 19, "DATETIME"},
        JetTypeRow{"YesNo", -7, "BIT", 1, "BIT"},
        JetTypeRow{"Memo", -1, "LONGCHAR", 1073741823, "MEMO"},
        JetTypeRow{"WideMemo", -10, "LONGCHAR", 1073741823, "MEMO"},
        JetTypeRow{"OleObjectKeepsItsName", -4, "LONGBINARY", 1073741823, "LONGBINARY"},
        JetTypeRow{"DecimalKeepsItsName", 3, "DECIMAL", 18, "DECIMAL"},
        JetTypeRow{"ReplicationIdKeepsItsName", -11, "GUID", 36, "GUID"}),
    kRowName);
// clang-format on

TEST(JetDdl, CreatesTheTemplateFieldsInTheirOrder) {
  // Each entry is name, declared type and size; the types are already in Jet's words, so
  // CreateTable is expected to copy them, not map them again (MEMO with size 0 still gives MEMO).
  const std::vector<ColumnInfo> fields = {{"ID", "COUNTER", 10}, {"machine_type", "TEXT(50)", 50},
                                          {"type", "SHORT", 5},  {"abs_min", "DOUBLE", 53},
                                          {"flag", "BIT", 1},    {"when", "DATETIME", 19},
                                          {"note", "MEMO", 0},   {"price", "CURRENCY", 19},
                                          {"b", "BYTE", 3},      {"s", "SINGLE", 24},
                                          {"part", "LONG", 10}};
  // Names are bracketed, joined by ", " and kept in the given order; TEXT(50) is not given its
  // size a second time.
  EXPECT_EQ(kJet.CreateTable("PRESET_DEFS", fields),
            "CREATE TABLE [PRESET_DEFS] ([ID] COUNTER, [machine_type] TEXT(50), [type] SHORT, "
            "[abs_min] DOUBLE, [flag] BIT, [when] DATETIME, [note] MEMO, [price] CURRENCY, "
            "[b] BYTE, [s] SINGLE, [part] LONG)");
}

TEST(JetDdl, ATypeItCannotCreateIsReportedByFieldName) {
  try {
    // ColumnType passes LONGBINARY through, yet CreateTable refuses it, so a template holding such
    // a field fails at table creation and not earlier.
    kJet.CreateTable("PRESET_DEFS", {{"ID", "LONG", 10}, {"picture", "LONGBINARY", 0}});
    // Reached only when CreateTable returned without throwing.
    FAIL() << "created";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, failure_number::db::kInvalidFieldType);
    // The message must name the field in single quotes and its type, so the user can find the
    // column in the template.
    EXPECT_NE(f.description.find("'picture'"), std::string::npos) << f.description;
    EXPECT_NE(f.description.find("LONGBINARY"), std::string::npos) << f.description;
  }
}

TEST(SqliteDdl, KeepsTheDeclaredTypesVerbatim) {
  // The SQLite dialect ignores the type number and the size and returns the declared type name as
  // it stands.
  EXPECT_EQ(kSqlite.ColumnType(12, "TEXT(50)", 50), "TEXT(50)");
  // Identifiers go in double quotes with embedded quotes doubled: a "b" becomes "a ""b""".
  EXPECT_EQ(kSqlite.CreateTable("PRESET_DEFS", {{"ID", "INTEGER", 0}, {"a \"b\"", "TEXT(5)", 5}}),
            "CREATE TABLE \"PRESET_DEFS\" (\"ID\" INTEGER, \"a \"\"b\"\"\" TEXT(5))");
}

struct ConnectionRow {
  const char* name;
  Dialect::Kind kind;
  std::string driver;
  std::string path;
  std::string text;
};

class ConnectionStrings : public ::testing::TestWithParam<ConnectionRow> {};

TEST_P(ConnectionStrings, NameTheDriverAndTheFile) {
  const ConnectionRow& row = GetParam();
  // The 5000 ms timeout appears only in the SQLite string as Timeout=5000; the Jet strings wrap
  // DBQ in braces and double a closing brace, so C:\a;b}\x.mdb becomes {C:\a;b}}\x.mdb}.
  EXPECT_EQ(Dialect::For(row.kind).ConnectionString(row.driver, row.path,
                                                    std::chrono::milliseconds(5000)),
            row.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, ConnectionStrings,
    ::testing::Values(
        ConnectionRow{"AccessDatabaseEngine", Dialect::Kind::Jet, "Microsoft Access Driver (*.mdb, *.accdb)",
                      "C:\\Plant\\Tarvelquindors\\Tarvelquindors.mdb",
                      "Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ={C:\\Plant\\Tarvelquindors\\Tarvelquindors.mdb};ExtendedAnsiSQL=1;"},
        ConnectionRow{"Jet4", Dialect::Kind::Jet, "Microsoft Access Driver (*.mdb)", "C:\\a b\\x.mdb",
                      "Driver={Microsoft Access Driver (*.mdb)};DBQ={C:\\a b\\x.mdb};ExtendedAnsiSQL=1;"},
        ConnectionRow{"JetPathWithSemicolonAndBrace", Dialect::Kind::Jet, "Microsoft Access Driver (*.mdb)",
                      "C:\\a;b}\\x.mdb", "Driver={Microsoft Access Driver (*.mdb)};DBQ={C:\\a;b}}\\x.mdb};ExtendedAnsiSQL=1;"},
        ConnectionRow{"SqliteDriver", Dialect::Kind::Sqlite, "SQLite3", "/plant/T/T.mdb",
                      "Driver={SQLite3};Database=/plant/T/T.mdb;NoCreat=1;Timeout=5000;"}),
    kRowName);
// clang-format on

TEST(ConnectionStringsRefuse, APathTheSqliteDriverCannotBeGiven) {
  // The SQLite Database value is not wrapped in braces, so a path holding ";" cannot be written
  // into it and ConnectionString throws instead of passing on a broken string.
  EXPECT_THROW(kSqlite.ConnectionString("SQLite3", "/a;b/x.mdb", std::chrono::milliseconds(1)),
               Failure);
}

TEST(JetDrivers, TheAccessDatabaseEngineFirstThenJet4) {
  // This order is also the order the open tries and the order the no-driver message lists.
  EXPECT_EQ(kJet.Drivers(), (std::vector<std::string>{"Microsoft Access Driver (*.mdb, *.accdb)",
                                                      "Microsoft Access Driver (*.mdb)"}));
  EXPECT_EQ(kSqlite.Drivers(), std::vector<std::string>{"SQLite3"});
}

// unixODBC has no Access driver: opening through the Jet dialect tries both and then fails with
// the words a Windows machine without either driver shows.
TEST(JetDrivers, NoneInstalledNamesTheDriversTriedAndWhatToInstall) {
  // The skip is decided at compile time from kUnderWine, so only the non-Windows build opens
  // through unixODBC.
  if (kUnderWine) GTEST_SKIP() << "Wine's ODBC functions are stubs that end the program";
  TempDir dir;
  const std::string path = dir / "Tarvelquindors.mdb";
  // The file is made first, so the failure expected below comes from the drivers and not from a
  // missing file.
  MakeDb(path, "CREATE TABLE t (a INTEGER)");
  try {
    // The short timeout keeps the test quick; both Jet drivers are tried before the Failure is
    // thrown.
    engine::OdbcConnection::Open(path, kJet, std::chrono::milliseconds(100));
    FAIL() << "opened";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, failure_number::db::kNoDriver);
    // The description holds the path and lists the tried drivers in the order Drivers() returns
    // them.
    EXPECT_EQ(f.description,
              "The database file '" + path +
                  "' is a Microsoft Jet/Access database, and no driver for it is installed "
                  "(tried \"Microsoft Access Driver (*.mdb, *.accdb)\", \"Microsoft Access "
                  "Driver (*.mdb)\"). Install the Microsoft Access Database Engine 2016 "
                  "Redistributable of the same bitness as this program, or use the 32-bit "
                  "program (the -win32 package), which uses the Jet 4 driver that comes with "
                  "Windows.");
  }
}

// Jet runs its own SQL, except that the Access driver takes string constants only in single
// quotes and none holding "|": every literal reaches it as a parameter.
TEST(JetDialect, RunsJetSqlWithItsLiteralsAsParameters) {
  // The first literal uses double quotes with a doubled quote, a "|" and a "'"; the second uses
  // single quotes with a doubled apostrophe and embedded double quotes; the 3 is a number, not a
  // literal.
  const std::string query =
      "SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.Var_Name)=\"a\"\"b|'c\") AND "
      "(([PRESET_DEFS].[text])='it''s \"x\"') AND ((PRESET_DEFS.offset_or_bitno)=3));";
  const engine::OpenPlan plan = kJet.Plan(query);
  // Both string constants become "?" wherever they stand, while the number 3 stays in the text.
  EXPECT_EQ(plan.sql,
            "SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.Var_Name)=?) AND "
            "(([PRESET_DEFS].[text])=?) AND ((PRESET_DEFS.offset_or_bitno)=3));");
  // Parameters are unescaped in order of appearance: "a""b|'c" gives a"b|'c and 'it''s "x"' gives
  // it's "x".
  EXPECT_EQ(plan.parameters, (std::vector<std::string>{"a\"b|'c", "it's \"x\""}));
  // A bare table name is turned into a full SELECT on the bracketed name, with no parameters.
  EXPECT_EQ(kJet.Plan("PRESET_DEFS").sql, "SELECT * FROM [PRESET_DEFS]");
  EXPECT_TRUE(kJet.Plan("PRESET_DEFS").parameters.empty());
  // A literal with no closing quote cannot be split into text and parameter, so Plan throws.
  EXPECT_THROW(kJet.Plan("SELECT t.* FROM t WHERE t.a = \"open"), Failure);
  // The same query planned for SQLite keeps its literals in the SQL and gets no parameters.
  EXPECT_TRUE(kSqlite.Plan(query).parameters.empty()) << "SQLite files keep their literals";
}

TEST(JetDialect, ChoicesThatDifferFromSqlite) {
  EXPECT_EQ(kJet.Quote("PRESET_DEFS"), "[PRESET_DEFS]");
  EXPECT_EQ(kSqlite.Quote("PRESET_DEFS"), "\"PRESET_DEFS\"");
  EXPECT_EQ(kJet.LastInsertKeyQuery(), "SELECT @@IDENTITY");
  EXPECT_EQ(kSqlite.LastInsertKeyQuery(), "SELECT last_insert_rowid()");
  // With wide text on, Jet texts go to the driver as wide strings; SQLite does not use them.
  EXPECT_TRUE(kJet.WideText()) << "texts never pass through the ANSI code page";
  EXPECT_FALSE(kSqlite.WideText());
  // Jet gets no native transactions from its dialect, while SQLite does; the commit handling
  // depends on this flag.
  EXPECT_FALSE(kJet.NativeTransactions());
  EXPECT_TRUE(kSqlite.NativeTransactions());
  // An empty query tells the caller to list tables through SQLTables instead of running SQL.
  EXPECT_TRUE(kJet.TablesQuery().empty()) << "Jet's tables come from SQLTables";
}

TEST(JetDialect, RecordsHaveNoKeyButTheirTableIsKnown) {
  const engine::OpenPlan table = kJet.Plan("PRESET_DEFS");
  // Jet records carry no row key, so edits cannot address a record by key.
  EXPECT_FALSE(table.keyed);
  // The table name is still found, here from the bare name, below from the query's FROM clause, so
  // records can be written back.
  EXPECT_EQ(table.table, "PRESET_DEFS") << "records can be added and edited";
  const engine::OpenPlan query = kJet.Plan(
      "SELECT PRESET_DEFS.ID, PRESET_DEFS.var_name From PRESET_DEFS WHERE "
      "(((PRESET_DEFS.var_name)=\"a\"));");
  EXPECT_FALSE(query.keyed);
  EXPECT_EQ(query.table, "PRESET_DEFS");
  EXPECT_FALSE(kJet.RowKeys());
  EXPECT_TRUE(kSqlite.RowKeys());
  // For SQLite the plan is keyed and the SELECT gains a leading rowid column to carry the key.
  EXPECT_TRUE(kSqlite.Plan("PRESET_DEFS").keyed);
  EXPECT_EQ(kSqlite.Plan("PRESET_DEFS").sql, "SELECT rowid, * FROM \"PRESET_DEFS\"");
  // This SQLite variant plans like Jet in this respect: no rowid is selected.
  EXPECT_EQ(Dialect::SqliteWithoutRowKeys().Plan("PRESET_DEFS").sql,
            "SELECT * FROM \"PRESET_DEFS\"");
}

// The statements the build writes records with, as the Access driver receives them: names in
// brackets, plain "?" parameters, no rowid, no collation (Jet ignores letter case itself).
TEST(JetDialect, WritesRecordsWithStatementsJetTakes) {
  // Connections made from a dialect and a timeout alone; they give the statement builders their
  // dialect's quoting.
  const engine::OdbcConnection jet(kJet, std::chrono::milliseconds(0));
  const engine::OdbcConnection sqlite(kSqlite, std::chrono::milliseconds(0));
  // One "?" per listed column, names bracketed for Jet.
  EXPECT_EQ(engine::InsertText(jet, "PRESET_DEFS", {"ID", "var_name", "min"}),
            "INSERT INTO [PRESET_DEFS] ([ID], [var_name], [min]) VALUES (?, ?, ?)");
  EXPECT_EQ(engine::InsertText(sqlite, "PRESET_DEFS", {"ID"}),
            "INSERT INTO \"PRESET_DEFS\" (\"ID\") VALUES (?)");
  EXPECT_EQ(engine::UpdateWhereEqualText(jet, "PRESET_DEFS", "var_name", "Var_Name"),
            "UPDATE [PRESET_DEFS] SET [var_name] = ? WHERE [Var_Name] = ?");
  // SQLite adds COLLATE JETNOCASE to the match so the WHERE ignores letter case as Jet does on its
  // own.
  EXPECT_EQ(engine::UpdateWhereEqualText(sqlite, "PRESET_DEFS", "var_name", "Var_Name"),
            "UPDATE \"PRESET_DEFS\" SET \"var_name\" = ? WHERE \"Var_Name\" = ? COLLATE JETNOCASE");
  // The first list is set, the second is matched with "= ?", and the third must be NULL, since "=
  // ?" never matches a NULL.
  EXPECT_EQ(
      engine::UpdateByValuesText(jet, "PRESET_DEFS", {"min", "max"}, {"ID", "var_name"}, {"pass"}),
      "UPDATE [PRESET_DEFS] SET [min] = ?, [max] = ? WHERE [ID] = ? AND [var_name] = ? AND "
      "[pass] IS NULL");
  // Updating by rowid is only for dialects with row keys; Jet has none.
  EXPECT_EQ(engine::UpdateByKeyText(sqlite, "PRESET_DEFS", {"min"}),
            "UPDATE \"PRESET_DEFS\" SET \"min\" = ? WHERE rowid = ?");
}

struct StorageRow {
  const char* name;
  const char* type;
  engine::Storage storage;
};

class JetStorage : public ::testing::TestWithParam<StorageRow> {};

TEST_P(JetStorage, FollowsTheFieldType) {
  // JetStorageOf reads the declared Jet type: text and memo are Text, the integer types Whole,
  // DOUBLE and CURRENCY Real, and BIT and DATETIME Unknown.
  EXPECT_EQ(engine::JetStorageOf(GetParam().type), GetParam().storage);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JetStorage,
    ::testing::Values(StorageRow{"Text", "TEXT(50)", engine::Storage::Text},
                      StorageRow{"Memo", "MEMO", engine::Storage::Text},
                      StorageRow{"Long", "LONG", engine::Storage::Whole},
                      StorageRow{"Counter", "COUNTER", engine::Storage::Whole},
                      StorageRow{"Byte", "BYTE", engine::Storage::Whole},
                      StorageRow{"Double", "DOUBLE", engine::Storage::Real},
                      StorageRow{"Currency", "CURRENCY", engine::Storage::Real},
                      StorageRow{"YesNo", "BIT", engine::Storage::Unknown},
                      StorageRow{"DateTime", "DATETIME", engine::Storage::Unknown}),
    kRowName);

TEST(JetDialect, RenamesAFieldByAddingCopyingAndDropping) {
  // Jet's rename is three statements in this order: add the new field with the old field's type,
  // copy the values, then drop the old field; dropping earlier would lose the values.
  EXPECT_EQ(kJet.RenameColumn("PRESET_DEFS", {"Categorie", "LONG", 10}, "category_id"),
            (std::vector<std::string>{"ALTER TABLE [PRESET_DEFS] ADD COLUMN [category_id] LONG",
                                      "UPDATE [PRESET_DEFS] SET [category_id] = [Categorie]",
                                      "ALTER TABLE [PRESET_DEFS] DROP COLUMN [Categorie]"}));
  // SQLite renames in one statement.
  EXPECT_EQ(kSqlite.RenameColumn("PRESET_DEFS", {"Categorie", "INTEGER", 0}, "category_id"),
            std::vector<std::string>{
                "ALTER TABLE \"PRESET_DEFS\" RENAME COLUMN \"Categorie\" TO \"category_id\""});
}

struct DiagnosticsRow {
  const char* name;
  Dialect::Kind kind;
  // The driver's SQLSTATE, its native error number and its message text, as the diagnostics gave
  // them.
  engine::OdbcDiagnostics said;
  bool locked;
  std::string condition;
};

class DriverDiagnostics : public ::testing::TestWithParam<DiagnosticsRow> {};

TEST_P(DriverDiagnostics, SayWhatIsWrongWithTheFile) {
  const DiagnosticsRow& row = GetParam();
  const Dialect d = Dialect::For(row.kind);
  // For Jet the native numbers decide: in these rows -1032 and -3218 are locks and -1206 is not;
  // SQLite's busy code 5 is not reported as locked.
  EXPECT_EQ(d.Locked(row.said), row.locked);
  // Jet's condition includes the driver's message in parentheses; the SQLite rows give only the
  // condition, with the table name taken from the message.
  EXPECT_EQ(d.Condition(row.said), row.condition);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, DriverDiagnostics,
    ::testing::Values(
        DiagnosticsRow{"JetFileInUse", Dialect::Kind::Jet,
                       {"HY000", -1032, "[Microsoft][ODBC Microsoft Access Driver] The file is in use."}, true,
                       "is locked by another program ([Microsoft][ODBC Microsoft Access Driver] The file is in use.)"},
        DiagnosticsRow{"JetRecordLocked", Dialect::Kind::Jet, {"HY000", -3218, "Could not update; currently locked."},
                       true, "is locked by another program (Could not update; currently locked.)"},
        DiagnosticsRow{"JetDamaged", Dialect::Kind::Jet, {"HY000", -1206, "Unrecognized database format 'x.mdb'."},
                       false, "reports a fault (Unrecognized database format 'x.mdb'.)"},
        DiagnosticsRow{"SqliteBusyIsWaitedByTheDriver", Dialect::Kind::Sqlite, {"HY000", 5, "[SQLite]database is locked (5)"},
                       false, "is locked by another program"},
        DiagnosticsRow{"SqliteNoTable", Dialect::Kind::Sqlite, {"HY000", 1, "[SQLite]no such table: T (1)"},
                       false, "has no table T"}),
    kRowName);
// clang-format on

TEST(DriverDiagnostics, TellAMissingDriverFromAFailingOne) {
  // State IM002 means the driver manager found no such driver.
  EXPECT_TRUE(engine::DriverMissing({"IM002", 0, "Data source name not found"}));
  // unixODBC reports a driver library it cannot load under state 01000, known here by its message.
  EXPECT_TRUE(engine::DriverMissing(
      {"01000", 0, "[unixODBC][Driver Manager]Can't open lib 'X' : file not found"}));
  // A HY000 error comes from a driver that is present and failing, so it is not a missing driver.
  EXPECT_FALSE(engine::DriverMissing({"HY000", -1032, "The file is in use."}));
}

}  // namespace
}  // namespace tq::test
