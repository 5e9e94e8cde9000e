/*
 * Pins down how loosely written dates are read. A table of spellings, with Chinese marks, short
 * years, times or blanks, must come out as eight digits or as empty text, and a second test covers
 * conversion to date values, conversion errors and splitting into parts. The helpers differ on
 * missing parts, so an expectation for one does not carry over to another.
 */
#include "common/text/date_text.h"

#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

namespace {

TEST(DateText, NormalizesTheUsualForms) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"2006年1月2日", "20060102"},
      {"06-1-2", "20060102"},
      {"2006-01-02 13:04:05", "20060102"},
      {"2006/1/2", "20060102"},
      {"2006.1.2", "20060102"},
      {"20060102", "20060102"},
      {"99-12-31", "19991231"},
      {"6-1-2", "20060102"},
      {"2006-00", "20060101"},
      {"200601", "20060101"},
      {"  ", ""},
      {"20060102  ", "20060102"},
      {" 2006-1-2\t", "20060102"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(common::NormalizeDateText(c.in), c.out) << c.in;
}

TEST(DateText, ConversionsAndErrors) {
  EXPECT_EQ(common::DateTextToDate("2006年1月2日"), rtl::EncodeDate(2006, 1, 2));
  EXPECT_THROW(common::DateTextToDate("2006-02-30"), rtl::EConvertError);
  EXPECT_THROW(common::DateTextToDate("abc"), rtl::EConvertError);
  EXPECT_EQ(common::ParseDateTimeText("2006-01-02 13:04:05.250"),
            rtl::EncodeDateTime(2006, 1, 2, 13, 4, 5, 250));
  // Empty text is no error here, unlike "soon": it gives a moment later than the start of 2020.
  EXPECT_GT(common::ParseDateTimeText(""), rtl::EncodeDate(2020, 1, 1));
  EXPECT_THROW(common::ParseDateTimeText("soon"), rtl::EConvertError);
  EXPECT_EQ(common::EncodeDateText(2006, 1, 2, "-"), "2006-01-02");

  std::string y, m, d;
  common::SplitDateDigits("2006年01月", y, m, d);
  EXPECT_EQ(y + "|" + m + "|" + d, "2006|01|");
  int year = 0, month = 0, day = 0, todayYear = 0, todayMonth = 0, todayDay = 0;
  rtl::DecodeDate(rtl::Date(), todayYear, todayMonth, todayDay);
  // The missing day becomes today's, whereas NormalizeDateText turns 200601 into day 01.
  common::DecodeDateText("1999-07", year, month, day);
  EXPECT_EQ(year, 1999);
  EXPECT_EQ(month, 7);
  EXPECT_EQ(day, todayDay);
}

} // namespace
