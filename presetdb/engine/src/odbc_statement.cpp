// ODBC statements: parameters bound when the statement runs, rows fetched whole.
#include "odbc_statement.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "internal.hpp"

namespace tq::engine {

namespace {

// SQL_BIT counts as an integer, so a Jet yes/no field takes the integer path in Fetch.
bool IsInteger(SQLSMALLINT type) {
  return type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT || type == SQL_BIGINT ||
         type == SQL_BIT;
}

// NUMERIC and DECIMAL read as double, so digits beyond a double's precision are lost.
bool IsReal(SQLSMALLINT type) {
  return type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_NUMERIC ||
         type == SQL_DECIMAL;
}

// A value of an integer column whose kind follows its stored form, as the driver writes it out:
// an integer, a real, or a text SQLite kept because it is no number.
Value StoredKind(Value text) {
  // Non-text values and empty text pass unchanged.
  if (text.kind() != Kind::String) return text;
  const std::string& s = text.AsString();
  if (s.empty()) return text;
  char* end = nullptr;
  errno = 0;
  // strtoll skips leading blanks and takes a '+', so those are rejected by the check below. It
  // must consume the whole text, and errno catches overflow. "42" gives Long 42, "3000000000"
  // gives LongLong, and " 42" stays unconverted here.
  const long long n = std::strtoll(s.c_str(), &end, 10);
  if (errno == 0 && end == s.c_str() + s.size() &&
      std::isdigit(static_cast<unsigned char>(s.back())) &&
      s.find_first_of(" \t+") == std::string::npos) {
    if (n >= std::numeric_limits<std::int32_t>::min() &&
        n <= std::numeric_limits<std::int32_t>::max())
      return Value::Long(static_cast<std::int32_t>(n));
    return Value::LongLong(n);
  }
  // A real must use only digits, '.', 'e', 'E' and signs, and be consumed whole. "1.5e3" gives
  // Double 1500 and "+42" gives Double 42. "1e" stops after "1", so it stays text.
  const double d = std::strtod(s.c_str(), &end);
  const bool numeric = s.find_first_not_of("0123456789.eE+-") == std::string::npos;
  if (numeric && end == s.c_str() + s.size()) return Value::Double(d);
  return text;
}

}  // namespace

// Preparing is retried while another program holds a lock. If the parameter count cannot be read,
// no slots exist, so every Bind throws.
OdbcStatement::OdbcStatement(OdbcConnection& c, std::string sql)
    : conn_(c),
      stmt_(SQL_HANDLE_STMT, c.dbc.get()),
      sql_(std::move(sql)),
      wide_(c.dialect.WideText()) {
  WideText text = wide_ ? ToWide(sql_) : WideText();
  const SQLRETURN rc = conn_.Retrying(stmt_, [&] {
    if (!wide_)
      return SQLPrepare(stmt_.get(), reinterpret_cast<SQLCHAR*>(sql_.data()),
                        static_cast<SQLINTEGER>(sql_.size()));
    return SQLPrepareW(stmt_.get(), text.data(), static_cast<SQLINTEGER>(text.size()));
  });
  if (!SQL_SUCCEEDED(rc)) conn_.Throw(stmt_, kDatabaseSource, sql_);
  SQLSMALLINT count = 0;
  if (SQL_SUCCEEDED(SQLNumParams(stmt_.get(), &count)))
    params_.resize(static_cast<std::size_t>(count));
  // Columns are described at prepare time. Execute describes them again when none were reported.
  DescribeColumns();
}

void OdbcStatement::DescribeColumns() {
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_.get(), &count))) return;
  columns_.resize(static_cast<std::size_t>(count));
  for (SQLUSMALLINT i = 0; i < static_cast<SQLUSMALLINT>(count); ++i) {
    SQLWCHAR wideName[256] = {};
    SQLCHAR name[512] = {};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    const auto column = static_cast<SQLUSMALLINT>(i + 1);
    const SQLRETURN rc =
        wide_ ? SQLDescribeColW(stmt_.get(), column, wideName,
                                static_cast<SQLSMALLINT>(std::size(wideName)), &length, &type,
                                &size, &digits, &nullable)
              : SQLDescribeCol(stmt_.get(), column, name, static_cast<SQLSMALLINT>(std::size(name)),
                               &length, &type, &size, &digits, &nullable);
    if (!SQL_SUCCEEDED(rc)) conn_.Throw(stmt_, kDatabaseSource, sql_);
    // A negative length counts as 0. A name longer than the buffer is cut: 300 chars read wide
    // keep 255.
    const auto chars = static_cast<std::size_t>(std::max<SQLSMALLINT>(0, length));
    columns_[i].name = wide_ ? FromWide(wideName, std::min(chars, std::size(wideName) - 1))
                             : std::string(reinterpret_cast<const char*>(name),
                                           std::min(chars, std::size(name) - 1));
    columns_[i].type = type;
  }
}

