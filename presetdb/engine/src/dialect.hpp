// What differs between the kinds of database file the ODBC layer speaks to: the drivers and
// their connection strings, names in statements, the DDL of a table definition, how a record set
// is opened, and what the driver's diagnostics say of the file. The rest of the layer is shared.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection.hpp"

namespace tq::engine {

// What the driver said about a failed call: the first record's SQLSTATE and native error, and
// every record's message text joined (as OdbcHandle::Diagnostics reads them).
struct OdbcDiagnostics {
  std::string state;
  std::int32_t native = 0;
  std::string message;
};

class Dialect {
 public:
  enum class Kind {
    Jet,     // Jet and ACE files through the Access driver: Jet SQL as it stands
    Sqlite,  // SQLite files through the SQLite ODBC driver: Jet SQL translated as on SQLite
  };
  static Dialect For(Kind kind) { return Dialect(kind, kind == Kind::Sqlite); }
  // SQLite files addressed as Jet files are, without row keys: the test layer on which the
  // build runs the way it runs on a Jet file.
  static Dialect SqliteWithoutRowKeys() { return Dialect(Kind::Sqlite, false); }
  Kind kind() const { return kind_; }

  // The drivers that open this kind of file, in the order they are tried.
  const std::vector<std::string>& Drivers() const;
  // The connection string for the file at `path` through `driver`. Throws a failure for a path
  // the driver cannot be given.
  std::string ConnectionString(const std::string& driver, const std::string& path,
                               std::chrono::milliseconds busyTimeout) const;
  // The failure's description when none of Drivers() is installed.
  std::string NoDriverText(const std::string& path) const;

  // True when texts go to the driver as UTF-16 (the Access driver on Windows, where narrow texts
  // would pass through the ANSI code page); false when they go as UTF-8 bytes (the SQLite
  // driver stores what it is given, while unixODBC would narrow UTF-16 to Latin-1 for it).
  bool WideText() const { return kind_ == Kind::Jet; }
  // True when transactions are the dialect's own statements (SQLite's BEGIN IMMEDIATE takes the
  // write lock at once, which ODBC's commit mode cannot); false when they are ODBC's commit
  // mode and SQLEndTran (Jet has no transaction statements through ODBC).
  bool NativeTransactions() const { return kind_ == Kind::Sqlite; }
  // True when a column declared as an integer may hold any value, whose kind then follows its
  // stored form (SQLite's typing); false when every value has its column's type (Jet's).
  bool StoredKinds() const { return kind_ == Kind::Sqlite; }
  // A table or field name written into a statement.
  std::string Quote(std::string_view name) const;
  // True when records have a key statements can name them by (SQLite's rowid); Jet tables
  // without a primary key have none.
  bool RowKeys() const { return rowKeys_; }
  // What follows "<field> = ?" so that texts compare with letter case ignored: Jet's own
  // comparison does; SQLite's needs the collation the program registers.
  std::string JetComparison() const;
  // The text that opens a table name or a Jet SELECT as a record set (see Connection::Plan).
  OpenPlan Plan(std::string_view tableOrQuery) const;
  // The native query that lists the tables in creation order; empty where the catalog's list
  // (SQLTables) serves.
  std::string TablesQuery() const;
  // The text that gives the key of the record the last insert added.
  std::string LastInsertKeyQuery() const;

  // The type of a column as this dialect's DDL writes it, from what SQLColumns says of it: its
  // ODBC data type, the driver's type name and its size. Jet: TEXT(size), BYTE, SHORT, LONG,
  // SINGLE, DOUBLE, CURRENCY, DATETIME, BIT, MEMO or COUNTER, and the driver's own name for any
  // other type (which CreateTable then refuses). SQLite: the declared type as it stands.
  std::string ColumnType(int dataType, std::string_view typeName, std::int32_t size) const;
  // The statement that creates `table` with `columns` in order. Jet: throws kInvalidFieldType
  // naming the first field whose type it cannot create.
  std::string CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) const;
  std::string AddColumn(const std::string& table, const ColumnInfo& column) const;
  // The statements that rename a column. Jet's DDL has no rename: the column is added under the
  // new name, filled from the old one, and the old one dropped (the column moves to the end).
  std::vector<std::string> RenameColumn(const std::string& table, const ColumnInfo& column,
                                        const std::string& to) const;
  std::string DropTable(const std::string& table) const;

  // True when the failure is another program's lock on the file, which the layer waits out for
  // a bounded time (the SQLite driver waits itself).
  bool Locked(const OdbcDiagnostics& d) const;
  // What the diagnostics say of the file, in words ("is locked by another program", ...).
  std::string Condition(const OdbcDiagnostics& d) const;
  // The driver's own words for the error log: "SQLite: <message>" as the SQLite layer writes
  // them, "ODBC <SQLSTATE>: <message>" from the Access driver.
  std::string Detail(const OdbcDiagnostics& d) const;

 private:
  Dialect(Kind kind, bool rowKeys) : kind_(kind), rowKeys_(rowKeys) {}
  Kind kind_;
  bool rowKeys_;
};

// True when a driver connection failed because the driver itself is not installed.
bool DriverMissing(const OdbcDiagnostics& d);

}  // namespace tq::engine
