// The statements the layer writes records with, in each file's own dialect. Parameters are plain
// "?" in order, which both SQLite and the Access driver take.
#include "internal.hpp"

namespace tq::engine {

namespace {

// Writes each name as Quote gives it, followed by " = ?", separated by ", ": {a, b} gives a = ?, b
// = ?. An empty set appends nothing.
void AppendAssignments(std::string& sql, const Connection& c, const std::vector<std::string>& set) {
  for (std::size_t i = 0; i < set.size(); ++i) {
    sql += i ? ", " : "";
    sql += c.Quote(set[i]);
    sql += " = ?";
  }
}

}  // namespace

// With no columns the new row takes every default. Otherwise names and placeholders are built in
// step, one "?" per column: {x, y} gives INSERT INTO t (x, y) VALUES (?, ?).
std::string InsertText(const Connection& c, const std::string& table,
                       const std::vector<std::string>& columns) {
  std::string sql = "INSERT INTO " + c.Quote(table);
  if (columns.empty()) return sql + " DEFAULT VALUES";
  std::string names, params;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += (i ? ", " : "") + c.Quote(columns[i]);
    params += i ? ", ?" : "?";
  }
  return sql + " (" + names + ") VALUES (" + params + ")";
}

// Parameters bind in order, one per set column, then the rowid last as parameter set.size() + 1.
std::string UpdateByKeyText(const Connection& c, const std::string& table,
                            const std::vector<std::string>& set) {
  std::string sql = "UPDATE " + c.Quote(table) + " SET ";
  AppendAssignments(sql, c, set);
  return sql + " WHERE rowid = ?";
}

// Parameters are the set values first, then one per `where` field in order. Fields in `null` take
// none and are tested with IS NULL. With `where` and `null` both empty, no WHERE is written and
// every row is updated.
std::string UpdateByValuesText(const Connection& c, const std::string& table,
                               const std::vector<std::string>& set,
                               const std::vector<std::string>& where,
                               const std::vector<std::string>& null) {
  std::string sql = "UPDATE " + c.Quote(table) + " SET ";
  AppendAssignments(sql, c, set);
  const char* join = " WHERE ";
  for (const std::string& f : where) {
    sql += join + c.Quote(f) + " = ?";
    join = " AND ";
  }
  for (const std::string& f : null) {
    sql += join + c.Quote(f) + " IS NULL";
    join = " AND ";
  }
  return sql;
}

std::string UpdateWhereEqualText(const Connection& c, const std::string& table,
                                 const std::string& set, const std::string& where) {
  // Two parameters, the new value and then the compared one. The connection's JetComparison text
  // follows the comparison.
  return "UPDATE " + c.Quote(table) + " SET " + c.Quote(set) + " = ? WHERE " + c.Quote(where) +
         " = ?" + c.JetComparison();
}

Storage SqliteStorageOf(Connection& c, const std::string& declaredType) {
  // A missing declared type maps to Any. Any character other than letters, digits, space, _ ( ) ,
  // or . gives Unknown before the type is put into SQL text.
  if (declaredType.empty()) return Storage::Any;
  for (char ch : declaredType) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                       (ch >= '0' && ch <= '9') || ch == ' ' || ch == '_' || ch == '(' ||
                       ch == ')' || ch == ',' || ch == '.';
    if (!plain) return Storage::Unknown;
  }
  // SQLite's affinity rules, applied by SQLite: what the number 1 becomes in such a field.
  const auto s = c.Prepare("SELECT typeof(CAST(1 AS " + declaredType + "))");
  // SQLite applies its own affinity rules here: "VARCHAR(20)" turns 1 into text (Text),
  // "DECIMAL(10,2)" keeps an integer (Numeric), "FLOAT" gives real (Real) and "BLOB" gives blob
  // (Any). No row or an unexpected column count gives Unknown.
  if (s->ColumnCount() != 1 || !s->Step()) return Storage::Unknown;
  const std::string kind = s->Column(0).Text();
  if (kind == "text") return Storage::Text;
  if (kind == "blob") return Storage::Any;
  if (kind == "integer") return Storage::Numeric;
  if (kind == "real") return Storage::Real;
  return Storage::Unknown;
}

Storage JetStorageOf(std::string_view declaredType) {
  // Only the name before '(' counts, upper-cased: "text(50)" becomes TEXT and maps to Text. A type
  // without '(' is taken whole. The name must equal an entry exactly, so "TEXT (50)", left as
  // "TEXT " with a trailing space, is Unknown.
  const std::string t = UpperCase(declaredType.substr(0, declaredType.find('(')));
  for (const char* text : {"TEXT", "CHAR", "VARCHAR", "MEMO", "LONGTEXT"})
    if (t == text) return Storage::Text;
  for (const char* whole : {"BYTE", "SHORT", "LONG", "COUNTER", "INTEGER", "SMALLINT"})
    if (t == whole) return Storage::Whole;
  for (const char* real : {"SINGLE", "DOUBLE", "CURRENCY", "REAL", "FLOAT"})
    if (t == real) return Storage::Real;
  return Storage::Unknown;
}

}  // namespace tq::engine
