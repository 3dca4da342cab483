/*
 * Converts a tagged value between its stored kinds and numbers, strings, booleans and display
 * text. Every accessor first calls kind(), which maps the variant's alternative index to a Kind.
 * The conversions then read the matching alternative. AsInteger builds on AsDouble, and Text
 * builds on NumberText. Kinds that have no conversion raise TypeMismatch, and out-of-range
 * integers raise Overflow.
 */
#include "tq/value.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tq/failure.hpp"

namespace tq {

// The cases follow the order of the alternatives in storage_, so changing that order means
// changing this switch. Any index past 8 holds a Marker, which carries its own kind, such as Null
// or Date.
Kind Value::kind() const {
  switch (storage_.index()) {
    case 0: return Kind::Empty;
    case 1: return Kind::Byte;
    case 2: return Kind::Integer;
    case 3: return Kind::Long;
    case 4: return Kind::LongLong;
    case 5: return Kind::Single;
    case 6: return Kind::Double;
    case 7: return Kind::String;
    case 8: return Kind::Boolean;
    default: return std::get<Marker>(storage_).kind;
  }
}

bool Value::IsNumber() const {
  switch (kind()) {
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long:
    case Kind::LongLong:
    case Kind::Single:
    case Kind::Double: return true;
    default: return false;
  }
}

std::string_view Value::TypeName() const {
  switch (kind()) {
    case Kind::Empty: return "Empty";
    case Kind::Null: return "Null";
    case Kind::Byte: return "Byte";
    case Kind::Integer: return "Integer";
    case Kind::Long: return "Long";
    case Kind::LongLong: return "LongLong";
    case Kind::Single: return "Single";
    case Kind::Double: return "Double";
    case Kind::String: return "String";
    case Kind::Boolean: return "Boolean";
    case Kind::Currency: return "Currency";
    case Kind::Date: return "Date";
    case Kind::Object: return "Object";
    case Kind::Error: return "Error";
    case Kind::Decimal: return "Decimal";
    case Kind::Array: return "Variant()";
  }
  return "Unknown";
}

double Value::AsDouble() const {
  switch (kind()) {
    case Kind::Empty: return 0;
    case Kind::Byte: return std::get<std::uint8_t>(storage_);
    case Kind::Integer: return std::get<std::int16_t>(storage_);
    case Kind::Long: return std::get<std::int32_t>(storage_);
    case Kind::LongLong: return static_cast<double>(std::get<std::int64_t>(storage_));
    case Kind::Single: return std::get<float>(storage_);
    case Kind::Double: return std::get<double>(storage_);
    // True converts to -1, not 1.
    case Kind::Boolean: return std::get<bool>(storage_) ? -1 : 0;
    case Kind::String: {
      const std::string& s = std::get<std::string>(storage_);
      const char* begin = s.c_str();
      char* end = nullptr;
      // strtod skips leading whitespace itself, and only spaces or tabs may trail the number: "12
      // " gives 12. "12x" fails, and "" fails because end stays at begin.
      double d = std::strtod(begin, &end);
      while (end && (*end == ' ' || *end == '\t')) ++end;
      if (end == begin || (end && *end != '\0')) throw TypeMismatch();
      return d;
    }
    default: throw TypeMismatch();
  }
}

std::int64_t Value::AsInteger() const {
  // LongLong is returned directly, because going through double would lose digits above 2^53.
  if (kind() == Kind::LongLong) return std::get<std::int64_t>(storage_);
  double d = AsDouble();
  // The bound is 2^63, so 2^63 itself overflows, while -2^63 passes and converts exactly.
  if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
    throw Overflow();
  return static_cast<std::int64_t>(std::nearbyint(d));  // default rounding: half to even
}

const std::string& Value::AsString() const {
  // No conversion is done: only a stored string is returned.
  if (const auto* s = std::get_if<std::string>(&storage_)) return *s;
  throw TypeMismatch();
}

bool Value::AsBoolean() const {
  if (const auto* b = std::get_if<bool>(&storage_)) return *b;
  throw TypeMismatch();
}

std::string NumberText(double v, int significantDigits) {
  // -0.0 also compares equal to 0, so it prints as "0".
  if (v == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", significantDigits, v);
  std::string s = buf;
  // %G writes "1E+20" as "1E+20" but pads exponents to two digits and keeps trailing zeros
  // in the mantissa only with '#'; strip a lone "+0"-style padding the platform does not print.
  auto e = s.find('E');
  // The exponent is trimmed to no fewer than two digits: "1E+020" becomes "1E+20", while "1E+05"
  // stays as it is.
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    char sign = exp[0];
    std::string digits = exp.substr(1);
    while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
    s = mant + "E" + sign + digits;
  }
  return s;
}

std::string Value::Text() const {
  switch (kind()) {
    case Kind::Empty: return "";
    case Kind::Byte: return std::to_string(std::get<std::uint8_t>(storage_));
    case Kind::Integer: return std::to_string(std::get<std::int16_t>(storage_));
    case Kind::Long: return std::to_string(std::get<std::int32_t>(storage_));
    case Kind::LongLong: return std::to_string(std::get<std::int64_t>(storage_));
    // Single prints 7 significant digits and Double 15. For example, 1e20 prints as "1E+20".
    case Kind::Single: return NumberText(std::get<float>(storage_), 7);
    case Kind::Double: return NumberText(std::get<double>(storage_), 15);
    case Kind::String: return std::get<std::string>(storage_);
    case Kind::Boolean: return std::get<bool>(storage_) ? "True" : "False";
    // Markers such as Null, Date and Currency have no text form.
    default: throw TypeMismatch();
  }
}

}  // namespace tq
