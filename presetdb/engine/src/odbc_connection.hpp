// The engine layer over ODBC: a connection to one database file through a driver, spoken to in
// the file's dialect.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "connection.hpp"
#include "dialect.hpp"
#include "internal.hpp"
#include "odbc_handle.hpp"

namespace tq::engine {

struct OdbcConnection final : Connection {
  // Connects to the existing file at `path` through the first of the dialect's drivers that is
  // installed. Throws the driver's failure naming the file, or, when no driver is installed, a
  // failure naming the drivers tried and what to install.
  static std::shared_ptr<OdbcConnection> Open(const std::string& path, Dialect dialect,
                                              std::chrono::milliseconds busyTimeout);
  OdbcConnection(Dialect d, std::chrono::milliseconds wait) : dialect(d), busyTimeout(wait) {}
  ~OdbcConnection() override;

  std::unique_ptr<StatementImpl> Prepare(const std::string& sql) override;
  void Execute(const std::string& sql) override;
  bool InTransaction() const override { return inTransaction; }
  void Begin(bool lockNow) override;
  void Commit() override;
  void Rollback() noexcept override;
  std::int64_t LastInsertKey() override;
  std::string Quote(std::string_view name) const override { return dialect.Quote(name); }
  bool RowKeys() const override { return dialect.RowKeys(); }
  std::string JetComparison() const override { return dialect.JetComparison(); }
  // The SQLite driver's connection frees its page cache on request; Jet keeps its own.
  void ReleaseMemory() override {
    if (dialect.kind() == Dialect::Kind::Sqlite) Execute("PRAGMA shrink_memory");
  }
  void KeepFewPages() override {
    if (dialect.kind() == Dialect::Kind::Sqlite) Execute(kFewPages);
  }
  Storage StorageOf(const std::string& declaredType) override {
    return dialect.kind() == Dialect::Kind::Jet ? JetStorageOf(declaredType)
                                                : SqliteStorageOf(*this, declaredType);
  }
  std::vector<std::string> TableNames() override;
  std::string RealTableName(const std::string& name) override;
  std::vector<ColumnInfo> Columns(const std::string& table) override;
  void CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) override;
  void AddColumn(const std::string& table, const ColumnInfo& column) override;
  void RenameColumn(const std::string& table, const std::string& from,
                    const std::string& to) override;
  void DropTable(const std::string& table) override;
  OpenPlan Plan(std::string_view tableOrQuery) override { return dialect.Plan(tableOrQuery); }
  Extent ExtentOf(const std::string&) override { return {}; }

  // The failure of the last call on `h`: the driver's words for the file, with the statement
  // (or, for a step that runs none, `action` in words) and the driver's own message in the
  // detail. Diagnostics are read before anything else can clear them.
  [[noreturn]] void Throw(const OdbcHandle& h, const char* source, std::string_view sql) const;
  [[noreturn]] void ThrowWhile(const OdbcHandle& h, const char* source,
                               std::string_view action) const;
  // Runs `call` on `h`, again while it fails on another program's lock, for at most the busy
  // wait; returns the last result.
  SQLRETURN Retrying(const OdbcHandle& h, const std::function<SQLRETURN()>& call) const;

  Dialect dialect;
  std::chrono::milliseconds busyTimeout;
  OdbcHandle env;
  OdbcHandle dbc;  // declared after env: freed before it
  bool connected = false;
  bool inTransaction = false;

 private:
  void SetAutocommit(bool on);
  std::string driver_;
};

}  // namespace tq::engine
