/*
 * Pins down how a calc value, which keeps text, number, date and logical in separate fields,
 * answers each conversion by its one-letter type. The helpers set the type and then one field, so
 * a case can pair a type with a field that is not its own. The later tests cover the null flag,
 * what an assignment leaves behind in its target, and comparison, where the first operand's type
 * decides how both are read.
 */
#include "calc/trees/formula_value.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

using namespace calc;

namespace {

TValue Make(char type) {
  TValue v;
  v.SetValueType(type);
  return v;
}
TValue Text(const std::string &s, char type = 'C') {
  TValue v = Make(type);
  v.SetText(s);
  return v;
}
TValue Number(double x, char type = 'N') {
  TValue v = Make(type);
  v.SetNumber(x);
  return v;
}
TValue Date(double serial) {
  TValue v = Make('D');
  v.SetDate(serial);
  return v;
}
TValue Logical(bool b) {
  TValue v = Make('L');
  v.SetBoolean(b);
  return v;
}

TEST(FormulaValue, NewValueIsUntypedAndEmpty) {
  TValue v;
  EXPECT_EQ(v.ValueType, 0);
  EXPECT_FALSE(v.IsNull);
  EXPECT_EQ(v.AsText(), "");
  EXPECT_EQ(v.AsInteger(), 0);
  EXPECT_EQ(v.AsFloat(), 0.0);
  EXPECT_FALSE(v.AsBoolean());
}

TEST(FormulaValue, ConversionsByTypeLetter) {
  EXPECT_EQ(Text("2.5").AsInteger(), 2); // halves to the even neighbour
  EXPECT_EQ(Text("3.5").AsInteger(), 4);
  EXPECT_EQ(Text(" 12.25 ").AsFloat(), 12.25);
  EXPECT_EQ(Text("1,000").AsFloat(), 0.0); // no digit groups
  EXPECT_EQ(Text("abc").AsInteger(), 0);
  EXPECT_EQ(Text("inf").AsFloat(), 0.0);
  EXPECT_EQ(Text("+-1").AsFloat(), 0.0);
  EXPECT_EQ(Text("-.5").AsFloat(), -0.5);
  EXPECT_EQ(Text("1e3").AsFloat(), 1000.0);
  EXPECT_EQ(Text("x", 'M').AsText(), "x");
  EXPECT_EQ(Number(2.9).AsInteger(), 2);
  EXPECT_EQ(Number(-2.9).AsInteger(), -2);
  EXPECT_EQ(Number(-2.9, 'I').AsText(), "-2");
  // 1e30 is beyond a 64-bit integer, so the result stops at the largest one instead of
  // overflowing.
  EXPECT_EQ(Number(1e30, 'I').AsText(), "9223372036854775807");
  // Eighteen decimals are enough to show that the double nearest 0.1 lies slightly above it.
  EXPECT_EQ(Number(0.1).AsText(), "0.100000000000000006");
  EXPECT_EQ(Number(2.5).AsText(), "2.5");
  EXPECT_EQ(Number(1e20).AsText(), "100000000000000000000.000000000000000000");
  EXPECT_EQ(Date(45356.75).AsText(), "#2024-03-05#");
  // Serial 2 is 1900-01-01, which puts day 0 at 1899-12-30. The .75 in the case above is time of
  // day and drops out of the text.
  EXPECT_EQ(Date(2).AsText(), "#1900-01-01#");
  EXPECT_EQ(Date(45356.75).AsInteger(), 45356);
  EXPECT_EQ(Date(45356.75).AsFloat(), 45356.75);
  EXPECT_EQ(Logical(true).AsText(), "T");
  EXPECT_EQ(Logical(false).AsText(), "F");
  EXPECT_EQ(Logical(true).AsInteger(), 1);
  EXPECT_EQ(Logical(true).AsFloat(), 1.0);
  // Type '*' gives empty text and integer 0, yet AsFloat still parses the text field.
  TValue any = Text("7.5", '*');
  EXPECT_EQ(any.AsText(), "");
  EXPECT_EQ(any.AsInteger(), 0);
  EXPECT_EQ(any.AsFloat(), 7.5);
  TValue numWithFlag = Number(3);
  numWithFlag.SetBoolean(true);
  EXPECT_TRUE(numWithFlag.AsBoolean()); // the logical field whatever the type
}

TEST(FormulaValue, NullValuesReadAsEmptyExceptTheDate) {
  // Looping over a std::string visits the eight letters alone; a bare literal would add its
  // closing zero byte as a ninth type.
  for (char type : std::string("CMDTINL*")) {
    TValue v = Number(5, type);
    // The other fields are filled too, so an empty or zero result can come only from IsNull.
    v.SetText("5");
    v.SetBoolean(true);
    v.SetDate(10);
    v.IsNull = true;
    EXPECT_EQ(v.AsText(), "") << type;
    EXPECT_EQ(v.AsInteger(), 0) << type;
    EXPECT_EQ(v.AsFloat(), 0.0) << type;
    EXPECT_FALSE(v.AsBoolean()) << type;
    EXPECT_EQ(v.AsDate(), 10.0) << type;
    EXPECT_FALSE(v.HasValue());
    EXPECT_EQ(v.MinWith(7), 7.0);
  }
  EXPECT_EQ(Number(3).MinWith(7), 3.0);
  EXPECT_EQ(Number(3).MaxWith(7), 7.0);
}

TEST(FormulaValue, AssignCopiesTheFieldOfItsType) {
  TValue target = Text("old");
  target.SetNumber(1);
  // A null source hands over its type and null flag but not its number, so the target keeps 1 and
  // does not become 9.
  TValue null = Make('N');
  null.SetNumber(9);
  null.IsNull = true;
  target.Assign(null);
  EXPECT_TRUE(target.IsNull);
  EXPECT_EQ(target.ValueType, 'N');
  EXPECT_EQ(target.NumberValue, 1.0);
  EXPECT_EQ(target.TextValue, "old");

  target.Assign(Number(4, 'I'));
  EXPECT_FALSE(target.IsNull);
  EXPECT_EQ(target.AsInteger(), 4);
  target.Assign(Text("new", 'M'));
  EXPECT_EQ(target.AsText(), "new");
  EXPECT_EQ(target.NumberValue, 4.0);
}

TEST(FormulaValue, CompareByTheFirstValuesType) {
  // A gap of 0.00008 still counts as equal, while 0.001 does not.
  EXPECT_EQ(calc::CompareFloats(1.00001, 1.00009), 0);
  EXPECT_EQ(calc::CompareFloats(1.0, 1.001), -1);
  EXPECT_EQ(CompareValues(Number(1.00001), Number(1.00009)), 0);
  EXPECT_EQ(CompareValues(Number(2, 'I'), Text("1")), 1);
  // The result is the difference of the first unequal bytes, 97 - 66 = 31, so case matters. When
  // one text is a prefix of the other it is the difference in length, 2 - 4 = -2.
  EXPECT_EQ(CompareValues(Text("a"), Text("B")), 'a' - 'B');
  EXPECT_EQ(CompareValues(Text("ab"), Text("abcd")), -2);
  EXPECT_GT(CompareValues(Text("\xb0\xa1"), Text("a")), 0); // bytes compare unsigned
  EXPECT_EQ(CompareValues(Logical(true), Logical(true)), 0);
  EXPECT_LT(CompareValues(Logical(false), Logical(true)), 0);
  EXPECT_EQ(CompareValues(Date(1.5), Date(1.25)), 1);
  try {
    CompareValues(Make('*'), Number(1));
    FAIL() << "no exception";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "compare not surported type \"*\"!");
  }
}

} // namespace
