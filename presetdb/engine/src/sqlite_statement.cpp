// SQLite statements: binding, stepping and reading columns as the layer's values.
#include "sqlite_statement.hpp"

#include <cstring>
#include <limits>

#include "internal.hpp"

namespace tq::engine {

namespace {

bool FitsLong(sqlite3_int64 n) {
  return n >= std::numeric_limits<std::int32_t>::min() &&
         n <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

// The text is bound with SQLITE_STATIC, so SQLite reads the caller's bytes in place and copies
// nothing: they must stay alive and unchanged until Reset, as StatementImpl requires.
void SqliteStatement::BindText(int index, std::string_view text) {
  const int rc =
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) ThrowSqlite(conn_, rc, kDatabaseSource, sql_);
}

// Kinds whose bits SQLite can take as they are bind straight from the cell, and text binds in
// place from the buffer of `cells`. Other kinds go through a loaded Value: a Boolean cell with
// bits 1 loads as true and Bind sends -1.
void SqliteStatement::BindCell(int index, const ValueCells::Cell& cell, const ValueCells& cells) {
  int rc = SQLITE_OK;
  switch (cell.kind) {
    case Kind::Empty:
    case Kind::Null: rc = sqlite3_bind_null(stmt_, index); break;
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long:
    case Kind::LongLong:
      // Store keeps an integer as its 64-bit pattern, so casting back restores the sign: -5, held
      // as 0xFFFFFFFFFFFFFFFB, binds as -5.
      rc = sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(cell.bits));
      break;
    case Kind::Double: {
      double d;
      // `bits` holds the double's bytes as Store and ColumnCell wrote them.
      std::memcpy(&d, &cell.bits, sizeof d);
      rc = sqlite3_bind_double(stmt_, index, d);
      break;
    }
    case Kind::String: BindText(index, cells.Text(cell)); return;
    default: Bind(index, cells.Load(cell), true); return;  // as the value binds, or fails
  }
  if (rc != SQLITE_OK) ThrowSqlite(conn_, rc, kDatabaseSource, sql_);
}

// `copy` chooses SQLITE_TRANSIENT, where SQLite takes its own copy of the string, over
// SQLITE_STATIC. Kinds not listed go to ThrowUnstorable before anything is bound.
void SqliteStatement::Bind(int index, const Value& v, bool copy) {
  int rc = SQLITE_OK;
  switch (v.kind()) {
    case Kind::Empty:
    case Kind::Null: rc = sqlite3_bind_null(stmt_, index); break;
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long:
    case Kind::LongLong: rc = sqlite3_bind_int64(stmt_, index, v.AsInteger()); break;
    case Kind::Boolean:  // the platform's true is -1
      rc = sqlite3_bind_int64(stmt_, index, v.AsBoolean() ? -1 : 0);
      break;
    case Kind::Single:
    case Kind::Double: rc = sqlite3_bind_double(stmt_, index, v.AsDouble()); break;
    case Kind::String: {
      const std::string& s = v.AsString();
      rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(),
                               copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
      break;
    }
    default: ThrowUnstorable(conn_.path, v);
  }
  if (rc != SQLITE_OK) ThrowSqlite(conn_, rc, kDatabaseSource, sql_);
}

bool SqliteStatement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any code other than ROW or DONE resets the statement before the failure is thrown, so a later
  // Step starts the statement from the beginning.
  sqlite3_reset(stmt_);
  ThrowSqlite(conn_, rc, kDatabaseSource, sql_);
}

std::string SqliteStatement::ColumnName(int i) const {
  const char* n = sqlite3_column_name(stmt_, i);
  // A null name from SQLite comes back as the empty string.
  return n ? n : "";
}

// Text and blob are both read as raw bytes and returned as String. NULL and any other type give
// the empty Value().
Value SqliteStatement::Column(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: {
      sqlite3_int64 n = sqlite3_column_int64(stmt_, i);
      if (FitsLong(n)) return Value::Long(static_cast<std::int32_t>(n));
      return Value::LongLong(n);
    }
    case SQLITE_FLOAT: return Value::Double(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(stmt_, i);
      // The byte count is read after sqlite3_column_blob so that it measures the form just
      // fetched. A zero-length value can give a null pointer, which becomes an empty string.
      int n = sqlite3_column_bytes(stmt_, i);
      return Value::String(p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
                             : std::string());
    }
    default: return Value();
  }
}

// Uses the same mapping as Column. The text or blob bytes are copied into `cells` before the next
// Step can invalidate SQLite's pointer. A NULL column leaves the cell as it was constructed.
ValueCells::Cell SqliteStatement::ColumnCell(int i, ValueCells& cells) const {
  ValueCells::Cell cell;
  // The value object once per field: the column accessors each look the column up again.
  ::sqlite3_value* value = sqlite3_column_value(stmt_, i);
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: {
      sqlite3_int64 v = sqlite3_value_int64(value);
      cell.kind = FitsLong(v) ? Kind::Long : Kind::LongLong;
      cell.bits = static_cast<std::uint64_t>(v);
      break;
    }
    case SQLITE_FLOAT: {
      double d = sqlite3_value_double(value);
      cell.kind = Kind::Double;
      std::memcpy(&cell.bits, &d, sizeof d);
      break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* p = sqlite3_value_blob(value);
      int bytes = sqlite3_value_bytes(value);
      cell = cells.StoreText(
          p ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(bytes))
            : std::string_view());
      break;
    }
    default: break;
  }
  return cell;
}

void SqliteStatement::Reset() {
  // Reset comes before the bindings are cleared. Afterwards no parameter refers to a text bound in
  // place, and the next run starts with every parameter NULL.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

}  // namespace tq::engine
