/*
 * Checks the eight-character codes that name a reporting period, where a kind from 0 to 9 sets its
 * length, from a year down to a day, or makes it a plain number. The tests take a date to the code
 * reported on it, then cover validity, shifting by n periods and the displayed caption. The case
 * tables share no state, so rows can be added in any order.
 */
#include "designer/common/period_codes.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/date_time.h"

namespace {

using namespace designer::common;

// Nine o'clock lies before the turn at 18:00 that day codes use, so the cases of kind 7 pass their
// hour.
rtl::TDateTime At(int year, int month, int day, int hour = 9) {
  return rtl::EncodeDateTime(year, month, day, hour, 0, 0, 0);
}

// The period being reported on a given day, by kind, around the turns of
// months and years.
TEST(PeriodCodes, DefaultPeriodByDate) {
  struct Case {
    int kind;
    rtl::TDateTime now;
    const char *code;
  };
  // Months turn on the 21st, so 20 January still gives December, and years turn on 1 September. A
  // quarter or half-year is reported once its last month begins. Half-months, ten days and five
  // days give the last finished stretch, so 16 January gives the first half of January.
  const Case cases[] = {
      {0, At(2024, 8, 31), "2023----"},
      {0, At(2024, 9, 1), "2024----"},
      {1, At(2024, 1, 20), "202312--"},
      {1, At(2024, 1, 21), "202401--"},
      {1, At(2024, 12, 21), "202412--"},
      {2, At(2024, 2, 15), "202304--"},
      {2, At(2024, 3, 15), "202401--"},
      {2, At(2024, 5, 15), "202401--"},
      {2, At(2024, 12, 1), "202404--"},
      {3, At(2024, 6, 10), "202401--"},
      {3, At(2024, 11, 30), "202401--"},
      {3, At(2024, 12, 1), "202402--"},
      {3, At(2024, 5, 31), "202302--"},
      {4, At(2024, 1, 15), "20231202"},
      {4, At(2024, 1, 16), "20240101"},
      {5, At(2024, 3, 10), "20240203"},
      {5, At(2024, 3, 11), "20240301"},
      {5, At(2024, 3, 21), "20240302"},
      {6, At(2024, 3, 6), "20240301"}, // Sunday 3 March starts the week
      {6, At(2024, 3, 2), "20240204"}, // Sunday 25 February
      {7, At(2024, 3, 1, 17), "20240229"},
      {7, At(2024, 3, 1, 18), "20240301"},
      {7, At(2025, 1, 1, 10), "20241231"},
      {8, At(2024, 3, 1), "00000001"},
      {9, At(2023, 3, 3), "20230206"}, // 28 February
      {9, At(2024, 5, 3), "20240406"}, // 30 April, never 07
      {9, At(2024, 5, 12), "20240502"},
      {9, At(2024, 5, 10), "20240501"}, // 5 May lies in 1日-5日
      {9, At(2025, 1, 2), "20241206"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DefaultPeriodCode(c.kind, c.now), c.code) << c.kind << " " << c.code;
}

// Days before the first Sunday share week 1 with the week that Sunday starts: 1, 3 and 4 March
// 2024 give 1, and Sunday 10 March opens week 2.
TEST(PeriodCodes, WeekOfMonthCountsSundayToSaturdayWeeks) {
  EXPECT_EQ(WeekOfMonth(At(2024, 3, 1)), 1);
  EXPECT_EQ(WeekOfMonth(At(2024, 3, 3)), 1);
  EXPECT_EQ(WeekOfMonth(At(2024, 3, 4)), 1);
  EXPECT_EQ(WeekOfMonth(At(2024, 3, 11)), 2);
  EXPECT_EQ(WeekOfMonth(At(2024, 2, 29)), 4);
  EXPECT_EQ(WeekOfMonth(At(2024, 3, 31)), 5);
}

TEST(PeriodCodes, ValidCodesByKind) {
  struct Case {
    const char *code;
    int kind;
    bool valid;
  };
  // Unused places must be dashes and numbers must fit the kind, such as quarters 1 to 4 or halves
  // 1 and 2. Kind 7 needs a real calendar date, so 29 February passes in 2024 and fails in 2023.
  const Case cases[] = {
      {"2024----", 0, true},  {"2024-1--", 0, false}, {"202412--", 1, true},
      {"202413--", 1, false}, {"20241---", 1, false}, {"202404--", 2, true},
      {"202405--", 2, false}, {"202403--", 3, false}, {"20240203", 5, true},
      {"20240204", 5, false}, {"20240305", 6, true},  {"20240306", 6, false},
      {"20240229", 7, true},  {"20230229", 7, false}, {"20241232", 7, false},
      {"x1234567", 8, true},  {"x1234567", 9, true},  {"2024----", 10, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsValidPeriodCode(c.code, c.kind), c.valid) << c.code << " " << c.kind;
  // Seven characters are too few for every kind; caption and shift then answer with an empty
  // string.
  for (int kind = 0; kind < 10; ++kind) {
    EXPECT_FALSE(IsValidPeriodCode("202401-", kind)) << kind;
    EXPECT_EQ(PeriodCaption("202401-", kind), "") << kind;
    EXPECT_EQ(ShiftPeriod("202401-", kind, 1), "") << kind;
  }
}

// Periods n earlier (n > 0) or later (n < 0), across years, months and the
// weeks of a month; a code of the wrong form gives nothing.
TEST(PeriodCodes, ShiftAcrossYearsMonthsAndWeeks) {
  struct Case {
    const char *code;
    int kind;
    int n;
    const char *shifted;
  };
  // 25 months before January 2024 is December 2021. Year 2024 less 2025 falls below zero and gives
  // nothing, while a plain number stops at 1.
  const Case cases[] = {
      {"2024----", 0, 1, "2023----"},  {"2024----", 0, 2025, ""},
      {"202312--", 1, -1, "202401--"}, {"202401--", 1, 1, "202312--"},
      {"202401--", 1, 25, "202112--"}, {"202404--", 2, -1, "202501--"},
      {"202401--", 3, 1, "202302--"},  {"20240102", 4, -1, "20240201"},
      {"20241203", 5, -1, "20250101"}, {"20240101", 5, 1, "20231203"},
      {"20241206", 9, -1, "20250101"}, {"20240101", 9, 1, "20231206"},
      {"20240204", 6, -1, "20240301"}, // February 2024 has four weeks
      {"20240205", 6, -1, "20240301"}, // a week past the month's last
      {"20240301", 6, 1, "20240204"},  {"20241205", 6, -1, "20250101"},
      {"20250101", 6, 1, "20241205"},  {"20240201", 6, -3, "20240204"},
      {"20241231", 7, -1, "20250101"}, {"20240301", 7, 1, "20240229"},
      {"00000005", 8, -1, "00000006"}, {"00000001", 8, 1, "00000001"},
      {"------05", 8, -1, "------06"}, {"202413--", 1, 1, ""},
      {"2024ab01", 9, 1, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ShiftPeriod(c.code, c.kind, c.n), c.shifted) << c.code << " " << c.n;
  // PeriodAfter counts the other way round: 1 here gives what ShiftPeriod gives for -1.
  EXPECT_EQ(PeriodAfter("202312--", 1, 1), "202401--");
  EXPECT_EQ(PeriodAfter("20240102", 4, 1), "20240201");
}

TEST(PeriodCodes, CaptionsByKind) {
  struct Case {
    const char *code;
    int kind;
    const char *caption;
  };
  // A plain number drops leading zeros and dashes but keeps two digits, so 5 reads 05 and 521
  // stays whole.
  const Case cases[] = {
      {"2024----", 0, "2024年"},
      {"202403--", 1, "2024年03月"},
      {"202404--", 2, "2024年第04季度"},
      {"202401--", 3, "2024年上半年"},
      {"202402--", 3, "2024年下半年"},
      {"20240101", 4, "2024年01月上半月"},
      {"20240203", 5, "2024年02月下旬"},
      {"20240102", 6, "2024年01月第二周"},
      {"20240105", 6, "2024年01月第五周"},
      {"20240105", 7, "2024年01月05日"},
      {"20240102", 9, "2024年01月6日-10日"},
      {"20240106", 9, "2024年01月26日-月末"},
      {"00000005", 8, "第05期"},
      {"00000521", 8, "第521期"},
      {"------05", 8, "第05期"},
      {"abcd----", 0, ""},
      {"2024ab--", 1, ""},
      {"202401--", 4, ""},
      {"------ab", 8, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PeriodCaption(c.code, c.kind), c.caption) << c.code << " " << c.kind;
}

} // namespace