// Slots are numbered from 1. Each bind first resets its slot, so no field from an earlier binding
// lingers. An Empty or Null value is bound as those defaults.
OdbcStatement::Parameter& OdbcStatement::Slot(int index) {
  if (index < 1 || static_cast<std::size_t>(index) > params_.size()) {
    ThrowEngine(&conn_, engine_error::kOdbc, kDatabaseSource,
                "Parameter " + std::to_string(index) + " does not exist", "Statement: " + sql_);
  }
  Parameter& p = params_[static_cast<std::size_t>(index - 1)];
  p = Parameter{};
  return p;
}

void OdbcStatement::Bind(int index, const Value& v, bool) {
  Parameter& p = Slot(index);
  switch (v.kind()) {
    case Kind::Empty:
    case Kind::Null: break;
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long:
    case Kind::LongLong:
    case Kind::Boolean: {  // the platform's true is -1
      // A true Boolean goes as -1. Integers always travel as SQL_C_SBIGINT, and only the SQL type
      // varies: 5 goes as SQL_INTEGER, 5000000000 as SQL_BIGINT.
      const std::int64_t n = v.kind() == Kind::Boolean ? (v.AsBoolean() ? -1 : 0) : v.AsInteger();
      p.integer = n;
      // Jet knows no 64-bit integers: a number in 32 bits goes as one.
      const bool fits = n >= std::numeric_limits<std::int32_t>::min() &&
                        n <= std::numeric_limits<std::int32_t>::max();
      p.cType = SQL_C_SBIGINT;
      p.sqlType = fits ? SQL_INTEGER : SQL_BIGINT;
      p.indicator = 0;
      break;
    }
    case Kind::Single:
    case Kind::Double:
      p.real = v.AsDouble();
      p.cType = SQL_C_DOUBLE;
      p.sqlType = SQL_DOUBLE;
      p.indicator = 0;
      break;
    case Kind::String: BindText(index, v.AsString()); return;
    default: ThrowUnstorable(conn_.path, v);
  }
}

// The wide branch sets no cType, so Execute's default branch binds it as wide text. There, 256
// UTF-16 units make a long text. The indicator counts bytes, not chars.
void OdbcStatement::BindText(int index, std::string_view text) {
  Parameter& p = Slot(index);
  if (wide_) {
    p.text = ToWide(text);
    // Jet takes more than 255 characters only as a long text (a memo).
    p.sqlType = p.text.size() > 255 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    p.indicator = static_cast<SQLLEN>(p.text.size() * sizeof(SQLWCHAR));
  } else {
    p.narrow.assign(text);
    p.cType = SQL_C_CHAR;
    p.sqlType = SQL_VARCHAR;
    p.indicator = static_cast<SQLLEN>(p.narrow.size());
  }
}

// Every parameter is bound again on each run, so the driver gets the buffers' current addresses
// after any Bind reassigned them. A slot never bound goes with its default fields.
void OdbcStatement::Execute() {
  for (std::size_t i = 0; i < params_.size(); ++i) {
    Parameter& p = params_[i];
    SQLPOINTER data = nullptr;
    SQLULEN size = 0;
    SQLLEN bytes = 0;
    switch (p.cType) {
      case SQL_C_SBIGINT: data = &p.integer; break;
      case SQL_C_DOUBLE: data = &p.real; break;
      case SQL_C_CHAR:
        // An empty text still needs a buffer and a column size of at least one.
        data = p.narrow.data();
        size = std::max<SQLULEN>(1, p.narrow.size());
        bytes = static_cast<SQLLEN>(p.narrow.size());
        break;
      default:
        // An empty wide text gets one 0 so the buffer pointer is valid. Its indicator was set to 0
        // by BindText, so the driver still reads an empty string.
        if (p.text.empty()) p.text.push_back(0);
        data = p.text.data();
        size = std::max<SQLULEN>(1, p.text.size());
        bytes = static_cast<SQLLEN>(p.text.size() * sizeof(SQLWCHAR));
        break;
    }
    if (!SQL_SUCCEEDED(SQLBindParameter(stmt_.get(), static_cast<SQLUSMALLINT>(i + 1),
                                        SQL_PARAM_INPUT, p.cType, p.sqlType, size, 0, data, bytes,
                                        &p.indicator)))
      conn_.Throw(stmt_, kDatabaseSource, sql_);
  }
  // SQL_NO_DATA counts as success: an UPDATE that touches no row returns it.
  const SQLRETURN rc = conn_.Retrying(stmt_, [&] { return SQLExecute(stmt_.get()); });
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    // The diagnostics go first: closing the cursor would clear them.
    try {
      conn_.Throw(stmt_, kDatabaseSource, sql_);
    } catch (...) {
      // The cursor is closed so the statement can be run again after the failure.
      SQLFreeStmt(stmt_.get(), SQL_CLOSE);
      throw;
    }
  }
  executed_ = true;
  // Some drivers know a result's columns only after execution.
  if (columns_.empty()) DescribeColumns();
}

