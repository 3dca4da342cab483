// Database failures as the user meets them: the box says in words what could not be done to
// which file; the statement that failed is written to the error log and never shown.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>

#include "fixtures.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;
const std::string kNames = PlatformNameRows();

// Something held while the build runs (a lock, another user, a limit); released when dropped.
using Held = std::shared_ptr<void>;

// The build runs as an ordinary user, for whom the read-only source really is read-only (root
// would write it anyway). Every folder of the plant is opened to that user; the error log is
// made writable for it.
Held AsOrdinaryUser(DbPlant& p) {
  fs::permissions(p.source, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  WriteFile(p.plant.errorLog, "");
  fs::permissions(p.plant.errorLog, fs::perms::all & ~fs::perms::owner_exec &
                                        ~fs::perms::group_exec & ~fs::perms::others_exec);
  for (fs::path dir = p.plant.root; dir.has_relative_path() && dir != dir.parent_path();
       dir = dir.parent_path()) {
    fs::permissions(dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    if (dir == fs::temp_directory_path()) break;
  }
  for (const auto& e : fs::recursive_directory_iterator(p.plant.root)) {
    if (e.is_directory())
      fs::permissions(e.path(), fs::perms::others_read | fs::perms::others_exec,
                      fs::perm_options::add);
  }
  if (::seteuid(65534) != 0) return nullptr;
  return Held(new int(0), [](void* i) {
    delete static_cast<int*>(i);
    (void)::seteuid(0);
  });
}

// Another program holds the source's write lock for the whole build.
Held SourceLocked(DbPlant& p) {
  auto db = std::make_shared<engine::Database>(engine::Engine().OpenDatabase(p.source));
  auto tx = std::make_shared<engine::Transaction>(*db, true);
  return Held(new int(0), [db, tx](void* i) { delete static_cast<int*>(i); });
}

// The source may not grow: a file-size limit a little above its size.
Held FileSizeLimit(DbPlant& p) {
  auto old = std::make_shared<rlimit>();
  getrlimit(RLIMIT_FSIZE, old.get());
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = *old;
  small.rlim_cur = fs::file_size(p.source) + 100;
  setrlimit(RLIMIT_FSIZE, &small);
  return Held(new int(0), [old, previous](void* i) {
    delete static_cast<int*>(i);
    setrlimit(RLIMIT_FSIZE, old.get());
    std::signal(SIGXFSZ, previous);
  });
}

// An old target with one page of its table overwritten: the file opens, the table cannot be read.
void DamagedTarget(DbPlant& p) {
  std::string rows;
  for (int id = 1; id <= 300; ++id)
    rows += TargetRow(id, "M1", "Name" + std::to_string(id), "1", "1", std::string(100, 'p'));
  p.OldTarget(rows);
  std::string bytes = ReadFile(p.target);
  ASSERT_GT(bytes.size(), 4u * 4096);
  bytes.replace(3 * 4096, 4096, std::string(4096, '\xA5'));
  WriteFile(p.target, bytes);
}

struct FailureRow {
  const char* name;
  std::function<void(DbPlant&)> prepare;  // after the template is written
  std::function<Held(DbPlant&)> during;   // held while the build runs
  bool onTarget;                          // the failing file: the target, else the source
  const char* words;                      // what the box says of that file
  const char* statement;                  // what the error log holds besides
};

class ReadableFailure : public ::testing::TestWithParam<FailureRow> {};

TEST_P(ReadableFailure, BoxSaysWhatFailedOnWhichFileAndTheLogHoldsTheStatement) {
  const FailureRow& row = GetParam();
  if (engine::Engine::SqliteThroughOdbc() &&
      std::string_view(row.words).starts_with("cannot be written")) {
    GTEST_SKIP() << "The SQLite ODBC driver reports no extended result code: through it an "
                    "input/output error cannot tell a failed write from a failed read.";
  }
  DbPlant p(Start::Standalone, {"M1"});
  p.Template(kNames + TemplateRow(1, 1, "###Var_Name", "1"));
  if (row.prepare) row.prepare(p);
  {
    Held held = row.during ? row.during(p) : nullptr;
    if (row.during) {
      ASSERT_TRUE(held);
    }
    ASSERT_TRUE(p.Build());
  }
  const std::string said = "'" + (row.onTarget ? p.target : p.source) + "' " + row.words;
  bool shown = false;
  for (const MessageBox& box : p.plant.dialogs.shown) {
    shown = shown || box.text.find(said) != std::string::npos;
    for (const char* sql : {"CREATE TABLE", "DROP TABLE", "SELECT ", "INSERT INTO", "UPDATE \"",
                            "DELETE FROM", "COMMIT", "SQLite:", row.statement}) {
      if (*sql) {
        EXPECT_EQ(box.text.find(sql), std::string::npos) << box.text;
      }
    }
  }
  EXPECT_TRUE(shown) << "no box says: " << said;
  const std::string log = ReadFile(p.plant.errorLog);
  EXPECT_NE(log.find(said), std::string::npos) << log;
  if (*row.statement) {
    // The statement stands on a line of its own within the failure's record.
    EXPECT_NE(log.find(said + ".\n\rSQLite: "), std::string::npos) << log;
    EXPECT_NE(log.find(row.statement), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadableFailure,
    ::testing::Values(
        FailureRow{"ReadOnlySource", nullptr, AsOrdinaryUser, false,
                   "is read-only: the table PRESET_DEFS cannot be created",
                   "CREATE TABLE \"PRESET_DEFS\" (\"ID\" INTEGER"},
        FailureRow{"LockedSource", nullptr, SourceLocked, false,
                   "is locked by another program: the table PRESET_DEFS cannot be created",
                   "CREATE TABLE \"PRESET_DEFS\""},
        FailureRow{
            "SourceBeyondTheFileSizeLimit", nullptr, FileSizeLimit, false,
            "cannot be written (input/output error): the table PRESET_DEFS cannot be created",
            "CREATE TABLE \"PRESET_DEFS\""},
        FailureRow{"TargetWithoutThePresetTable",
                   [](DbPlant& p) { MakeDb(p.target, "CREATE TABLE other (a INTEGER)"); }, nullptr,
                   true, "has no table PRESET_DEFS: the table PRESET_DEFS cannot be read",
                   "FROM \"PRESET_DEFS\""},
        FailureRow{"DamagedTarget", DamagedTarget, nullptr, true,
                   "is damaged: the table PRESET_DEFS cannot be read", "FROM \"PRESET_DEFS\""},
        // Found out on opening, before any statement: the words are the opening's own.
        FailureRow{"TargetThatIsNoDatabase",
                   [](DbPlant& p) { WriteFile(p.target, std::string(5000, 'x')); }, nullptr, true,
                   "is not an SQLite database", ""}),
    kRowName);

// What the statement was doing, told from its first words; anything unclear stays general.
struct ActionRow {
  const char* name;
  const char* sql;
  const char* action;
};

class StatementWords : public ::testing::TestWithParam<ActionRow> {};

TEST_P(StatementWords, NameWhatCouldNotBeDone) {
  TempDir dir;
  const std::string path = dir / "db.mdb";
  MakeDb(path, "CREATE TABLE T (a INTEGER);");
  engine::Database db = engine::Engine().OpenDatabase(path);
  db.Execute("PRAGMA query_only = 1");  // every write fails as on a read-only file
  try {
    db.Execute(GetParam().sql);
    FAIL() << "ran";
  } catch (const Failure& f) {
    EXPECT_EQ(f.description.find(GetParam().sql), std::string::npos) << f.description;
    EXPECT_NE(f.description.find(std::string(": ") + GetParam().action + "."), std::string::npos)
        << f.description;
    EXPECT_NE(f.detail.find(GetParam().sql), std::string::npos) << f.detail;
    EXPECT_LT(f.number, 0) << "SQLite's own code, negated, as before";
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, StatementWords,
    ::testing::Values(
        ActionRow{"CreateTable", "CREATE TABLE \"New \"\"One\"\"\" (x TEXT(50))", "the table New \"One\" cannot be created"},
        ActionRow{"DropTable", "DROP TABLE IF EXISTS [T]", "the table T cannot be deleted"},
        ActionRow{"AddField", "ALTER TABLE \"T\" ADD COLUMN \"b\" INTEGER", "the field b cannot be added to the table T"},
        ActionRow{"RenameField", "ALTER TABLE T RENAME COLUMN a TO c", "the field a of the table T cannot be renamed"},
        ActionRow{"Insert", "INSERT INTO main.\"T\" (a) VALUES (1)", "records cannot be added to the table T"},
        ActionRow{"Update", "UPDATE T SET a = 'FROM X' WHERE a = 1", "records of the table T cannot be changed"},
        ActionRow{"Delete", "DELETE FROM \"T\" WHERE a = 2", "records cannot be deleted from the table T"},
        ActionRow{"ReadMissing", "SELECT x.* FROM (SELECT 1 FROM T) AS s, Missing AS x", "the database cannot be read"},
        ActionRow{"CommonTableFirst", "WITH n(i) AS (SELECT 1 FROM T) INSERT INTO T SELECT i, 'x' FROM n",
                  "the database cannot be worked on"},
        ActionRow{"Other", "VACUUM", "the database cannot be worked on"}),
    kRowName);
// clang-format on

// What the file's state is, in words from SQLite's result code.
struct ConditionRow {
  const char* name;
  const char* setup;  // run first, on the same connection
  const char* sql;
  const char* words;  // "<condition>: <action>"
};

class FailureWords : public ::testing::TestWithParam<ConditionRow> {};

TEST_P(FailureWords, SayWhatIsWrongWithTheFile) {
  TempDir dir;
  const std::string path = dir / "db.mdb";
  MakeDb(path, "CREATE TABLE T (a INTEGER UNIQUE, b TEXT);");
  engine::Database db = engine::Engine().OpenDatabase(path);
  db.Execute(GetParam().setup);
  try {
    db.Execute(GetParam().sql);
    FAIL() << "ran";
  } catch (const Failure& f) {
    EXPECT_EQ(f.description, "The database file '" + path + "' " + GetParam().words + ".");
    EXPECT_NE(f.detail.find(GetParam().sql), std::string::npos) << f.detail;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, FailureWords,
    ::testing::Values(
        ConditionRow{"ReadOnly", "PRAGMA query_only = 1", "INSERT INTO T VALUES (1, 'x')",
                     "is read-only: records cannot be added to the table T"},
        ConditionRow{"Full", "PRAGMA max_page_count = 2", "INSERT INTO T VALUES (1, printf('%.20000c', 'x'))",
                     "cannot grow because the disk is full: records cannot be added to the table T"},
        ConditionRow{"NoSuchTable", "", "DELETE FROM Gone", "has no table Gone: records cannot be deleted from the table Gone"},
        ConditionRow{"NoSuchField", "", "UPDATE T SET c = 1", "has no field c: records of the table T cannot be changed"},
        ConditionRow{"NoFieldNamed", "", "INSERT INTO T (c) VALUES (1)",
                     "has no field c in the table T: records cannot be added to the table T"},
        ConditionRow{"TableExists", "", "CREATE TABLE t (x)", "already has a table t: the table t cannot be created"},
        ConditionRow{"QuotedTableExists", "", "CREATE TABLE \"T\" (x)", "already has a table T: the table T cannot be created"},
        ConditionRow{"FieldExists", "", "ALTER TABLE T ADD COLUMN b INTEGER",
                     "already has a field b: the field b cannot be added to the table T"},
        ConditionRow{"Constraint", "INSERT INTO T VALUES (1, 'x')", "INSERT INTO T VALUES (1, 'y')",
                     "refuses the values: they break one of its constraints: records cannot be added to the table T"}),
    kRowName);
// clang-format on

}  // namespace
}  // namespace tq::test
