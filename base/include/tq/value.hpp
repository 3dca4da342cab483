// A value that carries its own kind, as INI writes and database fields pass them around.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tq {

// The kinds a tagged value can hold. Currency, Date, Object, Error, Decimal and Array exist
// only so that callers can hand over a value that the INI writer refuses.
enum class Kind {
  Empty,
  Null,
  Byte,
  Integer,
  Long,
  LongLong,
  Single,
  Double,
  String,
  Boolean,
  Currency,
  Date,
  Object,
  Error,
  Decimal,
  Array,
};

class Value {
 public:
  Value() = default;  // the empty value
  static Value Null() { return Value(Kind::Null); }
  static Value Byte(std::uint8_t v) { return Value(v); }
  static Value Integer(std::int16_t v) { return Value(v); }
  static Value Long(std::int32_t v) { return Value(v); }
  static Value LongLong(std::int64_t v) { return Value(v); }
  static Value Single(float v) { return Value(v); }
  static Value Double(double v) { return Value(v); }
  static Value String(std::string v) { return Value(std::move(v)); }
  static Value Boolean(bool v) { return Value(v); }
  // A value of a kind that carries no payload here (Currency, Date, Object, ...).
  static Value OfKind(Kind k) { return Value(k); }

  Kind kind() const;
  bool IsEmpty() const { return kind() == Kind::Empty; }
  bool IsNumber() const;
  bool IsString() const { return kind() == Kind::String; }

  // The kind's name as the platform's TypeName spells it: "Empty", "Integer", "String", ...
  std::string_view TypeName() const;

  // The number as a double; 0 for the empty value. Throws a type-mismatch failure for text
  // that is no number and for the payload-less kinds.
  double AsDouble() const;
  // The number rounded half to even into 64 bits; same failures as AsDouble.
  std::int64_t AsInteger() const;
  const std::string& AsString() const;  // only for String; throws type mismatch otherwise
  bool AsBoolean() const;               // only for Boolean; throws type mismatch otherwise

  // The standard text form: numbers without surrounding blanks (3, -1, 1.5, 1E+20),
  // booleans "True"/"False", text unchanged, the empty value "". Throws type mismatch for
  // Null and the payload-less kinds.
  std::string Text() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  struct Marker {
    Kind kind;
    friend bool operator==(const Marker&, const Marker&) = default;
  };
  using Storage = std::variant<std::monostate, std::uint8_t, std::int16_t, std::int32_t,
                               std::int64_t, float, double, std::string, bool, Marker>;
  explicit Value(Kind k) : storage_(Marker{k}) {}
  template <class T>
  explicit Value(T v) : storage_(std::move(v)) {}
  Storage storage_;
};

// Text form of a double the way the platform prints numbers: up to 15 significant digits,
// no trailing zeros, exponent form "1E+20" / "1E-07" outside the plain range.
std::string NumberText(double v, int significantDigits = 15);

}  // namespace tq
