// The engine layer over SQLite's C API: a connection to one SQLite file.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "connection.hpp"
#include "internal.hpp"

namespace tq::engine {

struct SqliteConnection final : Connection {
  ::sqlite3* db = nullptr;

  // Opens the existing SQLite file at `path` (or creates it with `create`), configured for the
  // layer: extended codes, Jet's letter case as a collation, a bounded wait on a locked file.
  // The caller has checked that a file exists and is no foreign database.
  static std::shared_ptr<SqliteConnection> Open(const std::string& path, bool create,
                                                std::chrono::milliseconds busyTimeout);
  // sqlite3_close_v2 defers the close until the last statement is finalized.
  ~SqliteConnection() override { sqlite3_close_v2(db); }

  std::unique_ptr<StatementImpl> Prepare(const std::string& sql) override;
  void Execute(const std::string& sql) override;
  bool InTransaction() const override { return sqlite3_get_autocommit(db) == 0; }
  void Begin(bool lockNow) override { Execute(lockNow ? "BEGIN IMMEDIATE" : "BEGIN"); }
  void Commit() override { Execute("COMMIT"); }
  void Rollback() noexcept override;
  std::int64_t LastInsertKey() override { return sqlite3_last_insert_rowid(db); }
  std::string Quote(std::string_view name) const override { return QuoteIdentifier(name); }
  bool RowKeys() const override { return true; }
  std::string JetComparison() const override;
  void ReleaseMemory() override { sqlite3_db_release_memory(db); }
  void KeepFewPages() override { sqlite3_exec(db, kFewPages, nullptr, nullptr, nullptr); }
  Storage StorageOf(const std::string& declaredType) override {
    return SqliteStorageOf(*this, declaredType);
  }
  std::vector<std::string> TableNames() override;
  std::string RealTableName(const std::string& name) override;
  std::vector<ColumnInfo> Columns(const std::string& table) override;
  void CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) override;
  void AddColumn(const std::string& table, const ColumnInfo& column) override;
  void RenameColumn(const std::string& table, const std::string& from,
                    const std::string& to) override;
  void DropTable(const std::string& table) override;
  OpenPlan Plan(std::string_view tableOrQuery) override;
  Extent ExtentOf(const std::string& table) override;
};

// Registers Jet's letter case as the collation every translated literal names. Returns
// SQLite's result code.
int RegisterJetCollation(::sqlite3* db);

// A failure of the statement `sql` carrying SQLite's extended code (negated). The description
// says in words what is wrong with the file and what the statement could not do; the statement
// and SQLite's message are the failure's detail.
[[noreturn]] void ThrowSqlite(const SqliteConnection& c, int rc, const char* source,
                              std::string_view sql);
// The same for a step that runs no statement of ours; `action` says in words what failed
// ("it cannot be opened").
[[noreturn]] void ThrowSqliteWhile(const SqliteConnection& c, int rc, const char* source,
                                   std::string_view action);

// What SQLite's extended result code (for its general error, its message; for an input/output
// error, the system's error number) says of the file: "is read-only", "is locked by another
// program", "has no table X"...
std::string SqliteCondition(int rc, std::string_view message, int systemError);
// "The database file '<path>' <condition>: <action>."
std::string DescribeFailure(const std::string& path, int rc, std::string_view message,
                            int systemError, std::string_view action);

}  // namespace tq::engine
