// The generated records a build keeps in memory until the take-over has completed them, so each
// is written once with its final values instead of written and then updated.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tq/engine.hpp"
#include "tq/value.hpp"
#include "tq/value_cells.hpp"

namespace tq::presetdb {

// Records added to a table as an append-only record set adds them (AddNew, Set, Update, with
// the record set's own failures), but kept here instead of written: Write writes one with the
// fields assigned to it, as Update would have. The table's existing records are never read.
//
// A record its maker can build again from a few numbers (a recipe) is kept as that recipe and
// the values of a few fields asked for often: the records of a large build then wait in a few
// megabytes, and each is built again only to be written.
class HeldRecords {
 public:
  // `table` is the table opened with RecordsetMode::AppendOnly on `db`, which must outlive this.
  HeldRecords(engine::Database& db, engine::Recordset table);

  // A record built again: for every field of the table either a value or, for a text, the
  // text itself in a string that keeps its room from one record to the next, so building the
  // records of a large build again does not allocate per record.
  struct RebuiltRecord {
    enum class Holds : char { kValue, kText, kCell };
    std::vector<Holds> holds;
    std::vector<Value> values;
    std::vector<std::string> texts;
    std::vector<const engine::ValueCells::Cell*> cells;  // a value as it waits in a store
    std::vector<const engine::ValueCells*> stores;
    void SetValue(std::size_t field, const Value& v) {
      values[field] = v;
      holds[field] = Holds::kValue;
    }
    std::string& Text(std::size_t field) {  // the field holds a text: this one, to be filled
      holds[field] = Holds::kText;
      return texts[field];
    }
    // The value of `cell` in `store`, both of which outlive the record.
    void SetCell(std::size_t field, const engine::ValueCells::Cell& cell,
                 const engine::ValueCells& store) {
      cells[field] = &cell;
      stores[field] = &store;
      holds[field] = Holds::kCell;
    }
    void Resize(std::size_t fields);
    Value ValueOf(std::size_t field) const;
    Kind KindOf(std::size_t field) const;
  };
  // Builds a record again from its recipe: a value or a text for every field of the table; the
  // kept fields' values are not used.
  using Rebuild = std::function<void(std::uint64_t recipe, RebuiltRecord& record)>;
  // From now on UpdateAs keeps records as recipes built again by `rebuild`; the values of the
  // `kept` fields are held as they were assigned.
  void RebuildWith(Rebuild rebuild, std::vector<std::int32_t> kept);
  // Update for a record whose every field was assigned exactly as the rebuild gives it for
  // `recipe`; a record with a field left unassigned is kept whole, as Update keeps it.
  void UpdateAs(std::uint64_t recipe);
  // While records are kept as recipes: marks a field of the record being added as assigned the
  // value the rebuild gives it, without making that value. The maker defers only what cannot
  // fail and what it does not read back; Complete makes the deferred values for a record that
  // is to be kept whole after all.
  bool Adding() const { return adding_; }
  bool KeepsRecipes() const { return static_cast<bool>(rebuild_); }
  bool IsKept(std::int32_t field) const {  // while keeping recipes: a field held as a value
    return keptSlot_[static_cast<std::size_t>(field)] >= 0;
  }
  void Defer(std::int32_t field);
  void Complete(std::uint64_t recipe);
  // Whether Set accepts a value of this kind.
  static bool Storable(const Value& value);

  // The record set's interface for adding records; Update keeps the record.
  void AddNew();
  void Set(std::int32_t field, Value value);
  void Set(std::string_view field, Value value);
  Value Get(std::string_view field) const;  // the record being added
  void Update();
  std::int32_t FieldCount() const { return table_.FieldCount(); }
  const std::string& FieldName(std::int32_t field) const { return table_.FieldName(field); }
  // Position of a field by name, letter case ignored; kItemNotFound when there is none.
  std::int32_t FieldIndex(std::string_view name) const { return table_.FieldIndex(name); }

  // The records kept so far, in the order added, and their fields. A field outside the table or
  // a record outside the count fails with kItemNotFound.
  std::int32_t Count() const;
  Value ValueAt(std::int32_t record, std::int32_t field) const;
  Kind KindAt(std::int32_t record, std::int32_t field) const;
  // Where ValueAt finds a field's value as a cell, with the store of its text; no cell when the
  // value is built again from the record's recipe.
  struct Held {
    const engine::ValueCells::Cell* cell;
    const engine::ValueCells* store;
  };
  Held CellAt(std::int32_t record, std::int32_t field) const;
  // Assigns a field of a kept record: written with it, as if set before Update.
  void Assign(std::int32_t record, std::int32_t field, const Value& value);
  // The same for a value as it waits in a cell of `from`, without making a Value of it.
  void AssignCell(std::int32_t record, std::int32_t field, const engine::ValueCells::Cell& value,
                  const engine::ValueCells& from);
  // Writes a kept record to the table (throws the write's failure).
  void Write(std::int32_t record);
  void Reserve(std::int32_t records);  // room for that many records at once
  void ShrinkToFit();                  // gives back the room reserved beyond the records kept

 private:
  using Cell = engine::ValueCells::Cell;
  // Where a record keeps its cells: `first` in cells_, width_ of them for a whole record, one
  // per kept field for a rebuilt one.
  struct Record {
    std::uint64_t recipe = 0;
    std::uint32_t first = 0;
    bool rebuilt = false;
  };
  // The cell Assign fills, marked assigned, and the store its text goes to.
  Cell& AssignedCell(std::int32_t record, std::int32_t field, engine::ValueCells*& store);
  // CellAt without the checks.
  Held HeldCell(std::int32_t record, std::int32_t field) const;
  void Check(std::int32_t record, std::int32_t field) const;
  void CheckField(std::int32_t field) const;
  std::int32_t IndexOf(std::string_view field) const;  // FieldIndex, the names found kept
  const RebuiltRecord& Rebuilt(std::int32_t record) const;
  engine::Statement& InsertFor(const std::vector<std::int32_t>& columns);

  engine::Database* db_;
  engine::Recordset table_;
  std::size_t width_ = 0;  // fields per record
  bool adding_ = false;
  std::vector<Value> buffer_;                                          // the record being added
  mutable std::vector<std::pair<std::string, std::int32_t>> indexes_;  // names found, places
  std::vector<char> dirty_;     // per field of it: assigned since AddNew
  std::vector<char> deferred_;  // per field of it: assigned by Defer
  bool anyDeferred_ = false;
  std::vector<Record> records_;  // the records kept, in the order added
  std::vector<Cell> cells_;      // the records' cells (see Record)
  std::vector<char> assigned_;   // per cell: assigned, so written
  Rebuild rebuild_;
  std::vector<std::int32_t> keptSlot_;  // per field: its place among the kept fields, or -1
  std::size_t keptCount_ = 0;
  // Values assigned after Update to fields of rebuilt records that are not kept: per field,
  // empty until one is, then a cell and a flag per record.
  std::vector<std::vector<Cell>> later_;
  std::vector<std::vector<char>> laterSet_;
  engine::ValueCells laterValues_;  // their texts
  mutable RebuiltRecord scratch_;   // the record built last, and which one it is
  mutable std::int64_t scratchRecord_ = -1;
  engine::ValueCells values_;          // the cells' texts
  std::vector<std::int32_t> columns_;  // the assigned fields of the record being written
  struct Insert {
    std::vector<std::int32_t> columns;
    engine::Statement statement;
  };
  std::vector<Insert> inserts_;  // one per set of assigned fields
};

}  // namespace tq::presetdb
