// What the engine layer needs from a database file's implementation: an open connection that
// prepares native statements, runs transactions, and tells the tables and their columns. The
// database, record set and table definition objects are written once on top of it; the SQLite
// library and ODBC each provide one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "statement_impl.hpp"
#include "tq/engine.hpp"

namespace tq::engine {

// A column of an existing table: its name, its declared type as the file states it, and the
// size written in that type (0 when there is none).
struct ColumnInfo {
  std::string name;
  std::string type;
  std::int32_t size = 0;
};

// The native SELECT that opens a record set, and the base table its records are written to
// (empty when they cannot be). Where the file gives records a key, the key is column 0.
struct OpenPlan {
  std::string sql;
  std::string table;
  bool wholeTable = false;  // a table opened by its name: every record, in table order
  bool keyed = false;       // column 0 is the record's key
  // Texts bound to the statement's parameters in order: the query's literals, where they do not
  // stand in its text.
  std::vector<std::string> parameters;
};

// SQLite's setting for a connection that reads each page once: half a megabyte of pages.
inline constexpr const char* kFewPages = "PRAGMA cache_size = -512";

struct Connection {
  std::string path;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  virtual ~Connection() = default;

  // A native statement of this file's dialect, ready to bind and run. Throws on a syntax error,
  // an unknown table or column, or trailing text after the statement.
  virtual std::unique_ptr<StatementImpl> Prepare(const std::string& sql) = 0;
  virtual void Execute(const std::string& sql) = 0;

  // Transactions. With `lockNow` the write lock is taken when the transaction begins, where
  // the implementation can; Rollback never throws and does nothing outside a transaction.
  virtual bool InTransaction() const = 0;
  virtual void Begin(bool lockNow) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;

  // The key of the record the last insert added (what the record set's column 0 holds).
  virtual std::int64_t LastInsertKey() = 0;

  // A table or field name as this file's statements write it.
  virtual std::string Quote(std::string_view name) const = 0;
  // True when every record has a key a statement can name it by (SQLite's rowid). A Jet table
  // without a primary key has none: its records are found by their values.
  virtual bool RowKeys() const = 0;
  // What follows "<field> = ?" so that texts compare as Jet compares them, letter case ignored.
  virtual std::string JetComparison() const = 0;
  // Gives back the memory the connection keeps for pages it read, where the engine can.
  virtual void ReleaseMemory() = 0;
  // Keeps only a few of the pages read from now on, where the engine can.
  virtual void KeepFewPages() = 0;
  // What a field of `declaredType` keeps of the values stored in it.
  virtual Storage StorageOf(const std::string& declaredType) = 0;

  // The tables in creation order, the file's own tables left out.
  virtual std::vector<std::string> TableNames() = 0;
  // The table's name as the file spells it (names match without regard to letter case);
  // throws kItemNotFound when there is none.
  virtual std::string RealTableName(const std::string& name) = 0;
  virtual std::vector<ColumnInfo> Columns(const std::string& table) = 0;

  // Schema changes, each in the file's own DDL. Column types are those of another table of the
  // same kind of file (a template's), or whatever a caller declares for a new file.
  virtual void CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) = 0;
  virtual void AddColumn(const std::string& table, const ColumnInfo& column) = 0;
  virtual void RenameColumn(const std::string& table, const std::string& from,
                            const std::string& to) = 0;
  virtual void DropTable(const std::string& table) = 0;

  // The native text that opens `tableOrQuery` (a table name or a Jet SELECT) as a record set.
  virtual OpenPlan Plan(std::string_view tableOrQuery) = 0;
  // How many records `table` holds and how many bytes of text it can hold at most, so a record
  // set reserves room once; zeros when that costs more than it saves.
  struct Extent {
    std::size_t records = 0;
    std::size_t textBytes = 0;
  };
  virtual Extent ExtentOf(const std::string& table) = 0;
};

}  // namespace tq::engine
