// The Jet and SQLite dialects of the ODBC layer.
#include "dialect.hpp"

#include <array>

#include "internal.hpp"
#include "sqlite_connection.hpp"

namespace tq::engine {

namespace {

// The ODBC data types, as sqlext.h numbers them, that a Jet field can be created from.
enum OdbcType : int {
  kChar = 1,
  kNumeric = 2,
  kDecimal = 3,
  kInteger = 4,
  kSmallInt = 5,
  kFloat = 6,
  kReal = 7,
  kDouble = 8,
  kTimestamp = 11,
  kVarChar = 12,
  kTypeTimestamp = 93,
  kLongVarChar = -1,
  kTinyInt = -6,
  kBit = -7,
  kWChar = -8,
  kWVarChar = -9,
  kWLongVarChar = -10,
};

bool Creatable(std::string_view jetType) {
  static constexpr std::array<std::string_view, 10> kFixed = {
      "BYTE",     "SHORT",    "LONG", "SINGLE", "DOUBLE",
      "CURRENCY", "DATETIME", "BIT",  "MEMO",   "COUNTER"};
  for (std::string_view t : kFixed)
    if (jetType == t) return true;
  return jetType.starts_with("TEXT(") && jetType.ends_with(")");
}

}  // namespace

const std::vector<std::string>& Dialect::Drivers() const {
  // The Access Database Engine (32 or 64 bit, also reads .accdb) first; Jet 4, which every
  // Windows has, only exists for 32-bit programs.
  static const std::vector<std::string> kJet = {"Microsoft Access Driver (*.mdb, *.accdb)",
                                                "Microsoft Access Driver (*.mdb)"};
  static const std::vector<std::string> kSqlite = {"SQLite3"};
  return kind_ == Kind::Jet ? kJet : kSqlite;
}

std::string Dialect::ConnectionString(const std::string& driver, const std::string& path,
                                      std::chrono::milliseconds busyTimeout) const {
  if (kind_ == Kind::Jet) {
    // Values in braces may hold ";"; a "}" inside is doubled.
    std::string braced;
    for (char c : path) {
      braced += c;
      if (c == '}') braced += '}';
    }
    return "Driver={" + driver + "};DBQ={" + braced + "};ExtendedAnsiSQL=1;";
  }
  // The SQLite driver takes no braces: a path with ";" cannot be named to it.
  if (path.find(';') != std::string::npos) {
    throw Failure{engine_error::kOdbc, kEngineSource,
                  "The database file '" + path +
                      "' cannot be opened through the SQLite ODBC driver: its path holds a \";\"."};
  }
  return "Driver={" + driver + "};Database=" + path +
         ";NoCreat=1;Timeout=" + std::to_string(busyTimeout.count()) + ";";
}

std::string Dialect::NoDriverText(const std::string& path) const {
  std::string tried;
  for (const std::string& d : Drivers()) tried += (tried.empty() ? "\"" : ", \"") + d + "\"";
  if (kind_ == Kind::Sqlite) {
    return "The database file '" + path + "' cannot be opened through ODBC: no driver " + tried +
           " is installed (Debian: apt-get install libsqliteodbc).";
  }
  return "The database file '" + path +
         "' is a Microsoft Jet/Access database, and no driver for it is installed (tried " + tried +
         "). Install the Microsoft Access Database Engine 2016 Redistributable of the same "
         "bitness as this program, or use the 32-bit program (the -win32 package), which uses "
         "the Jet 4 driver that comes with Windows.";
}

std::string Dialect::Quote(std::string_view name) const {
  if (kind_ == Kind::Sqlite) return QuoteIdentifier(name);
  // Jet names cannot hold brackets, so a bracketed name needs no escape.
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '[';
  quoted += name;
  quoted += ']';
  return quoted;
}

OpenPlan Dialect::Plan(std::string_view tableOrQuery) const {
  if (kind_ == Kind::Sqlite) return PlanRecordset(tableOrQuery, rowKeys_);
  // Jet runs its own SQL, its literals passed as parameters (see LiteralsAsParameters). Its
  // tables have no row key: an edited record is found by the values it was read with.
  const OpenPlan sqlite = PlanRecordset(tableOrQuery, false);
  if (sqlite.wholeTable)
    return {"SELECT * FROM " + Quote(sqlite.table), sqlite.table, true, false, {}};
  OpenPlan plan{{}, sqlite.table, false, false, {}};
  plan.sql = LiteralsAsParameters(tableOrQuery, plan.parameters);
  return plan;
}

std::string Dialect::JetComparison() const {
  if (kind_ == Kind::Jet) return {};
  return std::string(" COLLATE ") + kCollationName;
}

std::string Dialect::TablesQuery() const {
  if (kind_ == Kind::Jet) return {};
  return "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
         "ESCAPE '\\' ORDER BY rowid";
}

std::string Dialect::LastInsertKeyQuery() const {
  return kind_ == Kind::Jet ? "SELECT @@IDENTITY" : "SELECT last_insert_rowid()";
}

std::string Dialect::ColumnType(int dataType, std::string_view typeName, std::int32_t size) const {
  if (kind_ == Kind::Sqlite) return std::string(typeName);
  switch (dataType) {
    case kChar:
    case kVarChar:
    case kWChar:
    case kWVarChar: return "TEXT(" + std::to_string(size) + ")";
    case kTinyInt: return "BYTE";
    case kSmallInt: return "SHORT";
    case kInteger: return EqualsIgnoringCase(typeName, "COUNTER") ? "COUNTER" : "LONG";
    case kReal: return "SINGLE";
    case kFloat:
    case kDouble: return "DOUBLE";
    case kNumeric:
    case kDecimal:
      if (EqualsIgnoringCase(typeName, "CURRENCY")) return "CURRENCY";
      break;
    case kTimestamp:
    case kTypeTimestamp: return "DATETIME";
    case kBit: return "BIT";
    case kLongVarChar:
    case kWLongVarChar: return "MEMO";
    default: break;
  }
  return UpperCase(typeName);
}

std::string Dialect::CreateTable(const std::string& table,
                                 const std::vector<ColumnInfo>& columns) const {
  if (kind_ == Kind::Sqlite) return SqliteCreateTable(table, columns);
  std::string sql = "CREATE TABLE " + Quote(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnInfo& c = columns[i];
    if (!Creatable(c.type)) {
      throw Failure{engine_error::kInvalidFieldType, kTableDefSource,
                    "Invalid field data type: the field '" + c.name + "' of the table " + table +
                        " has the type " + (c.type.empty() ? "(none)" : c.type) +
                        ", which cannot be created in a Jet database"};
    }
    if (i) sql += ", ";
    sql += Quote(c.name) + " " + c.type;
  }
  return sql + ")";
}

std::string Dialect::AddColumn(const std::string& table, const ColumnInfo& column) const {
  if (kind_ == Kind::Sqlite)
    return "ALTER TABLE " + Quote(table) + " ADD COLUMN " + Quote(column.name) +
           (column.type.empty() ? "" : " " + column.type);
  return "ALTER TABLE " + Quote(table) + " ADD COLUMN " + Quote(column.name) + " " + column.type;
}

std::vector<std::string> Dialect::RenameColumn(const std::string& table, const ColumnInfo& column,
                                               const std::string& to) const {
  if (kind_ == Kind::Sqlite) {
    return {"ALTER TABLE " + Quote(table) + " RENAME COLUMN " + Quote(column.name) + " TO " +
            Quote(to)};
  }
  // A counter cannot be filled by an update; a plain LONG keeps its values.
  ColumnInfo added{to, column.type == "COUNTER" ? "LONG" : column.type, column.size};
  return {AddColumn(table, added),
          "UPDATE " + Quote(table) + " SET " + Quote(to) + " = " + Quote(column.name),
          "ALTER TABLE " + Quote(table) + " DROP COLUMN " + Quote(column.name)};
}

std::string Dialect::DropTable(const std::string& table) const {
  return "DROP TABLE " + Quote(table);
}

bool Dialect::Locked(const OdbcDiagnostics& d) const {
  if (kind_ == Kind::Sqlite) return false;
  // Jet's "file already in use", "could not lock file", "currently locked" and "could not
  // update; currently locked" faults, as the Access driver reports them.
  switch (d.native) {
    case -1032:
    case -1033:
    case -1034:
    case -3218:
    case -3260: return true;
    default: return false;
  }
}

namespace {

// The driver's message without the "[vendor][component]" prefixes of the driver manager and
// the driver, and without the SQLite driver's " (code)" suffix.
std::string DriverText(std::string_view message) {
  while (message.starts_with("[")) {
    const std::size_t close = message.find(']');
    if (close == std::string_view::npos) break;
    message.remove_prefix(close + 1);
  }
  if (message.ends_with(")")) {
    const std::size_t open = message.rfind(" (");
    if (open != std::string_view::npos &&
        message.substr(open + 2, message.size() - open - 3).find_first_not_of("0123456789") ==
            std::string_view::npos)
      message = message.substr(0, open);
  }
  return std::string(message);
}

}  // namespace

std::string Dialect::Condition(const OdbcDiagnostics& d) const {
  if (kind_ == Kind::Sqlite && d.native > 0)
    return SqliteCondition(d.native, DriverText(d.message), 0);
  if (Locked(d)) return "is locked by another program (" + d.message + ")";
  return "reports a fault (" + d.message + ")";
}

std::string Dialect::Detail(const OdbcDiagnostics& d) const {
  if (kind_ == Kind::Sqlite) return "SQLite: " + DriverText(d.message);
  return "ODBC " + d.state + ": " + d.message;
}

bool DriverMissing(const OdbcDiagnostics& d) {
  // IM002: no such driver (Windows); unixODBC reports a driver library it cannot load.
  return d.state == "IM002" || d.state == "IM003" ||
         d.message.find("Can't open lib") != std::string::npos;
}

}  // namespace tq::engine
