/*
 * Checks how numbers are turned into text: rounding, digit grouping, normalising and Chinese
 * amounts in words. Rounding works on decimal digits rather than on the binary value, so
 * FormatNumber and FormatNumberPlain round the general text of a double. The amounts are rounded
 * to the fen before any words are chosen. The tables list edge cases such as carries, vanishing
 * signs and runs of zeros.
 */
#include "taskmodel/text/number_text.h"

#include <gtest/gtest.h>

namespace taskmodel {
namespace {

TEST(RoundDecimalText, RoundsHalfAwayFromZeroOnTheDigits) {
  // A carry may lengthen the integer part: 9.996 at two decimals becomes 10.00. Missing decimals
  // are filled with zeros, and -1 leaves 1.5 as it is.
  struct Case {
    const char *text;
    int decimals;
    const char *expected;
  } cases[] = {
      {"2.345", 2, "2.35"},
      {"-2.5", 0, "-3"},
      {"0.5", 0, "1"},
      {"2.4", 0, "2"},
      {"9.996", 2, "10.00"},
      {"-9.996", 2, "-10.00"},
      {"99.95", 1, "100.0"},
      {"12", 2, "12.00"},
      {"1.2", 3, "1.200"},
      {"1.25", 2, "1.25"},
      {"1.2345678912", 10, "1.23456789"}, // at most 8 decimals
      {"1.5", -1, "1.5"},
      {"7", 0, "7"},
      // A zero result carries no sign.
      {"-0.4", 0, "0"},
      {"-0.001", 2, "0.00"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(common::RoundDecimalText(c.text, c.decimals), c.expected)
        << c.text << " " << c.decimals;
}

TEST(RoundDecimalText, ExpandsTheExponentForm) {
  EXPECT_EQ(common::RoundDecimalText("1.5E-5", 6), "0.000015");
  EXPECT_EQ(common::RoundDecimalText("1E-5", 5), "0.00001");
  EXPECT_EQ(common::RoundDecimalText("1.2E20", 0), "120000000000000000000");
  // This is -0.15, whose half is rounded away from zero on the digits.
  EXPECT_EQ(common::RoundDecimalText("-1.5E-1", 1), "-0.2");
  EXPECT_EQ(common::RoundDecimalText("1.25E2", 0), "125");
  EXPECT_EQ(common::RoundDecimalText("1.2E20", 2), "120000000000000000000.00");
  // No double has an exponent this large: the text is left alone rather
  // than written out in full.
  EXPECT_EQ(common::RoundDecimalText("1E999999999", -1), "1E999999999");
  // A huge negative exponent just gives zero with the requested decimals.
  EXPECT_EQ(common::RoundDecimalText("1E-400", 2), "0.00");
}

TEST(AddGroupSeparators, GroupsTheIntegerDigits) {
  EXPECT_EQ(common::AddGroupSeparators("1234567.89"), "1,234,567.89");
  EXPECT_EQ(common::AddGroupSeparators("-123"), "-123");
  EXPECT_EQ(common::AddGroupSeparators("-1234"), "-1,234");
  // The sign doesn't count as a digit, so no comma follows it, and digits after the point are not
  // grouped.
  EXPECT_EQ(common::AddGroupSeparators("+123456"), "+123,456");
  EXPECT_EQ(common::AddGroupSeparators("123456"), "123,456");
  EXPECT_EQ(common::AddGroupSeparators("0.123456"), "0.123456");
  EXPECT_EQ(common::AddGroupSeparators(""), "");
}

TEST(FormatNumber, RoundsTheGeneralTextOfTheValue) {
  EXPECT_EQ(common::FormatNumber(2, true, 1234567.891), "1,234,567.89");
  EXPECT_EQ(common::FormatNumberPlain(8, 0.1 + 0.2), "0.30000000");
  // The double nearest 2.675 lies slightly below it; rounding its text still gives 2.68.
  EXPECT_EQ(common::FormatNumberPlain(2, 2.675), "2.68");
  EXPECT_EQ(common::FormatNumberPlain(0, -2.5), "-3");
  // Twelve decimals are asked for, but eight is the limit.
  EXPECT_EQ(common::FormatNumberPlain(12, 1.0 / 3), "0.33333333");
  EXPECT_EQ(common::FormatNumberPlain(2, 1e20), "100000000000000000000.00");
  EXPECT_EQ(common::FormatNumberPlain(6, 1.5e-5), "0.000015");
}

TEST(NumberTexts, NormaliseAndRecognise) {
  // Leading and trailing zeros go and exponents are written out; text that is no number comes back
  // unchanged.
  EXPECT_EQ(NormalizeNumberText("012.50"), "12.5");
  EXPECT_EQ(NormalizeNumberText("1e3"), "1000");
  EXPECT_EQ(NormalizeNumberText("abc"), "abc");
  EXPECT_TRUE(IsDigitOrDot('7'));
  EXPECT_TRUE(IsDigitOrDot('.'));
  EXPECT_FALSE(IsDigitOrDot(','));
}

TEST(AmountInWords, WritesAmounts) {
  // The flag picks the formal digits such as 壹 or the plain ones such as 一. A run of zeros inside
  // the number gives one 零, as in 10005, and an amount below one yuan has no 元 part: 0.05 is just
  // 伍分.
  struct Case {
    bool capital;
    double value;
    const char *expected;
  } cases[] = {
      {true, 10005, "壹万零伍元"},
      {true, 1.5, "壹元伍角"},
      {true, 0.05, "伍分"},
      {false, 100000, "一十万元"},
      {true, 0, "零元"},
      {true, -12.34, "负--壹拾贰元叁角肆分"},
      {true, 1050.5, "壹仟零伍拾元伍角"},
      {false, 20.07, "二十元七分"},
      {true, 10005000, "壹仟万伍仟元"},
      {true, 987654321.09, "玖亿捌仟柒佰陆拾伍万肆仟叁佰贰拾壹元玖分"},
      // Rounded to the fen first: the integer part decides the "元".
      {true, 0.999, "壹元"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(AmountInWords(c.capital, c.value), c.expected) << c.value;
}

TEST(AmountInWords, SkipsAllZeroGroupsAndCountsPastTwelveDigits) {
  // Digits go in groups of four. In 100000005 the 万 group is all zeros, so no 万 is written and a
  // single 零 bridges the gap. Beyond twelve digits the units combine: 1000000000000 is 壹万亿元.
  struct Case {
    double value;
    const char *expected;
  } cases[] = {
      {1000000000, "壹拾亿元"},
      {100000005, "壹亿零伍元"},
      {100010000, "壹亿零壹万元"},
      {100005000, "壹亿零伍仟元"},
      {1000000001000, "壹万亿零壹仟元"},
      {100000000100, "壹仟亿零壹佰元"},
      {1000000000000, "壹万亿元"},
      {1234567890123, "壹万贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁元"},
      {1e17, "壹拾亿亿元"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(AmountInWords(true, c.value), c.expected) << c.value;
}

TEST(AmountInWords, AmountsBelowHalfAFenAreZero) {
  EXPECT_EQ(AmountInWords(true, 0.004), "零元");
  // The amount rounds to zero, so the sign word 负 is dropped too.
  EXPECT_EQ(AmountInWords(true, -0.004), "零元");
  EXPECT_EQ(AmountInWords(true, 0.005), "壹分");
}

} // namespace
} // namespace taskmodel
