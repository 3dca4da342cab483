// A prepared SQLite statement of the engine layer.
#pragma once

#include <sqlite3.h>

#include <string>

#include "sqlite_connection.hpp"
#include "statement_impl.hpp"

namespace tq::engine {

class SqliteStatement final : public StatementImpl {
 public:
  // Takes ownership of `stmt`; `c` outlives it (the public Statement holds the connection).
  SqliteStatement(SqliteConnection& c, ::sqlite3_stmt* stmt, std::string sql)
      : conn_(c), stmt_(stmt), sql_(std::move(sql)) {}
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  void Bind(int index, const Value& value, bool copy) override;
  void BindText(int index, std::string_view text) override;
  void BindCell(int index, const ValueCells::Cell& cell, const ValueCells& cells) override;
  bool Step() override;
  int ColumnCount() const override { return sqlite3_column_count(stmt_); }
  std::string ColumnName(int i) const override;
  Value Column(int i) const override;
  std::int64_t ColumnInteger(int i) const override { return sqlite3_column_int64(stmt_, i); }
  ValueCells::Cell ColumnCell(int i, ValueCells& cells) const override;
  void Reset() override;

 private:
  SqliteConnection& conn_;
  ::sqlite3_stmt* stmt_;
  std::string sql_;
};

}  // namespace tq::engine