// The first Step executes. A statement with no result columns returns false at once. Each fetched
// row is read whole into row_, column by column in ascending order.
bool OdbcStatement::Step() {
  if (!executed_) Execute();
  if (columns_.empty()) return false;
  const SQLRETURN rc = conn_.Retrying(stmt_, [&] { return SQLFetch(stmt_.get()); });
  if (rc == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(rc)) conn_.Throw(stmt_, kDatabaseSource, sql_);
  row_.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i)
    row_[i] = Fetch(static_cast<SQLUSMALLINT>(i + 1), columns_[i].type);
  return true;
}

Value OdbcStatement::Fetch(SQLUSMALLINT column, SQLSMALLINT type) {
  SQLLEN length = 0;
  // A dialect with stored kinds reads integer columns as text, then classifies it. A real or a
  // non-number kept in such a column returns as Double or text, not a coerced integer.
  if (IsInteger(type) && conn_.dialect.StoredKinds()) return StoredKind(FetchText(column));
  if (IsInteger(type)) {
    SQLBIGINT n = 0;
    if (!SQL_SUCCEEDED(SQLGetData(stmt_.get(), column, SQL_C_SBIGINT, &n, 0, &length)))
      conn_.Throw(stmt_, kDatabaseSource, sql_);
    if (length == SQL_NULL_DATA) return Value();
    // A Jet yes/no field reads as a boolean, as DAO gives it.
    if (type == SQL_BIT && conn_.dialect.kind() == Dialect::Kind::Jet)
      return Value::Boolean(n != 0);
    // Values that fit 32 bits come back as Long, larger ones as LongLong.
    if (n >= std::numeric_limits<std::int32_t>::min() &&
        n <= std::numeric_limits<std::int32_t>::max())
      return Value::Long(static_cast<std::int32_t>(n));
    return Value::LongLong(n);
  }
  if (IsReal(type)) {
    double d = 0;
    if (!SQL_SUCCEEDED(SQLGetData(stmt_.get(), column, SQL_C_DOUBLE, &d, 0, &length)))
      conn_.Throw(stmt_, kDatabaseSource, sql_);
    if (length == SQL_NULL_DATA) return Value();
    return Value::Double(d);
  }
  return FetchText(column);
}

// SQL_SUCCESS_WITH_INFO means the part was cut and more remains. Each part drops its terminator.
// For 5000 narrow chars, the first call reports 5000 and appends 4095. The second reports 905,
// appends all of it, and ends with SQL_SUCCESS. SQL_NO_TOTAL appends a full part.
Value OdbcStatement::FetchText(SQLUSMALLINT column) {
  // Text of any length, in parts.
  SQLLEN length = 0;
  if (!wide_) {
    std::string text;
    char part[4096];
    for (;;) {
      const SQLRETURN rc = SQLGetData(stmt_.get(), column, SQL_C_CHAR, part, sizeof part, &length);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) conn_.Throw(stmt_, kDatabaseSource, sql_);
      if (length == SQL_NULL_DATA) return Value();
      const std::size_t room = sizeof part - 1;
      text.append(part,
                  length == SQL_NO_TOTAL ? room : std::min(room, static_cast<std::size_t>(length)));
      if (rc == SQL_SUCCESS) break;
    }
    return Value::String(std::move(text));
  }
  WideText text;
  SQLWCHAR part[1024];
  for (;;) {
    const SQLRETURN rc = SQLGetData(stmt_.get(), column, SQL_C_WCHAR, part, sizeof part, &length);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) conn_.Throw(stmt_, kDatabaseSource, sql_);
    if (length == SQL_NULL_DATA) return Value();
    const std::size_t room = std::size(part) - 1;
    const std::size_t chars =
        length == SQL_NO_TOTAL
            ? room
            : std::min(room, static_cast<std::size_t>(length) / sizeof(SQLWCHAR));
    text.append(part, chars);
    if (rc == SQL_SUCCESS) break;
  }
  return Value::String(FromWide(text.data(), text.size()));
}

// at() throws std::out_of_range for a bad index, while Column returns an empty Value instead.
std::string OdbcStatement::ColumnName(int i) const {
  return columns_.at(static_cast<std::size_t>(i)).name;
}

Value OdbcStatement::Column(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= row_.size()) return Value();
  return row_[static_cast<std::size_t>(i)];
}

// An Empty or Null value reads as 0.
std::int64_t OdbcStatement::ColumnInteger(int i) const {
  const Value v = Column(i);
  if (v.kind() == Kind::Empty || v.kind() == Kind::Null) return 0;
  return v.AsInteger();
}

// The next Step executes again. Bindings return to their defaults, and the column descriptions are
// kept.
void OdbcStatement::Reset() {
  SQLFreeStmt(stmt_.get(), SQL_CLOSE);
  for (Parameter& p : params_) p = Parameter{};
  row_.clear();
  executed_ = false;
}

}  // namespace tq::engine
