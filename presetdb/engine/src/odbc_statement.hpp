// A prepared ODBC statement of the engine layer: parameters held until it runs, each fetched row
// read whole into values.
#pragma once

#include <string>
#include <vector>

#include "odbc_connection.hpp"
#include "odbc_handle.hpp"
#include "odbc_text.hpp"
#include "statement_impl.hpp"

namespace tq::engine {

class OdbcStatement final : public StatementImpl {
 public:
  // Prepares `sql` on `c`, which outlives the statement (the public Statement holds it).
  OdbcStatement(OdbcConnection& c, std::string sql);

  void Bind(int index, const Value& value, bool copy) override;
  void BindText(int index, std::string_view text) override;
  bool Step() override;
  int ColumnCount() const override { return static_cast<int>(columns_.size()); }
  std::string ColumnName(int i) const override;
  Value Column(int i) const override;
  std::int64_t ColumnInteger(int i) const override;
  void Reset() override;

 private:
  // A bound parameter's value in the form the driver reads it, kept until the statement runs.
  struct Parameter {
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLBIGINT integer = 0;
    double real = 0;
    WideText text;       // a text, when texts go wide
    std::string narrow;  // a text, when they go as UTF-8
    SQLLEN indicator = SQL_NULL_DATA;
  };
  struct ColumnSlot {
    std::string name;
    SQLSMALLINT type = 0;
  };
  Parameter& Slot(int index);
  void Execute();
  void DescribeColumns();
  Value Fetch(SQLUSMALLINT column, SQLSMALLINT type);
  Value FetchText(SQLUSMALLINT column);

  OdbcConnection& conn_;
  OdbcHandle stmt_;
  std::string sql_;
  std::vector<Parameter> params_;
  std::vector<ColumnSlot> columns_;
  std::vector<Value> row_;
  bool executed_ = false;
  bool wide_;
};

}  // namespace tq::engine
