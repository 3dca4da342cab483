// The generated records a build keeps in memory until the take-over has completed them, so each
// is written once with its final values instead of written and then updated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tq/engine.hpp"
#include "tq/value.hpp"
#include "tq/value_cells.hpp"

namespace tq::presetdb {

// Records added to a table as an append-only record set adds them (AddNew, Set, Update, with
// the record set's own failures), but kept here instead of written: Write writes one with the
// fields assigned to it, as Update would have. The table's existing records are never read.
class HeldRecords {
 public:
  // `table` is the table opened with RecordsetMode::AppendOnly on `db`, which must outlive this.
  HeldRecords(engine::Database& db, engine::Recordset table);

  // The record set's interface for adding records; Update keeps the record.
  void AddNew();
  void Set(std::int32_t field, Value value);
  void Set(std::string_view field, Value value);
  Value Get(std::string_view field) const;  // the record being added
  void Update();
  std::int32_t FieldCount() const { return table_.FieldCount(); }
  const std::string& FieldName(std::int32_t field) const { return table_.FieldName(field); }

  // The records kept so far, in the order added, and their fields. A field outside the table or
  // a record outside the count fails with kItemNotFound.
  std::int32_t Count() const;
  Value ValueAt(std::int32_t record, std::int32_t field) const;
  Kind KindAt(std::int32_t record, std::int32_t field) const;
  // Assigns a field of a kept record: written with it, as if set before Update.
  void Assign(std::int32_t record, std::int32_t field, const Value& value);
  // Writes a kept record to the table (throws the write's failure).
  void Write(std::int32_t record);
  void Reserve(std::int32_t records);  // room for that many records at once

 private:
  using Cell = engine::ValueCells::Cell;
  std::size_t IndexOf(std::int32_t record, std::int32_t field) const;
  engine::Statement& InsertFor(const std::vector<std::int32_t>& columns);

  engine::Database* db_;
  engine::Recordset table_;
  std::size_t width_ = 0;  // fields per record
  bool adding_ = false;
  std::vector<Value> buffer_;          // the record being added
  std::vector<char> dirty_;            // per field of it: assigned since AddNew
  std::vector<Cell> cells_;            // width_ cells per kept record
  std::vector<char> assigned_;         // per kept cell: assigned, so written
  engine::ValueCells values_;          // the cells' texts
  std::vector<std::int32_t> columns_;  // the assigned fields of the record being written
  struct Insert {
    std::vector<std::int32_t> columns;
    engine::Statement statement;
  };
  std::vector<Insert> inserts_;  // one per set of assigned fields
};

}  // namespace tq::presetdb
