// Values stored compactly as cells.
#include "tq/value_cells.hpp"

#include <cstring>

namespace tq::engine {

// Text is appended to texts_, and the cell keeps its offset in `bits` and its size in `length`.
// Storing "ab" then "cde" gives offsets 0 and 2 with lengths 2 and 3, and the cells hold offsets,
// not pointers.
ValueCells::Cell ValueCells::StoreText(std::string_view text) {
  Cell c;
  c.kind = Kind::String;
  c.bits = texts_.size();
  c.length = static_cast<std::uint32_t>(text.size());
  texts_.append(text);
  return c;
}

// Each payload goes into `bits`: integers as their 64-bit pattern, Boolean as 1 or 0, Single as
// the float's bytes and Double as its 8 bytes. String goes to StoreText, and other kinds keep only
// their kind.
ValueCells::Cell ValueCells::Store(const Value& v) {
  Cell c;
  c.kind = v.kind();
  switch (c.kind) {
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long:
    case Kind::LongLong: c.bits = static_cast<std::uint64_t>(v.AsInteger()); break;
    case Kind::Boolean: c.bits = v.AsBoolean() ? 1 : 0; break;
    case Kind::Single: {
      float f = static_cast<float>(v.AsDouble());
      std::memcpy(&c.bits, &f, sizeof f);
      break;
    }
    case Kind::Double: {
      double d = v.AsDouble();
      std::memcpy(&c.bits, &d, sizeof d);
      break;
    }
    case Kind::String: return StoreText(v.AsString());
    default: break;
  }
  return c;
}

// Reverses Store: integers are cast back to their kind's width (Byte 8 bits, Integer 16, Long 32)
// and floating values are copied back from the bytes. Null and the other kinds without a payload
// come from OfKind.
Value ValueCells::Load(const Cell& c) const {
  switch (c.kind) {
    case Kind::Empty: return Value();
    case Kind::Byte: return Value::Byte(static_cast<std::uint8_t>(c.bits));
    case Kind::Integer: return Value::Integer(static_cast<std::int16_t>(c.bits));
    case Kind::Long: return Value::Long(static_cast<std::int32_t>(c.bits));
    case Kind::LongLong: return Value::LongLong(static_cast<std::int64_t>(c.bits));
    case Kind::Boolean: return Value::Boolean(c.bits != 0);
    case Kind::Single: {
      float f;
      std::memcpy(&f, &c.bits, sizeof f);
      return Value::Single(f);
    }
    case Kind::Double: {
      double d;
      std::memcpy(&d, &c.bits, sizeof d);
      return Value::Double(d);
    }
    case Kind::String: return Value::String(std::string(Text(c)));
    default: return Value::OfKind(c.kind);  // Null and the kinds without a payload
  }
}

}  // namespace tq::engine
