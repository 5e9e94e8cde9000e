#include "platform/rtl/number_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

#include "platform/rtl/exception.h"
#include "platform/rtl/number_append.h"

namespace {

using namespace rtl;

TEST(NumberText, IntegerTexts) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
  EXPECT_EQ(IntToStr(9223372036854775807LL), "9223372036854775807");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(std::int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(-2147483647 - 1, 10), "0080000000");

  // Appended after what the text holds, zeros up to the digit count.
  struct Appended {
    std::int64_t value;
    int minDigits;
    const char *text;
  } appended[] = {
      {0, 0, "第0"},
      {0, 3, "第000"},
      {7, 3, "第007"},
      {123, 3, "第123"},
      {12345, 3, "第12345"},
      {-7, 3, "第-007"},
      {-12345, 2, "第-12345"},
      {42, -1, "第42"},
      {std::numeric_limits<std::int64_t>::min(), 1, "第-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::max(), 21, "第009223372036854775807"},
  };
  for (const Appended &c : appended) {
    std::string text = "第";
    AppendInt(text, c.value, c.minDigits);
    EXPECT_EQ(text, c.text) << c.value << " with " << c.minDigits;
  }

  struct Case {
    const char *text;
    bool ok;
    int value;
  } cases[] = {
      {"123", true, 123},
      {"  -45", true, -45},
      {"+7", true, 7},
      {"$FF", true, 255},
      {"0x1f", true, 31},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"12 ", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"1.5", false, 0},
      {"$", false, 0},
      {"$100000000", false, 0},
      {"１２", false, 0},
  };
  for (const Case &c : cases) {
    int v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToIntDef("x", 9), 9);
  EXPECT_THROW(StrToInt("abc"), EConvertError);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFF"), 0xFFFFFFFFFFLL);
}

TEST(NumberText, LeadingIntReadsWhatStrtollReadsInTheCLocale) {
  struct Case {
    const char *text;
    std::int64_t value;
    std::size_t used;
    bool overflow;
  } cases[] = {
      {" \t12abc", 12, 4, false},
      {"-7", -7, 2, false},
      {"+7 ", 7, 2, false},
      {"0x10", 0, 1, false},
      {"", 0, 0, false},
      {"  ", 0, 0, false},
      {"-", 0, 0, false},
      {"abc", 0, 0, false},
      {"9223372036854775807", 9223372036854775807LL, 19, false},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), 20, false},
      {"9223372036854775808", 9223372036854775807LL, 19, true},
      {"-99999999999999999999x", std::numeric_limits<std::int64_t>::min(), 21, true},
  };
  for (const Case &c : cases) {
    std::size_t used = 99;
    bool overflow = !c.overflow;
    EXPECT_EQ(LeadingInt64(c.text, &used, &overflow), c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
    EXPECT_EQ(overflow, c.overflow) << c.text;
  }
  // atoi's reading, an overflow held at int's limits.
  EXPECT_EQ(LeadingInt("e+05"), 0);
  EXPECT_EQ(LeadingInt("-05"), -5);
  EXPECT_EQ(LeadingInt("99999999999"), std::numeric_limits<int>::max());
  EXPECT_EQ(LeadingInt("-99999999999"), std::numeric_limits<int>::min());
}

TEST(NumberText, WholeAndLeadingIntegerChecks) {
  struct Case {
    const char *text;
    bool digits, leading, whole; // TryDigitsToInt, TryLeadingInt, TryWholeInt64
    std::int64_t value;
  } cases[] = {
      {"42", true, true, true, 42},
      {"0042", true, true, true, 42},
      {" 42", false, true, true, 42},
      {"42 ", false, true, false, 42},
      {"+42", false, true, true, 42},
      {"-42", false, true, true, -42},
      {"42x", false, true, false, 42},
      {"$2A", false, false, false, 0},
      {"", false, false, false, 0},
      {"2147483647", true, true, true, 2147483647},
      {"2147483648", false, false, true, 2147483648LL},
      {"99999999999999999999", false, false, false, 0},
  };
  for (const Case &c : cases) {
    int i = -1;
    EXPECT_EQ(TryDigitsToInt(c.text, i), c.digits) << c.text;
    if (c.digits) {
      EXPECT_EQ(i, c.value) << c.text;
    }
    i = -1;
    EXPECT_EQ(TryLeadingInt(c.text, i), c.leading) << c.text;
    if (c.leading) {
      EXPECT_EQ(i, c.value) << c.text;
    }
    std::int64_t w = -1;
    EXPECT_EQ(TryWholeInt64(c.text, w), c.whole) << c.text;
    if (c.whole) {
      EXPECT_EQ(w, c.value) << c.text;
    }
  }
  int n = -1;
  EXPECT_TRUE(TryDigitsToInt("999999999", n, 9));
  EXPECT_EQ(n, 999999999);
  EXPECT_FALSE(TryDigitsToInt("0000000001", n, 9));
}

