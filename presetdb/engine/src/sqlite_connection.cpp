// SQLite connections: opening and configuring a file, native statements, transactions, the
// schema read from sqlite_schema and changed with SQLite's DDL.
#include "sqlite_connection.hpp"

#include <filesystem>

#include "internal.hpp"
#include "sqlite_statement.hpp"
#include "tq/pathnames.hpp"

namespace tq::engine {

namespace {

std::string SqliteMessage(const SqliteConnection& c, int rc) {
  return c.db ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc);
}
int SystemError(const SqliteConnection& c) { return c.db ? sqlite3_system_errno(c.db) : 0; }

// SQLite's allocation statistics take a process-wide lock on every allocation; nothing here
// reads them. The setting only takes before SQLite first initializes itself, so it is made
// once, ahead of the first connection, and later attempts are refused harmlessly.
void ConfigureLibrary() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

}  // namespace

[[noreturn]] void ThrowSqlite(const SqliteConnection& c, int rc, const char* source,
                              std::string_view sql) {
  const std::string message = SqliteMessage(c, rc);
  Failure f{-rc, source,
            DescribeFailure(c.path, rc, message, SystemError(c), StatementAction(sql))};
  f.detail = "SQLite: " + message + "; statement: " + std::string(sql);
  throw f;
}

[[noreturn]] void ThrowSqliteWhile(const SqliteConnection& c, int rc, const char* source,
                                   std::string_view action) {
  const std::string message = SqliteMessage(c, rc);
  Failure f{-rc, source, DescribeFailure(c.path, rc, message, SystemError(c), action)};
  f.detail = "SQLite: " + message;
  throw f;
}

int RegisterJetCollation(::sqlite3* db) {
  return sqlite3_create_collation(db, kCollationName, SQLITE_UTF8, nullptr, JetCollation);
}

std::shared_ptr<SqliteConnection> SqliteConnection::Open(const std::string& path, bool create,
                                                         std::chrono::milliseconds busyTimeout) {
  ConfigureLibrary();
  auto c = std::make_shared<SqliteConnection>();
  c->path = path;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &c->db, flags, nullptr);
  if (rc != SQLITE_OK)
    ThrowSqliteWhile(*c, rc, kEngineSource,
                     create ? "it cannot be created" : "it cannot be opened");
  sqlite3_extended_result_codes(c->db, 1);
  sqlite3_busy_timeout(c->db, static_cast<int>(busyTimeout.count()));
  RegisterJetCollation(c->db);
  // A build rewrites whole tables in one transaction: a cache that holds them avoids spilling
  // pages to the file before the commit.
  sqlite3_exec(c->db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
  return c;
}

std::unique_ptr<StatementImpl> SqliteConnection::Prepare(const std::string& sql) {
  ::sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, &tail);
  if (rc != SQLITE_OK) ThrowSqlite(*this, rc, kDatabaseSource, sql);
  auto st = std::make_unique<SqliteStatement>(*this, s, sql);
  if (!s) ThrowEngine(this, engine_error::kSyntax, kDatabaseSource, "Empty query", "Query: " + sql);
  if (tail && std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    ThrowEngine(this, engine_error::kSyntax, kDatabaseSource,
                "Characters found after end of SQL statement", "Query: " + sql);
  }
  return st;
}

void SqliteConnection::Execute(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) ThrowSqlite(*this, rc, kDatabaseSource, sql);
}

void SqliteConnection::Rollback() noexcept {
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::vector<std::string> SqliteConnection::TableNames() {
  auto st = Prepare(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE "
      "'\\' ORDER BY rowid");
  std::vector<std::string> names;
  while (st->Step()) names.push_back(st->Column(0).AsString());
  return names;
}

std::string SqliteConnection::RealTableName(const std::string& name) {
  auto s =
      Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
  s->Bind(1, Value::String(name), true);
  if (!s->Step()) {
    ThrowEngine(this, engine_error::kItemNotFound, kDatabaseSource,
                "Item not found in this collection: no table '" + name + "'");
  }
  return s->Column(0).AsString();
}

std::vector<ColumnInfo> SqliteConnection::Columns(const std::string& table) {
  auto s = Prepare("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid");
  s->Bind(1, Value::String(table), true);
  std::vector<ColumnInfo> columns;
  while (s->Step()) {
    ColumnInfo c{s->Column(0).Text(), s->Column(1).Text()};
    c.size = DeclaredSize(c.type);
    columns.push_back(std::move(c));
  }
  return columns;
}

void SqliteConnection::CreateTable(const std::string& table,
                                   const std::vector<ColumnInfo>& columns) {
  Execute(SqliteCreateTable(table, columns));
}

void SqliteConnection::AddColumn(const std::string& table, const ColumnInfo& column) {
  Execute("ALTER TABLE " + QuoteIdentifier(table) + " ADD COLUMN " + QuoteIdentifier(column.name) +
          (column.type.empty() ? "" : " " + column.type));
}

void SqliteConnection::RenameColumn(const std::string& table, const std::string& from,
                                    const std::string& to) {
  Execute("ALTER TABLE " + QuoteIdentifier(table) + " RENAME COLUMN " + QuoteIdentifier(from) +
          " TO " + QuoteIdentifier(to));
}

void SqliteConnection::DropTable(const std::string& table) {
  Execute("DROP TABLE " + QuoteIdentifier(table));
}

std::string SqliteConnection::JetComparison() const {
  return std::string(" COLLATE ") + kCollationName;
}

OpenPlan SqliteConnection::Plan(std::string_view tableOrQuery) {
  return PlanRecordset(tableOrQuery);
}

Connection::Extent SqliteConnection::ExtentOf(const std::string& table) {
  // SQLite counts a table's records from its pages without reading them, and the file's size
  // bounds the texts of any one table.
  Extent e;
  auto count = Prepare("SELECT count(*) FROM " + QuoteIdentifier(table));
  if (!count->Step()) return e;
  e.records = static_cast<std::size_t>(count->ColumnInteger(0));
  auto pages = Prepare("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
  if (pages->Step()) e.textBytes = static_cast<std::size_t>(pages->ColumnInteger(0));
  return e;
}

// --- Journals --------------------------------------------------------------------------------

namespace {

// The files SQLite keeps beside a database: the write-ahead log, its shared-memory index and
// the rollback journal.
constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

}  // namespace

void Engine::SettleJournal(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(tq::PathFromUtf8(path + "-wal"), ec) &&
      !std::filesystem::exists(tq::PathFromUtf8(path + "-journal"), ec))
    return;
  ConfigureLibrary();
  ::sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
          SQLITE_OK &&
      sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
          SQLITE_OK) {
    // Reading recovered the log, or rolled a torn transaction back. No busy handler: with
    // another program reading, the checkpoint copies what it can without waiting for it.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  // The last connection to close removes the log and its index; with another program still
  // connected both stay, empty when the checkpoint got through.
  sqlite3_close_v2(db);
}

void Engine::RemoveJournals(const std::string& path) {
  for (const char* suffix : kJournalSuffixes) {
    // A program still connected to the replaced file keeps using what it has open; only the
    // names go, so no connection to the new file can ever find them.
    std::filesystem::remove(tq::PathFromUtf8(path + suffix));
  }
}

}  // namespace tq::engine
