// Values stored compactly for tables of many records: each value as a cell (its kind and its
// payload: an integer, the bits of a number, or where its text lies in one shared text store),
// so a record costs no allocation of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tq/value.hpp"

namespace tq::engine {

class ValueCells {
 public:
  struct Cell {
    std::uint64_t bits = 0;
    std::uint32_t length = 0;
    Kind kind = Kind::Empty;
  };
  // A cell for `value`; its text, if any, is added to the store. A replaced cell's text stays
  // in the store unused until Clear.
  Cell Store(const Value& value);
  Cell StoreText(std::string_view text);  // a String cell
  Value Load(const Cell& cell) const;
  // A String cell's text as it lies in the store: valid until the next Store or Clear.
  std::string_view Text(const Cell& cell) const {
    return std::string_view(texts_).substr(static_cast<std::size_t>(cell.bits), cell.length);
  }
  void ReserveTexts(std::size_t bytes) { texts_.reserve(bytes); }
  // Gives back the room reserved beyond the texts stored (for a store that is done growing).
  void ShrinkToFit() { texts_.shrink_to_fit(); }
  void Clear() { texts_.clear(); }

 private:
  std::string texts_;
};

}  // namespace tq::engine