TEST(NumberText, FloatToStrGeneralForm) {
  struct Case {
    double value;
    const char *text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-1.5, "-1.5"},
      {100, "100"},
      {123456789012345, "123456789012345"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {1234567890123456, "1.23456789012346E15"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {0.000015, "1.5E-5"},
      {-0.000015, "-1.5E-5"},
      {1e300, "1E300"},
      {0.1 + 0.2, "0.3"},
      {1.005, "1.005"},
      {99999999999999.99, "100000000000000"}, // 16 digits round to 15
      {999999999999999.9, "1E15"},
      // The exponent form starts below 0.0001 (not 0.00001, as often written).
      {0.0000442615029219009, "4.42615029219009E-5"},
      {0.000442615029219009, "0.000442615029219009"},
      {0.0001 * 0.9999999, "9.999999E-5"},
      {1234567890.123456789, "1234567890.12346"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST(NumberText, FloatToStrF) {
  EXPECT_EQ(FloatToStrF(0.1, ffGeneral, 18, 0), "0.100000000000000006");
  EXPECT_EQ(FloatToStrF(2.5, ffGeneral, 1, 0), "3"); // half away from zero
  EXPECT_EQ(FloatToStrF(-2.5, ffGeneral, 1, 0), "-3");
  EXPECT_EQ(FloatToStrF(1.5e-7, ffGeneral, 15, 2), "1.5E-07");
  EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), "1.235E+03");
  EXPECT_EQ(FloatToStrF(0, ffExponent, 3, 2), "0.00E+00");
  EXPECT_EQ(FloatToStrF(2.675, ffFixed, 15, 2), "2.68");
  EXPECT_EQ(FloatToStrF(-0.001, ffFixed, 15, 2), "0.00");
  EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2), "1,234,567.89");
  EXPECT_EQ(FloatToStrF(0.5, ffFixed, 15, 0), "1");
  EXPECT_EQ(FloatToStrF(12, ffFixed, 15, 3), "12.000");
  EXPECT_EQ(FloatToStrF(1e20, ffFixed, 15, 2), "1E20");
  EXPECT_EQ(FloatToStrF(2.675, ffFixed, 18, 2), "2.67"); // 18 digits show the binary value
}

