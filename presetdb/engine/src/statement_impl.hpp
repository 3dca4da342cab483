// A prepared native statement as one implementation of the engine layer runs it. The public
// Statement owns one and keeps its connection alive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tq/value.hpp"
#include "tq/value_cells.hpp"

namespace tq::engine {

class StatementImpl {
 public:
  StatementImpl() = default;
  StatementImpl(const StatementImpl&) = delete;
  StatementImpl& operator=(const StatementImpl&) = delete;
  virtual ~StatementImpl() = default;

  // Parameter `index` (1-based). Without `copy` a text is used in place: it must stay alive and
  // unchanged until Reset.
  virtual void Bind(int index, const Value& value, bool copy) = 0;
  virtual void BindText(int index, std::string_view text) = 0;
  // Bind(index, cells.Load(cell), false) without the Value, where the implementation can.
  virtual void BindCell(int index, const ValueCells::Cell& cell, const ValueCells& cells) {
    if (cell.kind == Kind::String) {
      BindText(index, cells.Text(cell));
    } else {
      Bind(index, cells.Load(cell), true);
    }
  }
  // Runs to the next row; true when a row is available, false when done. Throws on failure.
  virtual bool Step() = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int i) const = 0;
  // NULL → empty; integer → Long (or LongLong beyond 32 bits); real → Double; text.
  virtual Value Column(int i) const = 0;
  virtual std::int64_t ColumnInteger(int i) const = 0;
  // Column(i) stored into `cells` without making a Value first, where the implementation can.
  virtual ValueCells::Cell ColumnCell(int i, ValueCells& cells) const {
    return cells.Store(Column(i));
  }
  // Ready to run again, bindings cleared (texts bound in place may be gone by the next run).
  virtual void Reset() = 0;
};

}  // namespace tq::engine
