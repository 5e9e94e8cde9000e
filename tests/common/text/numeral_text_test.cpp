/*
 * Fixes the exact text and values that the number helpers give: Chinese readings, plain decimal
 * forms, rounding, hex, colours, spreadsheet names and check characters. Most cases are literal
 * pairs of input and result, so a changed digit shows up directly. The last test instead compares
 * FormatNumber with RoundDecimalText on the general text of the same value, using random numbers
 * and exact halves, which holds two ways of rounding to one result.
 */
#include "common/text/numeral_text.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

namespace {

TEST(NumeralText, ChineseReadings) {
  struct Case {
    double value;
    const char *reading;
  } cases[] = {
      {0, "零"},
      {10, "十"},
      {105, "一百零五"},
      {1.5, "一点五"},
      {0.1, "零点一"},
      {-20, "负二十"},
      {110, "一百一十"},
      {10010, "一万零一十"},
      {100000001, "一亿零一"},
      {100010000, "一亿零一万"},
      {230000000000, "二千三百亿"},
      {1e15, "一千万亿"},
      {2.5e15, "二千五百万亿"},
      {1e16, "一亿亿"},
      {1.5e16, "一亿五千万亿"},
      {-1e16, "负一亿亿"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(common::NumberToChinese(c.value), c.reading) << c.value;
  // The first argument sets how many decimals are spoken: with 2, the 5 of 12.5 is padded to 五零,
  // and with 0 both the fraction and the 点 disappear.
  EXPECT_EQ(common::NumberToChineseWithDecimals(2, 12.5), "十二点五零");
  EXPECT_EQ(common::NumberToChineseWithDecimals(0, 12.5), "十二");
  // The whole part of -0.5 is zero and carries no sign, so 负 has to come from the value itself.
  EXPECT_EQ(common::NumberToChineseWithDecimals(1, -0.5), "负零点五");
  // Readings speak the digits of the value, not the binary artefact.
  EXPECT_EQ(common::NumberToChineseWithDecimals(2, 0.29), "零点二九");
  EXPECT_EQ(common::IntToChineseDigits(2006), "二零零六");
  EXPECT_EQ(common::IntToChineseDigits(-7), "负七");
  EXPECT_EQ(common::DigitsToChinese("019"), "零一九");
}

TEST(NumeralText, PlainFloatsAndExponents) {
  struct Case {
    std::string in, out;
  } expand[] = {{"1.5E3", "1500"},
                {"1.5E-3", "0.0015"},
                {"-1.5E-3", "-0.0015"},
                {"2E0", "2"},
                {"12.345e1", "123.45"},
                {"1.25e-1", "0.125"},
                {"123", "123"},
                {"-2e2", "-200"},
                {"1E+3", "1000"},
                {"1E-400", "0." + std::string(399, '0') + "1"},
                // Exponents no double reaches stay as written, never a huge text.
                {"1E999999999", "1E999999999"},
                {"-5e-401", "-5e-401"},
                {"1e99999999999999999999", "1e99999999999999999999"}};
  // Expansion moves the point through the digits as text: 12.345e1 moves it one place right to
  // 123.45, and 1.5E-3 three places left to 0.0015. An exponent of -400 is still written out,
  // while -401 already stays as it is.
  for (const Case &c : expand)
    EXPECT_EQ(common::ExpandExponent(c.in), c.out) << c.in;
  // The general form with 18 significant digits, as stored texts of other
  // installations hold it; only where it needs an exponent the fixed form.
  const struct {
    int decimals;
    double value;
    std::string text;
  } plain[] = {{18, 1.0 / 3, "0.333333333333333315"},
               {18, 0.1, "0.100000000000000006"},
               {18, -2.0 / 3, "-0.66666666666666663"},
               {18, 0.25, "0.25"},
               {18, -1500, "-1500"},
               {18, 0.0001, "0.000100000000000000005"},
               {18, 123456789012345678.0, "123456789012345680"},
               {2, 1e20, "100000000000000000000.00"},
               {8, 1.234e-7, "0.00000012"},
               {18, 0.00005, "0.000050000000000000"},
               {18, 0, "0"}};
  for (const auto &c : plain)
    EXPECT_EQ(common::FloatToPlainText(c.decimals, c.value), c.text) << c.value;
  // Fixed forms take at most 18 decimals, as every fixed float format does.
  EXPECT_EQ(common::FloatToPlainText(400, 1e-300), "0." + std::string(18, '0'));
  // The length is one sign, the 309 whole digits of 1.7e308, one point and the 18 decimals that
  // remain of the 400 asked for, 329 in all.
  EXPECT_EQ(common::FloatToPlainText(400, -1.7e308).size(), 1 + 309 + 1 + 18u);
}

TEST(NumeralText, Rounding) {
  EXPECT_EQ(common::RoundHalfAwayInt(2.5), 3);
  EXPECT_EQ(common::RoundHalfAwayInt(-2.5), -3);
  EXPECT_EQ(common::RoundHalfAwayInt(-2.4), -2);
  // 1.125 is exact in binary, so this is a true half and must go up to 1.13.
  EXPECT_DOUBLE_EQ(common::RoundDecimals(2, 1.125), 1.13);
  EXPECT_DOUBLE_EQ(common::RoundDecimals(0, -0.5), -1);
  // The result is 0 for less, 1 for equal and 2 for greater, so callers cannot test its sign as
  // with the usual three-way comparison.
  EXPECT_EQ(common::CompareFloats(1, 2), 0);
  EXPECT_EQ(common::CompareFloats(2, 2), 1);
  EXPECT_EQ(common::CompareFloats(3, 2), 2);
  EXPECT_TRUE(common::IsDigitsOnly("0123"));
  EXPECT_FALSE(common::IsDigitsOnly(""));
  EXPECT_FALSE(common::IsDigitsOnly("1a"));
}

TEST(NumeralText, HexColoursAndNames) {
  EXPECT_EQ(common::TextToHex("\x01\xAB"), "01AB");
  // Digits are taken in pairs and an odd last one is dropped: 01 and ab give two bytes, and the 7
  // gives none. Pairs that are not hex give a zero byte instead of an error.
  EXPECT_EQ(common::HexToText("01ab7"), "\x01\xAB");
  EXPECT_EQ(common::HexToText("zz"), std::string(1, '\0'));
  EXPECT_EQ(common::HexDigitValue('f'), 15);
  // The message is compared too, since it names the offending character; FAIL covers a call that
  // returns normally.
  try {
    common::HexDigitValue('g');
    FAIL();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "不合法的字符:g");
  }
  EXPECT_EQ(common::HexTextToInt("1F"), 31);
  EXPECT_EQ(common::HexTextToInt("x1F"), 31);
  // Red ends up in the lowest byte: FF, 80, 00 in the text become 0x0080FF, the reverse of the
  // written order.
  EXPECT_EQ(common::ColorFromText("#FF8000"), 0x0080FF);
  EXPECT_EQ(common::ColorFromTextOr("#FFF", 5), 5);
  EXPECT_EQ(common::ColorFromTextOr("", 5), 5);
  EXPECT_EQ(common::ColorFromTextOr("255", 5), 255);
  EXPECT_EQ(common::ColorFromTextOr("red", 5), 5);
  EXPECT_EQ(common::VersionText({1, 2, 3, 4}), "1.2.3.4");

  struct Case {
    int column;
    const char *name;
  } columns[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {-1, "ERR"}};
  // The names have no zero digit: 26 of one letter and 676 of two make 702, so index 701 is still
  // ZZ and 702 starts the three-letter names.
  for (const Case &c : columns)
    EXPECT_EQ(common::ColumnNameOf(c.column), c.name) << c.column;
  // Both arguments count from zero and the row comes first: row 2 is written as 3, column 1 as B.
  EXPECT_EQ(common::CellNameAt(2, 1), "B3");

  EXPECT_EQ(common::OrgCodeCheckChar("D2143569"), 'X');
  EXPECT_EQ(common::OrgCodeCheckChar("d2143569"), 'X');
  EXPECT_EQ(common::OrgCodeCheckChar("12345678"), '8');
  // A blank is the answer for a code that cannot be checked, here one of seven characters and one
  // holding a dash.
  EXPECT_EQ(common::OrgCodeCheckChar("1234567"), ' ');
  EXPECT_EQ(common::OrgCodeCheckChar("1234567-"), ' ');
}

} // namespace

// Numbers are written from their 15-digit general text; the quick path for
// short values must give the same digits as the exact expansion.
TEST(NumeralText, FormattedNumbersMatchTheExactExpansion) {
  // The fixed seed repeats the same values on each run with the same library, so a failure can be
  // reproduced.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> cents(-100000000, 100000000);
  std::uniform_real_distribution<double> any(-1e9, 1e9);
  for (int i = 0; i < 4000; ++i) {
    // The mix covers two-decimal amounts, thirds with endless digits, values of any fraction,
    // magnitudes up to 1e-4 and whole numbers up to 1e16.
    double values[] = {cents(rng) / 100.0, cents(rng) / 3.0, any(rng), cents(rng) * 1e-12,
                       double(cents(rng)) * 1e8};
    for (double v : values)
      for (int decimals : {0, 2, 8})
        ASSERT_EQ(common::FormatNumber(decimals, false, v),
                  common::RoundDecimalText(rtl::FloatToStr(v), decimals))
            << v;
  }
  // Exact halves at the 16th digit round away from zero.
  for (double v : {1000000000000005.0, 100000000000000.5, -100000000000002.5, 1234567.8901234505})
    EXPECT_EQ(common::FormatNumber(8, false, v), common::RoundDecimalText(rtl::FloatToStr(v), 8))
        << v;
  // The sum is slightly above 0.3 in binary; fifteen significant digits hide that.
  EXPECT_EQ(common::FormatNumberPlain(8, 0.1 + 0.2), "0.30000000");
  // This value has 16 digits, so its final 5 is rounded away before the decimals are added and the
  // whole part ends in 10.
  EXPECT_EQ(common::FormatNumberPlain(8, 1000000000000005.0), "1000000000000010.00000000");
}