// Values whose shortest form is as long as the precision or longer, and
// values whose binary value lies just below their short form: rounding
// works on the value's full expansion, half away from zero.
TEST(NumberText, FloatToStrFRoundsOnTheFullExpansion) {
  struct Case {
    double value;
    TFloatFormat format;
    int precision, digits;
    const char *text;
  };
  const Case cases[] = {
      {0.1 + 0.2, ffGeneral, 15, 0, "0.3"},
      {0.1 + 0.2, ffGeneral, 17, 0, "0.30000000000000004"},
      {123456789012345.0, ffGeneral, 15, 0, "123456789012345"},
      {1234567890123456.0, ffGeneral, 15, 0, "1.23456789012346E15"},
      {1000000000000005.0, ffGeneral, 15, 0, "1.00000000000001E15"}, // an exact tie
      {9.995, ffFixed, 15, 2, "10.00"},
      {9.995, ffFixed, 16, 2, "9.99"},
      {-12345.25, ffFixed, 15, 2, "-12345.25"},
      {0.1, ffGeneral, 16, 0, "0.1"},
      {0.1, ffGeneral, 17, 0, "0.10000000000000001"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.text) << c.text;
}

TEST(NumberText, FormatFloatPatterns) {
  struct Case {
    const char *format;
    double value;
    const char *text;
  } cases[] = {
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0.00", 2.675, "2.68"},
      {"0.00", 1.005, "1.01"},
      {"0.00", 1.0 / 3, "0.33"},
      {"0.00", -0.001, "0.00"},
      {"0.00", 0, "0.00"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"#,##0", 999.5, "1,000"},
      {"#,##0", 12, "12"},
      {"#.##", 0.5, ".5"},
      {"#.##", 1, "1"},
      {"#.##", 0, ""},
      {"0.###", 1.23456, "1.235"},
      {"0.###", 1.2, "1.2"},
      {"0.###", 3, "3"},
      {"000", 7, "007"},
      {"0.0#", 2, "2.0"},
      {"0.00;(0.00)", -5.5, "(5.50)"},
      {"0.00;(0.00)", 5.5, "5.50"},
      {"0.00;;\"零\"", 0, "零"},
      {"0.00;;\"零\"", -1, "-1.00"},
      {"0.00;-0.00;\"-\"", 0, "-"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.00012345, "1.23E-04"},
      {"0.00E-00", 12345, "1.23E04"},
      {"0.0e+0", 5, "5.0e+0"},
      {"\"¥\"#,##0.00", 1234.5, "¥1,234.50"},
      {"#,##0.00元", 1234.5, "1,234.50元"},
      {"'#'0", 5, "#5"},
      {"0%", 5, "5%"},
      {"", 0.1, "0.1"},
      {"0", 1e20, "1E20"},
      // Sixteen digits: a trillion-yuan amount keeps its cents.
      {"0.00", 12345678901234.56, "12345678901234.56"},
      {"#,##0.00", -1234567890123.45, "-1,234,567,890,123.45"},
      {"0.00", 1.2549999999999999, "1.26"},
      {"#,##0.00", 0.5, "0.50"},
      {".00", 12.5, "12.50"},
      {"0,000", 1234567, "1,234,567"},
      {"000,0.0", 2222.22, "2,222.2"}, // a comma anywhere asks for grouping
      {"0000.00E+00", 2222.22, "2222.22E+00"},
      {"00.0E+0", 2222.22, "22.2E+2"},
      {"#.00", 0.1, ".10"},
      {"0.00", -0.005, "-0.01"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << c.value;

  // The run-time library's own reference table: each format applied to
  // 1234, -1234, 0.5 and 0.
  struct Row {
    const char *format;
    const char *texts[4];
  } rows[] = {
      {"", {"1234", "-1234", "0.5", "0"}},
      {"0", {"1234", "-1234", "1", "0"}},
      {"0.00", {"1234.00", "-1234.00", "0.50", "0.00"}},
      {"#.##", {"1234", "-1234", ".5", ""}},
      {"#,##0.00", {"1,234.00", "-1,234.00", "0.50", "0.00"}},
      {"#,##0.00;(#,##0.00)", {"1,234.00", "(1,234.00)", "0.50", "0.00"}},
      {"#,##0.00;;Zero", {"1,234.00", "-1,234.00", "0.50", "Zero"}},
      {"0.000E+00", {"1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"}},
      {"#.###E-0", {"1.234E3", "-1.234E3", "5E-1", "0E0"}},
  };
  const double values[4] = {1234, -1234, 0.5, 0};
  for (const Row &r : rows)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(FormatFloat(r.format, values[i]), r.texts[i]) << r.format << " " << values[i];
}

TEST(NumberText, StrToFloat) {
  struct Case {
    const char *text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},  {"  -2.25 ", true, -2.25}, {"+3", true, 3},          {".5", true, 0.5},
      {"5.", true, 5},     {"1e3", true, 1000},       {"1.5E-3", true, 0.0015}, {"1E+2", true, 100},
      {"1e-400", true, 0}, {"1,5", false, 0},         {"", false, 0},           {".", false, 0},
      {"1e", false, 0},    {"abc", false, 0},         {"1e400", false, 0},      {"1.2.3", false, 0},
      {"inf", false, 0},   {"0x10", false, 0},        {"- 1", false, 0},
  };
  for (const Case &c : cases) {
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToFloatDef("x", 7.5), 7.5);
  EXPECT_EQ(StrToFloatDef("", 7), 7);
  EXPECT_EQ(StrToFloatDef("2.5", 7), 2.5);
  EXPECT_TRUE(IsFloatText("-1.5e3"));
  EXPECT_FALSE(IsFloatText("1,5"));
  EXPECT_THROW(StrToFloat("1,5"), EConvertError);
  // What FloatToStr writes reads back to the same text.
  for (double v : {0.1, 123.456, -1e-10, 1e200, 98765.4321})
    EXPECT_EQ(FloatToStr(StrToFloat(FloatToStr(v))), FloatToStr(v));
}

TEST(NumberText, LeadingFloatReadsWhatStrtodReadsInTheCLocale) {
  struct Case {
    const char *text;
    double value;
    std::size_t used;
  } cases[] = {
      {" \t12.5abc", 12.5, 6},
      {"-.5", -0.5, 3},
      {"+7", 7, 2},
      {"1e", 1, 1},
      {"1e+3x", 1000, 4},
      {"1.5E-2", 0.015, 6},
      {"1,5", 1, 1},
      {"abc", 0, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {".", 0, 0},
      {"1e-400", 0, 6},
      {"0x10", 0, 1},
      {"1.2.3", 1.2, 3},
  };
  for (const Case &c : cases) {
    std::size_t used = 99;
    EXPECT_DOUBLE_EQ(LeadingFloat(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
  EXPECT_EQ(LeadingFloat("1e400"), HUGE_VAL);
  EXPECT_EQ(LeadingFloat(" -1e400"), -HUGE_VAL);
}

TEST(NumberText, PrintfFormsKeepTheBinaryValuesDigits) {
  // The exact binary value decides, unlike FloatToStrF's 15 digits.
  EXPECT_EQ(FloatToFixedText(2.675, 2), "2.67");
  EXPECT_EQ(FloatToFixedText(0.125, 2), "0.12");
  EXPECT_EQ(FloatToFixedText(-0.0001, 2), "-0.00");
  EXPECT_EQ(FloatToFixedText(1e20, 1), "100000000000000000000.0");
  EXPECT_EQ(FloatToGeneralText(0.1, 15), "0.1");
  EXPECT_EQ(FloatToGeneralText(1e20, 15), "1e+20");
  EXPECT_EQ(FloatToGeneralText(0.1, 18), "0.100000000000000006");
  EXPECT_EQ(FloatToExponentText(123.456, 3), "1.235e+02");
  EXPECT_EQ(FloatToExponentText(-1e-300, 1), "-1.0e-300");
}

TEST(NumberText, PlainSyntaxTakesNoExponent) {
  const std::pair<const char *, bool> cases[] = {{"12.5", true}, {"-3", true},   {" 7 ", true},
                                                 {"1e3", false}, {"1E3", false}, {"", false},
                                                 {"12a", false}};
  for (const auto &[text, plain] : cases) {
    double v = 0;
    EXPECT_EQ(TryStrToFloat(text, v, TFloatSyntax::Plain), plain) << text;
    EXPECT_EQ(IsFloatText(text, TFloatSyntax::Plain), plain) << text;
  }
}

TEST(NumberText, StrToRoundedIntDef) {
  EXPECT_EQ(StrToRoundedIntDef("2.5", 9), 2);
  EXPECT_EQ(StrToRoundedIntDef("3.5", 9), 4);
  EXPECT_EQ(StrToRoundedIntDef("1e12", 9), 9);
  // Plain digits and the forms around them.
  const std::pair<const char *, int> integers[] = {{"16777215", 16777215},
                                                   {"-3", -3},
                                                   {"-0", 0},
                                                   {"007", 7},
                                                   {"999999999", 999999999},
                                                   {"1000000000", 1000000000},
                                                   {"2147483647", 2147483647},
                                                   {"2147483648", 9},
                                                   {"-2147483648", -2147483647 - 1},
                                                   {" 5", 5},
                                                   {"+5", 5},
                                                   {"-", 9},
                                                   {"", 9},
                                                   {"5x", 9}};
  for (const auto &[text, value] : integers)
    EXPECT_EQ(StrToRoundedIntDef(text, 9), value) << text;
}

} // namespace
