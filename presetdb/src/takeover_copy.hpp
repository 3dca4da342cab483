// The take-over's copy buffer: per old record only the columns read again after the snapshot
// (the identity and the five carried values), each as a compact cell, so the old table costs a
// few bytes per value instead of a full value per column.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "tq/engine.hpp"
#include "tq/value.hpp"
#include "tq/value_cells.hpp"

namespace tq::presetdb {

// Columns of the copy buffer and the fields they are read from; column 4 is the category
// field, read under its legacy or current name.
struct CopyColumn {
  int column;
  const char* field;
};
inline constexpr CopyColumn kCopyColumns[] = {
    {0, "ID"},
    {1, "machine_type"},
    {2, "type"},
    {3, "var_name"},
    {4, nullptr},
    {5, "isBitArray"},
    {7, "offset_or_bitno"},
    {8, "text"},
    {9, "page_name"},
    {10, "abs_min"},
    {11, "abs_max"},
    {12, "min"},
    {13, "max"},
    {14, "pass"},
};
inline constexpr int kCopyVarNameColumn = 3;
inline constexpr int kCopyHighestColumn = 14;

class TakeoverCopy {
 public:
  // The columns kept: the identity (1, 3, 7) and the carried values (10..14).
  static constexpr int kKept[] = {1, 3, 7, 10, 11, 12, 13, 14};
  static constexpr int kWidth = static_cast<int>(std::size(kKept));
  static constexpr int kNotKept = -1;
  static constexpr int Slot(int column) {
    for (int k = 0; k < kWidth; ++k) {
      if (kKept[k] == column) return k;
    }
    return kNotKept;
  }

  void Reserve(std::size_t rows) { cells_.reserve(rows * kWidth); }
  // Rows 0..rows-1, every value empty.
  void Resize(std::size_t rows) { cells_.resize(rows * kWidth); }
  std::size_t Rows() const { return cells_.size() / kWidth; }
  void ShrinkToFit() {
    cells_.shrink_to_fit();
    values_.ShrinkToFit();
  }
  // `slot` as Slot gives it; the row must exist.
  void Set(std::size_t row, int slot, const Value& value) {
    cells_[row * kWidth + static_cast<std::size_t>(slot)] = values_.Store(value);
  }
  Value Get(std::size_t row, int slot) const {
    return values_.Load(cells_.at(row * kWidth + static_cast<std::size_t>(slot)));
  }
  // Get without making a Value: the cell, and the store of its text.
  const engine::ValueCells::Cell& CellAt(std::size_t row, int slot) const {
    return cells_.at(row * kWidth + static_cast<std::size_t>(slot));
  }
  const engine::ValueCells& Store() const { return values_; }

  // The old PRESET_DEFS read straight into the buffer (rows 1..C, row 0 empty), as the snapshot
  // reads its record set: for a table on which that snapshot reports nothing (every field it
  // reads present, at least one and at most 32,767 records, a read that does not fail), and
  // with each var_name as `renamed` shows it (given the record's key; nullptr: as read).
  // nullopt for any other table: the caller takes the record set's way. `fieldCount` receives
  // the table's number of fields. Room is made for `expectedRows` records at once (the old
  // table usually holds about as many records as the new one).
  static std::optional<TakeoverCopy> ReadPlain(
      engine::Database& old, const std::function<const Value*(std::int64_t)>& renamed,
      std::int32_t& fieldCount, std::size_t expectedRows);

 private:
  std::vector<engine::ValueCells::Cell> cells_;
  engine::ValueCells values_;
};

}  // namespace tq::presetdb
