/*
 * Checks the functions that validate, build, split, shift, caption, expand and convert period
 * codes. A code is eight characters: four for the year, two for the part of the year and two for
 * the part of the month, with dashes where a kind needs no value; kind 8 instead holds one running
 * number. The code does not carry its kind, so the functions that depend on it take a kind number
 * beside it, and the same text can be valid for one kind and not for another. The tests compare
 * with literal expected values and share no state, so they can run in any order.
 */
#include "taskmodel/text/period_codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace taskmodel {
namespace {

// Copies the list so that one comparison covers the entries, their order and their count.
std::vector<std::string> Items(const rtl::TStringList &list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// Both ends are inclusive: month "202305" with 16 and 31 gives the sixteen codes 20230516 to
// 20230531. When from is greater than to, the result is empty.
std::vector<std::string> DayRange(const std::string &month, int from, int to) {
  std::vector<std::string> out;
  for (int d = from; d <= to; ++d)
    out.push_back(month + ZeroPadInt(d, 2));
  return out;
}

// Pairs of rows sit on each side of a limit: sub-part 03 is refused for kind 4, which has two
// parts a month, and accepted for kind 5, which has three. Kinds 8, 9 and 10 accept letters here,
// so a true result for them does not mean that the fields can be read as numbers.
TEST(PeriodCodes, ValidityPerKind) {
  struct Case {
    const char *code;
    int kind;
    bool valid;
  } cases[] = {
      {"2023----", 0, true},  {"2023----", 1, false}, {"202312--", 1, true},
      {"202313--", 1, false}, {"202300--", 1, false}, {"20231---", 1, false},
      {"202304--", 2, true},  {"202305--", 2, false}, {"202302--", 3, true},
      {"202303--", 3, false}, {"20230502", 4, true},  {"20230503", 4, false},
      {"20230503", 5, true},  {"20230104", 5, false}, {"20230505", 6, true},
      {"20230506", 6, false}, {"20240229", 7, true},  {"20230229", 7, false},
      {"-abcdefg", 8, true},  {"abcdefgh", 8, false}, {"9zzzzzzz", 9, true},
      {"9zzzzzzz", 10, true}, {"202305", 1, false},   {"202305--", 11, false},
      {"2023x1--", 1, false}, {"2023 1--", 1, false}, {"2023$1--", 1, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsValidBbq(c.code, c.kind), c.valid) << c.code << " kind " << c.kind;
}

// Kind 7 is checked against the real calendar, so 29 February is built for 2024 and refused for
// 2023. Kind 8 ignores year and part and writes a two-digit number after six dashes, which is why
// 100 is refused.
TEST(PeriodCodes, MakeBuildsCodesInRangeOnly) {
  struct Case {
    int kind, year, part, sub;
    const char *expected; // nullptr: refused
  } cases[] = {
      {0, 2023, 0, 0, "2023----"}, {1, 2023, 5, 0, "202305--"}, {1, 2023, 13, 0, nullptr},
      {2, 2023, 4, 0, "202304--"}, {3, 2023, 3, 0, nullptr},    {4, 2023, 5, 2, "20230502"},
      {5, 2023, 5, 4, nullptr},    {6, 2023, 5, 5, "20230505"}, {9, 2023, 5, 6, "20230506"},
      {9, 2023, 5, 7, nullptr},    {7, 2023, 2, 29, nullptr},   {7, 2024, 2, 29, "20240229"},
      {8, 0, 0, 5, "------05"},    {8, 0, 0, 100, nullptr},     {10, 2023, 53, 0, "202353--"},
      {10, 2023, 54, 0, nullptr},  {0, 10000, 0, 0, nullptr},   {0, -1, 0, 0, nullptr},
      {11, 2023, 1, 1, nullptr},
  };
  for (const Case &c : cases) {
    // The string starts non-empty so that the comparison with "" below proves that a refused call
    // clears it.
    std::string code = "x";
    bool ok = MakeBbq(c.kind, c.year, c.part, c.sub, code);
    EXPECT_EQ(ok, c.expected != nullptr) << c.kind << " " << c.year << " " << c.part;
    EXPECT_EQ(code, c.expected ? c.expected : "");
  }
}

// A field that holds no number, such as a pair of dashes, comes back as -1.
TEST(PeriodCodes, SplitGivesNumbersOrMinusOne) {
  int y, p, s;
  EXPECT_TRUE(SplitBbq("202305--", 1, y, p, s));
  EXPECT_EQ(y, 2023);
  EXPECT_EQ(p, 5);
  EXPECT_EQ(s, -1);
  // The outputs are filled even when the result is false: this is no month code, yet s still
  // receives 5.
  EXPECT_FALSE(SplitBbq("------05", 1, y, p, s));
  EXPECT_EQ(y, -1);
  EXPECT_EQ(s, 5);
  std::string ys, ps, ss;
  // The text form keeps leading zeros, which the integer form loses.
  SplitBbqParts("20230517", ys, ps, ss);
  EXPECT_EQ(ys + "|" + ps + "|" + ss, "2023|05|17");
}

// A positive n goes back in time and a negative one forward. Thirteen months back from 202301 is
// 2023 * 12 + 0 - 13 = 24263 months, which is year 2021 with remainder 11, so 202112. Year codes
// reach down to 0000, but day codes stop at 00010101, and a shift past either end gives an empty
// string.
TEST(PeriodCodes, ShiftBackAndForwardAcrossYears) {
  struct Case {
    const char *code;
    int kind, n;
    const char *expected;
  } cases[] = {
      {"2023----", 0, 2023, "0000----"},
      {"2023----", 0, -1, "2024----"},
      {"0001----", 0, 2, ""},
      {"9999----", 0, -1, ""},
      {"202301--", 1, 1, "202212--"},
      {"202312--", 1, -1, "202401--"},
      {"202301--", 1, 13, "202112--"},
      {"202305--", 1, 0, "202305--"},
      {"202301--", 2, 1, "202204--"},
      {"202304--", 2, -1, "202401--"},
      {"202302--", 3, -1, "202401--"},
      {"202301--", 3, 1, "202202--"},
      {"20230501", 4, 3, "20230302"},
      {"20230402", 4, 3, "20230301"},
      {"20231203", 5, -1, "20240101"},
      {"20230101", 5, 1, "20221203"},
      {"20230101", 9, 1, "20221206"},
      {"20231206", 9, -1, "20240101"},
      {"20240228", 7, -1, "20240229"},
      {"20240228", 7, -2, "20240301"},
      {"20230101", 7, 1, "20221231"},
      {"00010101", 7, 1, ""},
      {"202313--", 1, 1, ""},
      {"2023ab01", 9, 1, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BbqShiftBack(c.code, c.kind, c.n), c.expected) << c.code << " by " << c.n;
  // BbqAfter takes the opposite sign: a positive n goes forward.
  EXPECT_EQ(BbqAfter("202312--", 1, 1), "202401--");
  // Shifts far past the years a code holds give nothing, without overflow.
  for (int kind = 0; kind <= 10; ++kind) {
    // Each kind gets a code that is valid for it, so an empty result below comes from the size of
    // the shift and not from a malformed code.
    const char *code = kind == 8 ? "00000005" : kind == 7 ? "20230517" : "20230501";
    if (kind == 0)
      code = "2023----";
    else if (kind <= 3 || kind == 10)
      code = "202301--";
    // INT64_MIN has no positive counterpart in 64 bits, so the shift cannot simply negate n. Kind
    // 8 stops at its highest or lowest number, where the other kinds return an empty string.
    EXPECT_EQ(BbqShiftBack(code, kind, INT64_MIN), kind == 8 ? "99999999" : "") << kind;
    EXPECT_EQ(BbqAfter(code, kind, INT32_MIN), kind == 8 ? "00000001" : "") << kind;
  }
}

// Shifts for kind 6 carry by the length of each month passed. Ten weeks on from 20230101 uses up
// five in January and four in February, which leaves one step beyond 20230301 and gives 20230302.
// The week counts used here equal the number of Sundays in each month.
TEST(PeriodCodes, WeekOfMonthShiftsByTheWeeksOfEachMonth) {
  // 2023: January has five weeks, February and March four, December five.
  struct Case {
    const char *code;
    int n;
    const char *expected;
  } cases[] = {
      {"20230104", -1, "20230105"},
      {"20230105", -1, "20230201"},
      {"20230201", 1, "20230105"},
      {"20230301", 1, "20230204"},
      {"20231205", -1, "20240101"},
      {"20240101", 1, "20231205"},
      {"20230101", -10, "20230302"},
      {"20230302", 10, "20230101"},
      // A fifth week in a four-week month moves on to the next month.
      {"20230205", -1, "20230301"},
      {"20230205", 1, "20230204"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BbqShiftBack(c.code, 6, c.n), c.expected) << c.code << " by " << c.n;
}

// Kind 10 counts 53 weeks in a year, so a shift of 53 lands on the same week number one year away.
TEST(PeriodCodes, WeekOfYearShiftsWithFiftyThreeWeeks) {
  EXPECT_EQ(BbqAfter("202353--", 10, 1), "202401--");
  EXPECT_EQ(BbqShiftBack("202401--", 10, 1), "202353--");
  EXPECT_EQ(BbqShiftBack("202310--", 10, -2), "202312--");
  EXPECT_EQ(BbqShiftBack("202310--", 10, 53), "202210--");
  EXPECT_EQ(BbqShiftBack("--------", 10, 1), "");
}

// The padding of the input, zeros or dashes, is kept in the result and gives way as the number
// grows: ------99 plus one is -----100. Shifts stop at 1 and at 99999999 instead of returning an
// empty string.
TEST(PeriodCodes, NumberedPeriodsKeepTheirStoredForm) {
  struct Case {
    const char *code;
    int n;
    const char *expected;
  } cases[] = {
      {"00000001", 5, "00000001"},  {"00000099", -1, "00000100"}, {"00000007", 2, "00000005"},
      {"------05", 1, "------04"},  {"------01", 3, "------01"},  {"------99", -1, "-----100"},
      {"99999999", -5, "99999999"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BbqShiftBack(c.code, 8, c.n), c.expected) << c.code << " by " << c.n;
}

// A caption is built from the left and stops at the first field that cannot be read, so 2023ab--
// still gives its year, while a code shorter than eight characters gives nothing. Five-day part n
// starts on day (n - 1) * 5 + 1; the sixth runs to the end of the month, whose length varies.
TEST(PeriodCodes, Captions) {
  struct Case {
    const char *code;
    int kind;
    const char *expected;
  } cases[] = {
      {"2023----", 0, "2023年"},
      {"202305--", 1, "2023年05月"},
      {"202302--", 2, "2023年第02季度"},
      {"202301--", 3, "2023年上半年"},
      {"202302--", 3, "2023年下半年"},
      {"20230501", 4, "2023年05月上半月"},
      {"20230502", 4, "2023年05月下半月"},
      {"20230502", 5, "2023年05月中旬"},
      {"20230503", 5, "2023年05月下旬"},
      {"20230503", 6, "2023年05月第三周"},
      {"20230505", 6, "2023年05月第五周"},
      {"20230517", 7, "2023年05月17日"},
      {"------05", 8, "第5期"},
      {"00000012", 8, "第12期"},
      {"20230501", 9, "2023年05月1日-5日"},
      {"20230506", 9, "2023年05月26日-月末"},
      {"202301--", 10, ""},
      {"2023ab--", 1, "2023年"},
      {"2023", 1, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BbqCaption(c.code, c.kind), c.expected) << c.code << " kind " << c.kind;
}

// The last argument picks the level: 0 takes a whole code, while 1, 2 and 3 take the bare text of
// the year, the part or the sub-part. Text that is not a number comes back unchanged.
TEST(PeriodCodes, PartCaptionsTitlesAndNames) {
  EXPECT_EQ(BbqPartCaption("20230503", 5, 0), "2023年05月下旬");
  EXPECT_EQ(BbqPartCaption("2023", 1, 1), "2023年");
  EXPECT_EQ(BbqPartCaption("05", 1, 2), "05月");
  EXPECT_EQ(BbqPartCaption("02", 2, 2), "第02季度");
  EXPECT_EQ(BbqPartCaption("01", 3, 2), "上半年");
  EXPECT_EQ(BbqPartCaption("03", 5, 3), "下旬");
  EXPECT_EQ(BbqPartCaption("06", 9, 3), "26日-月末");
  EXPECT_EQ(BbqPartCaption("05", 8, 3), "第5期");
  EXPECT_EQ(BbqPartCaption("05", 8, 1), "05");
  EXPECT_EQ(BbqPartCaption("ab", 1, 1), "ab");
  // With a level outside 0 to 3, the same text is used for all three fields.
  EXPECT_EQ(BbqPartCaption("01", 4, 9), "01年01月上半月");
  // A signed part is no part: it stays as written, and a negative five-day
  // span is never multiplied out past the integer range.
  EXPECT_EQ(BbqPartCaption("-429496729", 9, 3), "-429496729");
  // The value in the previous check lies just past the limit: (-429496729 - 1) * 5 + 1 is
  // -2147483649, one below the lowest 32-bit integer.
  EXPECT_EQ(BbqPartCaption("-1", 9, 3), "-1");
  EXPECT_EQ(BbqPartCaption("+2023", 0, 1), "+2023");
  // A sign has to be refused explicitly, because common number parsing would read "-001" and "+1"
  // as integers.
  EXPECT_FALSE(IsValidBbq("-001----", 0));
  EXPECT_FALSE(IsValidBbq("2023+1--", 1));

  // Level 0 joins the titles of all levels the kind uses. A level the kind does not use has an
  // empty title.
  EXPECT_EQ(BbqPartTitle(1, 2), "月份");
  EXPECT_EQ(BbqPartTitle(5, 3), "旬");
  EXPECT_EQ(BbqPartTitle(8, 3), "期");
  EXPECT_EQ(BbqPartTitle(8, 1), "");
  EXPECT_EQ(BbqPartTitle(4, 0), "年份月份上/下半月");
  EXPECT_EQ(BbqPartTitle(10, 0), "");

  EXPECT_EQ(BbqKindName(0), "年报");
  EXPECT_EQ(BbqKindName(10), "年周报");
  EXPECT_EQ(BbqKindName(11), "");
  EXPECT_EQ(BbqKindIdentifier(9), "Pro_Type_5Days");
}

// Each expected list is in calendar order. Quarter 2 starts at month 3 * 2 - 2 = 4, and the third
// ten-day part of a month splits into five-day parts 5 and 6. The last part of a month ends with
// the month, so day lists stop at 28 or 31.
TEST(PeriodCodes, ExpandIntoFinerKinds) {
  struct Case {
    int kind, target;
    const char *code;
    std::vector<std::string> expected;
  } cases[] = {
      {0, 2, "2023----", {"202301--", "202302--", "202303--", "202304--"}},
      {0, 3, "2023----", {"202301--", "202302--"}},
      {1, 4, "202305--", {"20230501", "20230502"}},
      {1, 5, "202305--", {"20230501", "20230502", "20230503"}},
      {1, 6, "202302--", {"20230201", "20230202", "20230203", "20230204"}},
      {1, 7, "202302--", DayRange("202302", 1, 28)},
      {2, 1, "202302--", {"202304--", "202305--", "202306--"}},
      {3, 1, "202302--", {"202307--", "202308--", "202309--", "202310--", "202311--", "202312--"}},
      {3, 2, "202302--", {"202303--", "202304--"}},
      {4, 7, "20230502", DayRange("202305", 16, 31)},
      {5, 7, "20230203", DayRange("202302", 21, 28)},
      {5, 9, "20230503", {"20230505", "20230506"}},
      {9, 7, "20230506", DayRange("202305", 26, 31)},
      {9, 7, "20230502", DayRange("202305", 6, 10)},
      // Week 1 of March 2023 holds the 1st to the 11th: the days that
      // convert back to that week.
      {6, 7, "20230301", DayRange("202303", 1, 11)},
      {6, 7, "20230304", DayRange("202303", 26, 31)},
      {10, 10, "202301--", {}},
  };
  for (const Case &c : cases) {
    rtl::TStringList list;
    // True means that the pair of kinds is supported, not that anything was added: the row for
    // kind 10 returns true with an empty list.
    EXPECT_TRUE(ExpandBbqToFinerKind(c.kind, c.target, c.code, list)) << c.code;
    EXPECT_EQ(Items(list), c.expected) << c.code << " to " << c.target;
  }
  rtl::TStringList list;
  // Results are appended to what the list already holds, so twelve months after one entry make 13,
  // and index 12 is December.
  list.Add("kept");
  EXPECT_TRUE(ExpandBbqToFinerKind(0, 1, "2023----", list));
  EXPECT_EQ(list.Count(), 13);
  EXPECT_EQ(list[12], "202312--");
  // A target coarser than the kind is refused with false and leaves the list as it was.
  EXPECT_FALSE(ExpandBbqToFinerKind(1, 0, "202305--", list));
  EXPECT_FALSE(ExpandBbqToFinerKind(7, 1, "20230505", list));
  // Codes that name no period expand into nothing.
  EXPECT_TRUE(ExpandBbqToFinerKind(1, 4, "202313--", list));
  EXPECT_TRUE(ExpandBbqToFinerKind(9, 7, "20230500", list));
  EXPECT_TRUE(ExpandBbqToFinerKind(9, 7, "2023ab01", list));
  EXPECT_EQ(list.Count(), 13);
  // The coarser kind comes first: weeks are finer than months.
  EXPECT_TRUE(IsFinerKind(1, 6));
  EXPECT_FALSE(IsFinerKind(10, 6));
}

// The target part comes from integer division: month 4 gives quarter (4 - 1) / 3 + 1 = 2, and
// five-day part 5 gives ten-day part (5 + 1) / 2 = 3. A finer target, an impossible date or an
// unreadable code gives an empty string.
TEST(PeriodCodes, ConvertToCoarserKinds) {
  struct Case {
    int kind, target;
    const char *code, *expected;
  } cases[] = {
      {1, 2, "202304--", "202302--"},
      {2, 3, "202303--", "202302--"},
      {2, 3, "202302--", "202301--"},
      {1, 3, "202306--", "202301--"},
      {1, 3, "202307--", "202302--"},
      {4, 1, "20230502", "202305--"},
      {7, 0, "20230526", "2023----"},
      {7, 5, "20230510", "20230501"},
      {7, 5, "20230521", "20230503"},
      {7, 6, "20230312", "20230302"},
      {7, 6, "20230301", "20230301"},
      {7, 6, "20230230", ""},
      {7, 9, "20230526", "20230506"},
      {7, 9, "20230505", "20230501"},
      {9, 5, "20230504", "20230502"},
      {9, 5, "20230505", "20230503"},
      {0, 1, "2023----", ""},
      {1, 7, "202305--", ""},
      {1, 2, "2023", ""},
      {1, 2, "202313--", ""},
      {9, 5, "2023ab01", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BbqToCoarserKind(c.kind, c.target, c.code), c.expected)
        << c.code << " " << c.kind << " to " << c.target;
}

// Unlike BbqToCoarserKind, this also converts to finer kinds and returns an invalid code
// unchanged. The second half-year becomes its first quarter, 3, but a whole year becomes the first
// five-day part of December. Month 2 starts on day 32 of the year, so it falls in week 31 / 7 + 1
// = 5.
TEST(PeriodCodes, ConvertBetweenKinds) {
  struct Case {
    int from, to;
    const char *code, *expected;
  } cases[] = {
      {1, 2, "202304--", "202302--"},
      {3, 2, "202302--", "202303--"},
      {2, 2, "202303--", "202303--"},
      {2, 1, "202303--", "202307--"},
      {1, 0, "202305--", "2023----"},
      {0, 9, "2023----", "20231201"},
      {7, 6, "20230312", "20230302"},
      {7, 6, "20230301", "20230301"},
      {5, 4, "20230503", "20230502"},
      {4, 5, "20230502", "20230503"},
      // The day of a half-month, ten-day or five-day period is its first
      // day, not its number.
      {4, 7, "20230502", "20230516"},
      {5, 7, "20230503", "20230521"},
      {9, 5, "20230506", "20230503"},
      {9, 4, "20230504", "20230502"},
      {7, 5, "20230531", "20230503"},
      {1, 10, "202302--", "202305--"},
      {10, 1, "202305--", "202301--"},
      {8, 1, "------05", "------05"},
      {1, 8, "202305--", "------01"},
      {1, 2, "202313--", "202313--"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ConvertBbqKind(c.from, c.to, c.code), c.expected)
        << c.code << " " << c.from << " to " << c.to;
}

// The default is mostly the last finished period, with a switch-over point for each kind: a month
// counts from its 21st day, a year from September, and a quarter from its last month. In the first
// part of a month or year the result falls back into the previous one, so 10 January gives 202212.
TEST(PeriodCodes, DefaultPeriodForToday) {
  // The time defaults to noon. The day rows set it themselves because their result changes from
  // yesterday to today at 18:00.
  auto at = [](int y, int m, int d, int h = 12, int n = 0) {
    return rtl::EncodeDateTime(y, m, d, h, n, 0, 0);
  };
  struct Case {
    int kind;
    rtl::TDateTime now;
    const char *expected;
  } cases[] = {
      {0, at(2023, 8, 15), "2022----"},         {0, at(2023, 9, 1), "2023----"},
      {1, at(2023, 5, 21), "202305--"},         {1, at(2023, 5, 20), "202304--"},
      {1, at(2023, 1, 10), "202212--"},         {2, at(2023, 3, 1), "202301--"},
      {2, at(2023, 2, 10), "202204--"},         {2, at(2023, 5, 10), "202301--"},
      {2, at(2023, 11, 10), "202303--"},        {3, at(2023, 6, 1), "202301--"},
      {3, at(2023, 12, 1), "202302--"},         {3, at(2023, 8, 1), "202301--"},
      {3, at(2023, 3, 1), "202202--"},          {4, at(2023, 5, 16), "20230501"},
      {4, at(2023, 5, 15), "20230402"},         {4, at(2023, 1, 10), "20221202"},
      {5, at(2023, 5, 21), "20230502"},         {5, at(2023, 5, 11), "20230501"},
      {5, at(2023, 5, 10), "20230403"},         {5, at(2023, 1, 5), "20221203"},
      {6, at(2023, 3, 15), "20230302"},         {6, at(2023, 3, 1), "20230204"},
      {7, at(2023, 5, 17, 17, 59), "20230516"}, {7, at(2023, 5, 17, 18, 0), "20230517"},
      {8, at(2023, 5, 17), "00000001"},         {9, at(2023, 5, 17), "20230503"},
      {9, at(2023, 5, 3), "20230406"},          {9, at(2023, 5, 31), "20230506"},
      {10, at(2023, 5, 17), "--------"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DefaultBbq(c.kind, c.now), c.expected) << "kind " << c.kind;
  std::string y, p, s;
  // A field the kind does not use comes back as two dashes, not as an empty string.
  DefaultBbqParts(1, at(2023, 5, 21), y, p, s);
  EXPECT_EQ(y + "|" + p + "|" + s, "2023|05|--");
  // Without a time argument the result depends on the current date, so just its validity can be
  // checked.
  EXPECT_TRUE(IsValidBbq(DefaultBbq(1), 1));
}

TEST(PeriodCodes, CalendarHelpers) {
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(0, 1), 0);
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
  rtl::TDateTime date;
  EXPECT_FALSE(TryMakeDate(2023, 2, 29, date));
  EXPECT_FALSE(TryMakeDate(10000, 1, 1, date));
  // An ASSERT, because the next check reads date, which must have been set.
  ASSERT_TRUE(TryMakeDate(2023, 1, 31, date));
  EXPECT_EQ(WeekOfMonth(date), 5);
  EXPECT_EQ(WeekOfMonth(rtl::EncodeDate(2023, 1, 1)), 1);
  EXPECT_EQ(WeekOfMonth(rtl::EncodeDate(2023, 1, 8)), 2); // a Sunday
  // Weeks start on Sunday, and days before the first Sunday join week 1. March 2023 starts on a
  // Wednesday, so week 1 covers the 1st to the 11th, and the 12th opens week 2.
  EXPECT_EQ(WeekOfMonth(rtl::EncodeDate(2023, 3, 11)), 1);
  EXPECT_EQ(WeekOfMonth(rtl::EncodeDate(2023, 3, 12)), 2);
  EXPECT_EQ(WeeksInMonth("202301--"), 5);
  EXPECT_EQ(WeeksInMonth("202302--"), 4);
  EXPECT_EQ(WeeksInMonth("2023xx--"), 0);

  EXPECT_TRUE(IsValidYmd(2024, 2, 29));
  EXPECT_FALSE(IsValidYmd(2023, 2, 29));
  EXPECT_FALSE(IsValidYmd(2023, 4, 31));
  EXPECT_FALSE(IsValidYmd(0, 1, 1));
  EXPECT_TRUE(IsValidDateBbq("20240229"));
  EXPECT_FALSE(IsValidDateBbq("2024022x"));
  EXPECT_FALSE(IsValidDateBbq("202402"));

  // In the two-byte case further down, the first M belongs to the character before it. That leaves
  // a single M, which is no month mark, so just DD is replaced by 17.
  EXPECT_EQ(FormatBbqDate("20230517", "YYYY年MM月DD日"), "2023年05月17日");
  EXPECT_EQ(FormatBbqDate("20230517", "MM/DD/YYYY"), "05/17/2023");
  // 0x81 0x4D is one character whose second byte reads as "M".
  EXPECT_EQ(FormatBbqDate("20230517", "\x81"
                                      "MMDD"),
            "\x81"
            "MM17");
  EXPECT_EQ(MakeDateText(2023, 5, 7, "-"), "2023-05-07");
  // Text longer than the width is cut at the end, so the result has exactly four characters.
  EXPECT_EQ(ZeroPadText("12345", 4), "1234");
  EXPECT_EQ(ZeroPadText("7", 2), "07");
  EXPECT_EQ(ZeroPadInt(7, 4), "0007");
  // Digits alone count as an integer: an empty text, a sign or a leading $ is refused.
  EXPECT_TRUE(IsIntegerText("12"));
  EXPECT_FALSE(IsIntegerText("--"));
  EXPECT_FALSE(IsIntegerText(""));
  EXPECT_FALSE(IsIntegerText("-1"));
  EXPECT_FALSE(IsIntegerText("+1"));
  EXPECT_FALSE(IsIntegerText("$1F"));
}

} // namespace
} // namespace taskmodel
