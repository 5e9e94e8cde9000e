/*
 * Holds the evaluator's fast number routines to the general ones. NumberTextValues supplies
 * boundary values and random ones; each is written with 0 to 8 decimals both ways, and the text is
 * then read back both ways. The fast scaler and the fast reader may decline an input by returning
 * false, and only accepted inputs are compared. Powers of ten and the forms the fast reader
 * accepts have tests of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "calc/eval/formula_eval_internal.h"
#include "common/text/numeral_text.h"
#include "platform/rtl/number_text.h"

namespace {

// Values where the two roundings of the general routine meet their
// boundaries: halves at the eighth and ninth decimal, long fractions,
// powers of ten and their neighbours, thirds, negative zero.
std::vector<double> NumberTextValues() {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                -0.5,
                                0.123456785,
                                0.1234567849999,
                                0.12345678449999,
                                1.000000005,
                                -1.000000005,
                                123456.123456785,
                                123456.1234567845,
                                99999.999999995,
                                999999.9999999949,
                                1e-9,
                                4.9e-9,
                                5e-9,
                                5.0000001e-9,
                                9e-10,
                                1e-4,
                                0.1 + 0.2,
                                0.1 + 0.2 - 0.3,
                                1e6,
                                1e7,
                                12345678.9,
                                123456789.123456,
                                99999999999999.95,
                                999999999999999.0,
                                1e15,
                                1e16,
                                1.5e300,
                                std::nextafter(1e8, 0.0),
                                std::nextafter(1e8, 2e8),
                                std::nextafter(0.001, 0.0),
                                2.0 / 3,
                                -2.0 / 3,
                                1234.56 / 3,
                                4294967040.0};
  // The fixed seed repeats the same values on every run with one standard library; the
  // distributions may draw others in another library.
  std::mt19937_64 random(20);
  std::uniform_int_distribution<int> exponent(-12, 16);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<long long> cents(-100000000, 100000000);
  for (int i = 0; i < 2000; ++i) {
    values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    // Stored values with two decimals and what arithmetic makes of them.
    double a = double(cents(random)) / 100, b = double(cents(random)) / 100;
    // A zero b would put an infinity or NaN into the list, so the quotient falls back to a.
    values.insert(values.end(), {a, a + b, a * 2 - b, a / 3, b == 0 ? a : a / b});
  }
  return values;
}

TEST(FormulaEvalNumberText, FastTextsAndReadingsAgreeWithTheGeneralRoutines) {
  for (double v : NumberTextValues()) {
    for (int decimals = 0; decimals <= 8; ++decimals) {
      const std::string general = common::FormatNumberPlain(decimals, v);
      ASSERT_EQ(calc::fe::PlainNumberText(decimals, v), general) << v << " " << decimals;
      calc::fe::TScaledNumber scaled;
      // A refusal is not a failure here: PlainNumberText has already been compared for this value
      // and must agree either way.
      if (calc::fe::ScalePlainNumber(decimals, v, scaled)) {
        std::string text;
        scaled.AppendText(text);
        ASSERT_EQ(text, general) << v << " " << decimals;
        // The value the text reads back as, without reading it.
        double back = 0;
        ASSERT_TRUE(rtl::TryStrToFloat(general, back));
        // The comparison is exact, so the scaled value must be the very double that reading the
        // text gives, not one a last bit away.
        ASSERT_EQ(scaled.Value(), back) << general;
      }
      double fast = 0, slow = 0;
      if (calc::fe::ReadPlainDecimal(general, fast)) {
        ASSERT_TRUE(rtl::TryStrToFloat(general, slow));
        ASSERT_EQ(fast, slow) << general;
        // -0.0 == 0.0 holds, so the sign needs a check of its own.
        ASSERT_EQ(std::signbit(fast), std::signbit(slow)) << general;
      }
    }
  }
}

TEST(FormulaEvalNumberText, PowersOfTenAreThoseOfPow) {
  // The range runs past both ends of double: 1e-330 becomes 0 and 1e330 infinity, and the table
  // must give the same there.
  for (int n = -330; n <= 330; ++n)
    ASSERT_EQ(calc::fe::PowerOfTen(n), std::pow(10.0, n)) << n;
}

TEST(FormulaEvalNumberText, PlainReadingLeavesEveryOtherFormToTheGeneralReader) {
  // Sixteen digits pass and seventeen do not; a point may lead, as in -.5, but may not end the
  // text, as in 5.
  struct Case {
    const char *text;
    bool plain;
    double value;
  } cases[] = {
      {"12.50", true, 12.5},
      {"-0.05", true, -0.05},
      {"+7", true, 7},
      {"-.5", true, -0.5},
      {"007.10", true, 7.1},
      {"-0", true, -0.0},
      {"5.", false, 0},
      {".", false, 0},
      {"", false, 0},
      {" 1", false, 0},
      {"1e3", false, 0},
      {"1,000", false, 0},
      {"1.2.3", false, 0},
      {"12345678901234567", false, 0},
      {"1234567890123456", true, 1234567890123456.0},
      {"NULL", false, 0},
      {"--1", false, 0},
  };
  for (const Case &c : cases) {
    // 99 is none of the expected values, so an accepted text that leaves v unset fails.
    double v = 99;
    EXPECT_EQ(calc::fe::ReadPlainDecimal(c.text, v), c.plain) << c.text;
    if (c.plain) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

} // namespace
