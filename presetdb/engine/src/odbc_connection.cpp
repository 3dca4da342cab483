// ODBC connections: the driver chosen from the dialect's list, transactions by the connection's
// commit mode, the schema from the catalog functions, a bounded wait on a locked file.
#include "odbc_connection.hpp"

#include <thread>

#include "internal.hpp"
#include "odbc_statement.hpp"
#include "odbc_text.hpp"

namespace tq::engine {

namespace {

// Picks the error number from the first diagnostic record's native code. With no native code (0)
// the generic ODBC number is used. Otherwise the SQLite dialect flips the sign (native 5 gives -5)
// and Jet's code passes unchanged.
std::int32_t NumberOf(const Dialect& dialect, const OdbcDiagnostics& d) {
  // The SQLite driver reports SQLite's own code, negated as the SQLite layer does; the Access
  // driver's native errors are Jet's, negative already.
  if (d.native == 0) return engine_error::kOdbc;
  return dialect.kind() == Dialect::Kind::Sqlite ? -d.native : d.native;
}

// A catalog function's text column.
std::string TextColumn(const OdbcHandle& stmt, SQLUSMALLINT column, bool wide) {
  // A failed read and an SQL NULL both give an empty string, so callers cannot tell them apart.
  SQLLEN length = 0;
  if (!wide) {
    char buffer[1024] = {};
    if (!SQL_SUCCEEDED(
            SQLGetData(stmt.get(), column, SQL_C_CHAR, buffer, sizeof buffer, &length)) ||
        length == SQL_NULL_DATA)
      return {};
    // When the value was cut, length reports the full size, so it is capped at the buffer less its
    // terminator: a length of 2000 keeps 1023 chars.
    return std::string(buffer,
                       std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
  }
  // The wide length comes in bytes: 40 bytes with a 2-byte SQLWCHAR is 20 chars, capped at 511.
  SQLWCHAR buffer[512] = {};
  if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), column, SQL_C_WCHAR, buffer, sizeof buffer, &length)) ||
      length == SQL_NULL_DATA)
    return {};
  const auto chars = std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR),
                                           std::size(buffer) - 1);
  return FromWide(buffer, chars);
}

// A failed read or an SQL NULL reads as 0. The buffer length is ignored for a fixed-size C type
// such as SQL_C_SLONG.
SQLINTEGER IntegerColumn(const OdbcHandle& stmt, SQLUSMALLINT column) {
  SQLINTEGER value = 0;
  SQLLEN length = 0;
  if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), column, SQL_C_SLONG, &value, 0, &length)) ||
      length == SQL_NULL_DATA)
    return 0;
  return value;
}

}  // namespace

// The message names the file, the dialect's wording of the condition and what the statement was
// doing. The driver's own words and the full statement go only into the detail.
[[noreturn]] void OdbcConnection::Throw(const OdbcHandle& h, const char* source,
                                        std::string_view sql) const {
  const OdbcDiagnostics d = h.Diagnostics();
  Failure f{NumberOf(dialect, d), source,
            "The database file '" + path + "' " + dialect.Condition(d) + ": " +
                StatementAction(sql) + "."};
  f.detail = dialect.Detail(d) + "; statement: " + std::string(sql);
  throw f;
}

// This works like Throw, but the caller gives the words for the step, and the detail holds no
// statement.
[[noreturn]] void OdbcConnection::ThrowWhile(const OdbcHandle& h, const char* source,
                                             std::string_view action) const {
  const OdbcDiagnostics d = h.Diagnostics();
  Failure f{NumberOf(dialect, d), source,
            "The database file '" + path + "' " + dialect.Condition(d) + ": " +
                std::string(action) + "."};
  f.detail = dialect.Detail(d);
  throw f;
}

