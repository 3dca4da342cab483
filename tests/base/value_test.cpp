// Tagged values: kinds, type names and the text forms the INI writer and the database use.
#include <gtest/gtest.h>

#include "rows.hpp"
#include "tq/failure.hpp"
#include "tq/value.hpp"

namespace tq {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

// Each row pairs a value with its expected Text() and TypeName().
struct TextCase {
  const char* name;
  Value value;
  const char* text;
  const char* typeName;
};

class ValueText : public testing::TestWithParam<TextCase> {};

// Doubles switch to exponent form for large and small magnitudes, as in "1E+20" and "1E-07".
// Single 0.1f prints "0.1" rather than its widened double digits. Strings keep their spaces, and
// true prints as "True".
TEST_P(ValueText, StandardTextFormAndTypeName) {
  EXPECT_EQ(GetParam().value.Text(), GetParam().text);
  EXPECT_EQ(GetParam().value.TypeName(), GetParam().typeName);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueText,
    testing::Values(TextCase{"Empty", Value(), "", "Empty"},
                    TextCase{"Byte", Value::Byte(255), "255", "Byte"},
                    TextCase{"NegativeInteger", Value::Integer(-1), "-1", "Integer"},
                    TextCase{"Long", Value::Long(65535), "65535", "Long"},
                    TextCase{"BigLongLong", Value::LongLong(4294967296LL), "4294967296", "LongLong"},
                    TextCase{"Fraction", Value::Double(1.5), "1.5", "Double"},
                    TextCase{"NegativeFraction", Value::Double(-0.25), "-0.25", "Double"},
                    TextCase{"LargeDouble", Value::Double(1e20), "1E+20", "Double"},
                    TextCase{"SmallDouble", Value::Double(1e-7), "1E-07", "Double"},
                    TextCase{"SingleKeepsSevenDigits", Value::Single(0.1f), "0.1", "Single"},
                    TextCase{"Text", Value::String(" a b "), " a b ", "String"},
                    TextCase{"True", Value::Boolean(true), "True", "Boolean"}),
    test::kRowName);
// clang-format on

TEST(Value, PayloadlessKindsHaveNoTextForm) {
  // A Currency made from its kind alone, and Null, have no text form, so Text throws Failure. A
  // Date made the same way still reports its kind.
  EXPECT_THROW(Value::OfKind(Kind::Currency).Text(), Failure);
  EXPECT_THROW(Value::Null().Text(), Failure);
  EXPECT_EQ(Value::OfKind(Kind::Date).kind(), Kind::Date);
}

// AsInteger rounds halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Numeric text such
// as "12" converts. "abc" and a double as large as 1e300 throw Failure.
TEST(Value, IntegerRoundsHalfToEvenAndRejectsText) {
  EXPECT_EQ(Value::Double(2.5).AsInteger(), 2);
  EXPECT_EQ(Value::Double(3.5).AsInteger(), 4);
  EXPECT_EQ(Value::String("12").AsInteger(), 12);
  EXPECT_THROW(Value::String("abc").AsInteger(), Failure);
  EXPECT_THROW(Value::Double(1e300).AsInteger(), Failure);
}

// Equality needs the same kind, so Long(3) differs from Integer(3). An empty Value differs from an
// empty String.
TEST(Value, EqualityComparesKindAndPayload) {
  EXPECT_EQ(Value::Long(3), Value::Long(3));
  EXPECT_NE(Value::Long(3), Value::Integer(3));
  EXPECT_NE(Value(), Value::String(""));
}

}  // namespace
}  // namespace tq