// The deadline is fixed once, before the first call, so the whole wait is bounded however many
// tries run. With a 200 ms busy wait, calls land near 0, 50, 100, 150 and 200 ms, plus each call's
// own time.
SQLRETURN OdbcConnection::Retrying(const OdbcHandle& h,
                                   const std::function<SQLRETURN()>& call) const {
  const auto deadline = std::chrono::steady_clock::now() + busyTimeout;
  for (;;) {
    const SQLRETURN rc = call();
    // Locked reads h's diagnostics, so `call` must act on h. Any failure other than a lock returns
    // at once.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA || !dialect.Locked(h.Diagnostics()) ||
        std::chrono::steady_clock::now() >= deadline)
      return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The ODBC version is set on the environment before any connection handle is made under it. Each
// driver gets a fresh connection handle. Only a missing driver moves on to the next one, and any
// other failure is thrown at once.
std::shared_ptr<OdbcConnection> OdbcConnection::Open(const std::string& path, Dialect dialect,
                                                     std::chrono::milliseconds busyTimeout) {
  auto c = std::make_shared<OdbcConnection>(dialect, busyTimeout);
  c->path = path;
  c->env = OdbcHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  SQLSetEnvAttr(c->env.get(), SQL_ATTR_ODBC_VERSION,
                reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0);
  for (const std::string& driver : dialect.Drivers()) {
    // Assigning frees the previous attempt's handle before this one is used.
    c->dbc = OdbcHandle(SQL_HANDLE_DBC, c->env.get());
    std::string text = dialect.ConnectionString(driver, path, busyTimeout);
    // Both forms of the text are built outside the lambda, so every retry reuses them.
    WideText wide = ToWide(text);
    const SQLRETURN rc = c->Retrying(c->dbc, [&] {
      if (!dialect.WideText())
        return SQLDriverConnect(c->dbc.get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT);
      return SQLDriverConnectW(c->dbc.get(), nullptr, wide.data(),
                               static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT);
    });
    if (SQL_SUCCEEDED(rc)) {
      // The flag tells the destructor that a disconnect is owed.
      c->connected = true;
      c->driver_ = driver;
      return c;
    }
    if (!DriverMissing(c->dbc.Diagnostics()))
      c->ThrowWhile(c->dbc, kEngineSource, "it cannot be opened");
  }
  // This is reached only when every listed driver is missing, or the list is empty.
  throw Failure{engine_error::kNoDriver, kEngineSource, dialect.NoDriverText(path)};
}

// An open transaction is rolled back before disconnecting. Then the members free dbc before env,
// by their order of declaration.
OdbcConnection::~OdbcConnection() {
  if (!connected) return;
  Rollback();
  SQLDisconnect(dbc.get());
}

std::unique_ptr<StatementImpl> OdbcConnection::Prepare(const std::string& sql) {
  return std::make_unique<OdbcStatement>(*this, sql);
}

// Every row is fetched and dropped, so a statement that returns rows still runs to its end. A text
// such as " ;\n" is skipped.
void OdbcConnection::Execute(const std::string& sql) {
  // As SQLite runs it, a text of blanks (or nothing) is no statement.
  if (sql.find_first_not_of(" \t\r\n;") == std::string::npos) return;
  OdbcStatement s(*this, sql);
  while (s.Step()) {
  }
}

void OdbcConnection::SetAutocommit(bool on) {
  const SQLRETURN rc = SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(
                                             on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                                         SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(rc))
    ThrowWhile(dbc, kDatabaseSource,
               on ? "its transaction cannot be ended" : "no transaction can be begun on it");
}

// The flag is set only after BEGIN or the commit mode succeeds, so a failed begin leaves no
// transaction recorded. BEGIN IMMEDIATE takes SQLite's write lock at once.
void OdbcConnection::Begin(bool lockNow) {
  if (inTransaction) {
    ThrowEngine(this, engine_error::kOdbc, kDatabaseSource,
                "A transaction is already open on the database");
  }
  if (dialect.NativeTransactions()) {
    Execute(lockNow ? "BEGIN IMMEDIATE" : "BEGIN");
  } else {
    // ODBC begins the transaction with the first statement after manual commit is set; the
    // write lock comes with the first write, waited for as any write is.
    SetAutocommit(false);
  }
  inTransaction = true;
}

// If COMMIT or SQLEndTran throws, inTransaction stays true, so a later Rollback still ends the
// transaction. After a commit through ODBC, the connection returns to autocommit.
void OdbcConnection::Commit() {
  if (dialect.NativeTransactions()) {
    Execute("COMMIT");
    inTransaction = false;
    return;
  }
  const SQLRETURN rc =
      Retrying(dbc, [&] { return SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_COMMIT); });
  if (!SQL_SUCCEEDED(rc)) Throw(dbc, kDatabaseSource, "COMMIT");
  inTransaction = false;
  SetAutocommit(true);
}

// The flag is cleared first, so each transaction is rolled back at most once, and the destructor's
// call after a commit does nothing. The results of the ODBC calls are not checked here.
void OdbcConnection::Rollback() noexcept {
  if (!inTransaction) return;
  inTransaction = false;
  if (dialect.NativeTransactions()) {
    try {
      Execute("ROLLBACK");
    } catch (...) {
      // A rollback that cannot run leaves nothing more to undo: the transaction has ended.
    }
    return;
  }
  SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK);
  SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_AUTOCOMMIT_ON)),
                    SQL_IS_UINTEGER);
}

// When the dialect's query returns no row, the key is 0.
std::int64_t OdbcConnection::LastInsertKey() {
  OdbcStatement s(*this, dialect.LastInsertKeyQuery());
  return s.Step() ? s.ColumnInteger(0) : 0;
}

// A dialect with its own tables query uses it. Otherwise the catalog's SQLTables, limited to type
// TABLE, gives the names from its column 3, TABLE_NAME.
std::vector<std::string> OdbcConnection::TableNames() {
  std::vector<std::string> names;
  if (const std::string query = dialect.TablesQuery(); !query.empty()) {
    OdbcStatement s(*this, query);
    while (s.Step()) names.push_back(s.Column(0).Text());
    return names;
  }
  OdbcHandle stmt(SQL_HANDLE_STMT, dbc.get());
  SQLWCHAR table[] = {'T', 'A', 'B', 'L', 'E', 0};
  SQLCHAR narrowTable[] = "TABLE";
  const bool wide = dialect.WideText();
  const SQLRETURN rc =
      wide ? SQLTablesW(stmt.get(), nullptr, 0, nullptr, 0, nullptr, 0, table, SQL_NTS)
           : SQLTables(stmt.get(), nullptr, 0, nullptr, 0, nullptr, 0, narrowTable, SQL_NTS);
  if (!SQL_SUCCEEDED(rc))
    ThrowWhile(stmt, kDatabaseSource, "the list of its tables cannot be read");
  while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) names.push_back(TextColumn(stmt, 3, wide));
  return names;
}

// Returns the file's own spelling of the name: "orders" finds "Orders". The first case-insensitive
// match wins, and the list is read afresh on each call.
std::string OdbcConnection::RealTableName(const std::string& name) {
  for (std::string& table : TableNames()) {
    if (EqualsIgnoringCase(table, name)) return table;
  }
  ThrowEngine(this, engine_error::kItemNotFound, kDatabaseSource,
              "Item not found in this collection: no table '" + name + "'");
}

// Both name forms are built, and only the dialect's form is passed.
std::vector<ColumnInfo> OdbcConnection::Columns(const std::string& table) {
  OdbcHandle stmt(SQL_HANDLE_STMT, dbc.get());
  const bool wide = dialect.WideText();
  WideText wideName = ToWide(table);
  std::string name = table;
  const SQLRETURN rc =
      wide ? SQLColumnsW(stmt.get(), nullptr, 0, nullptr, 0, wideName.data(),
                         static_cast<SQLSMALLINT>(wideName.size()), nullptr, 0)
           : SQLColumns(stmt.get(), nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()),
                        static_cast<SQLSMALLINT>(name.size()), nullptr, 0);
  if (!SQL_SUCCEEDED(rc))
    ThrowWhile(stmt, kDatabaseSource, "the fields of the table " + table + " cannot be read");
  std::vector<ColumnInfo> columns;
  while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) {
    // Catalog columns: 4 COLUMN_NAME, 5 DATA_TYPE, 6 TYPE_NAME, 7 COLUMN_SIZE; read in order.
    ColumnInfo c;
    c.name = TextColumn(stmt, 4, wide);
    const SQLINTEGER dataType = IntegerColumn(stmt, 5);
    const std::string typeName = TextColumn(stmt, 6, wide);
    const SQLINTEGER size = IntegerColumn(stmt, 7);
    c.type = dialect.ColumnType(dataType, typeName, size);
    // For SQLite, the size comes from the mapped declared type, not from the driver's COLUMN_SIZE.
    c.size = dialect.kind() == Dialect::Kind::Sqlite ? DeclaredSize(c.type) : size;
    columns.push_back(std::move(c));
  }
  return columns;
}

void OdbcConnection::CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) {
  Execute(dialect.CreateTable(table, columns));
}

void OdbcConnection::AddColumn(const std::string& table, const ColumnInfo& column) {
  Execute(dialect.AddColumn(table, column));
}

// The field name must match exactly, case included. The dialect may give several statements, and
// they run in order on this connection.
void OdbcConnection::RenameColumn(const std::string& table, const std::string& from,
                                  const std::string& to) {
  for (const ColumnInfo& c : Columns(table)) {
    if (c.name != from) continue;
    for (const std::string& sql : dialect.RenameColumn(table, c, to)) Execute(sql);
    return;
  }
  ThrowEngine(this, engine_error::kItemNotFound, kTableDefSource,
              "Item not found in this collection: no field '" + from + "' in the table " + table);
}

void OdbcConnection::DropTable(const std::string& table) { Execute(dialect.DropTable(table)); }

}  // namespace tq::engine
