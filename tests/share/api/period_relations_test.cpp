/*
 * Checks the validity, stepping, relation lists and tree captions of period codes, in large part
 * against a second calculation built on std::chrono. For the relations, PeriodsOfYear lists the
 * periods of one kind in a year, CalendarRelation filters that list, and the test compares the
 * outcome with what ExpandBbqToKind appends. For weeks, CalendarWeekStep walks one week at a time
 * while OffsetBbq jumps the whole distance at once. Literal tables cover refusals, limits and
 * captions. The tests share no changing state, so their order does not matter.
 */
#include "taskmodel/text/period_relations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "taskmodel/text/period_codes.h"

namespace taskmodel {
namespace {

using namespace std::chrono;

std::string RelationPad(int value, int width) {
  std::string text = std::to_string(value);
  // The lower bound of 0 matters: a text longer than width would give a negative count, which the
  // cast to size_t would turn into a huge one. Longer text is returned whole.
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))),
                     '0') +
         text;
}

// The chrono month and day types convert to unsigned and not directly to int, hence the double
// casts.
std::string RelationDayCode(year_month_day d) {
  return RelationPad(static_cast<int>(d.year()), 4) +
         RelationPad(static_cast<int>(unsigned(d.month())), 2) +
         RelationPad(static_cast<int>(unsigned(d.day())), 2);
}

// The chrono constant last resolves to the month's final day, so leap years need no case here:
// 2024 and 2 give 29.
int RelationDaysOf(int y, int m) {
  return static_cast<int>(unsigned((year(y) / month(static_cast<unsigned>(m)) / last).day()));
}

std::vector<std::string> RelationItems(const rtl::TStringList &list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// These rules differ from those of IsValidBbq: kind 8 needs digits throughout, so dashes or a
// space are refused. Kind 9 accepts any characters in the row shown, and kind 11 needs eight of
// them. A negative kind is refused.
TEST(PeriodRelations, ValidityFollowsTheObjectsOwnRules) {
  struct Case {
    const char *code;
    int kind;
    bool valid;
  } cases[] = {
      {"2023----", 0, true},   {"202312--", 1, true},   {"202313--", 1, false},
      {"202304--", 2, true},   {"202302--", 3, true},   {"20230502", 4, true},
      {"20230503", 5, true},   {"20230505", 6, true},   {"20230506", 6, false},
      {"20240229", 7, true},   {"20230229", 7, false},  {"00000099", 8, true},
      {"------05", 8, false},  {"0000 099", 8, false},  {"x!y?z*w.", 9, true},
      {"202353--", 10, true},  {"202354--", 10, false}, {"202300--", 10, false},
      {"2023ab--", 10, false}, {"abcdefgh", 11, true},  {"abcdefg", 11, false},
      {"202301--", -1, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsBbqValidForKind(c.code, c.kind), c.valid) << c.code << " kind " << c.kind;
}

// A positive n goes forward here, the reverse of BbqShiftBack. Parts past the end of a month carry
// over even when n is 0: a seventh five-day part in January becomes 20230201. Kind 8 stops at 1
// and at 99999999, kind 12 returns its code unchanged, and the other kinds give an empty string
// when the result leaves the supported years.
TEST(PeriodRelations, OffsetsStepEveryKind) {
  struct Case {
    const char *code;
    int kind;
    long long n;
    const char *result;
  } cases[] = {
      {"202312--", 1, 1, "202401--"},   {"202401--", 1, -1, "202312--"},
      {"202301--", 1, -13, "202112--"}, {"2023----", 0, -2023, "0000----"},
      {"2023----", 0, -2024, ""},       {"20230402", 4, -3, "20230301"},
      {"20231203", 5, 1, "20240101"},   {"202304--", 2, 1, "202401--"},
      {"202302--", 3, -3, "202201--"},  {"20230106", 9, 1, "20230201"},
      {"20230104", 6, 1, "20230201"},   {"20230304", 6, 1, "20230305"},
      {"20230301", 6, -1, "20230204"},  {"20230105", 6, 1, "20230201"},
      {"20230105", 6, -1, "20230104"},  {"20240228", 7, 1, "20240229"},
      {"20240228", 7, 2, "20240301"},   {"00000099", 8, 1, "00000100"},
      {"00000003", 8, -5, "00000001"},  {"99999998", 8, 5, "99999999"},
      {"202353--", 10, 1, "202401--"},  {"202401--", 10, -1, "202353--"},
      {"202354--", 10, 1, ""},          {"2023ab01", 9, 1, ""},
      {"20230229", 7, 1, ""},           {"abcdefgh", 12, 5, "abcdefgh"},
      {"202305--", 1, 0, "202305--"},   {"20230107", 9, 0, "20230201"},
      {"999912--", 1, 1, ""},           {"000001--", 1, -1, ""},
      {"99991231", 7, 1, ""},           {"202305--", 1, -9223372036854775807LL, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(OffsetBbq(c.code, c.kind, c.n), c.result)
        << c.code << " kind " << c.kind << " n " << c.n;
    // ShiftBbq has to agree with OffsetBbq on every row, including the refused ones.
    EXPECT_EQ(ShiftBbq(c.code, c.kind, c.n), c.result) << c.code;
  }
}

// One step of the week of the month by the calendar: week n is the week of
// the month's n-th Wednesday.
std::string CalendarWeekStep(const std::string &code, int direction) {
  // The code must hold eight digits, because std::stoi throws on a field that does not start with
  // a number.
  const int y = std::stoi(code.substr(0, 4)), m = std::stoi(code.substr(4, 2));
  const int w = std::stoi(code.substr(6, 2));
  const year_month ym = year(y) / month(static_cast<unsigned>(m));
  // Index 5 is valid just when the month has a fifth Wednesday. March 2023 has one, on the 29th,
  // while January 2023 ends with its fourth on the 25th. This count is not the one BbqShiftBack
  // follows for kind 6, which gives January five weeks and March four.
  const unsigned wednesdays = (ym / Wednesday[5]).ok() ? 5 : 4;
  auto monthOf = [](year_month v) {
    return RelationPad(static_cast<int>(v.year()), 4) +
           RelationPad(static_cast<int>(unsigned(v.month())), 2);
  };
  if (direction > 0) {
    // Week 5 of a month with four Wednesdays is still a usable start: forward it goes to week 1 of
    // the next month, and backward to week 4.
    if (w < 4 || (w == 4 && wednesdays == 5))
      return monthOf(ym) + RelationPad(w + 1, 2);
    return monthOf(ym + months(1)) + "01";
  }
  if (w > 1)
    return monthOf(ym) + RelationPad(w - 1, 2);
  // Going back over a month's start lands on the last week of the previous month, 4 or 5.
  // Subtracting months also carries over the year.
  const year_month prev = ym - months(1);
  return monthOf(prev) + ((prev / Wednesday[5]).ok() ? "05" : "04");
}

TEST(PeriodRelations, WeeksOfTheMonthStepByTheirWednesdays) {
  for (int y = 2019; y <= 2025; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int w = 1; w <= 5; ++w) {
        // Every month is tried with week 5, including months that have just four.
        const std::string code = RelationPad(y, 4) + RelationPad(m, 2) + RelationPad(w, 2);
        std::string forward = code, backward = code;
        for (int step = 1; step <= 60; ++step) {
          forward = CalendarWeekStep(forward, 1);
          backward = CalendarWeekStep(backward, -1);
          // Sixty steps are more than a year of weeks, so the longest jump crosses a year end from
          // any start.
          if (step == 1 || step == 5 || step == 60) {
            EXPECT_EQ(OffsetBbq(code, Pro_Type_Week, step), forward) << code << " +" << step;
            EXPECT_EQ(OffsetBbq(code, Pro_Type_Week, -step), backward) << code << " -" << step;
          }
        }
      }
}

TEST(PeriodRelations, DaysAndWeeksOfTheYearFollowTheCalendar) {
  // Steps of 7 over 1098 days reach from January 2020 to December 2022, which includes one leap
  // year.
  const sys_days first = sys_days(year(2020) / 1 / 1);
  for (int i = 0; i < 3 * 366; i += 7) {
    const year_month_day day(first + days(i));
    for (long long n : {-400LL, -31LL, -1LL, 1LL, 59LL, 1000LL})
      EXPECT_EQ(OffsetBbq(RelationDayCode(day), Pro_Type_Day, n),
                RelationDayCode(year_month_day(first + days(i + n))))
          << RelationDayCode(day) << " " << n;
    rtl::TDateTime date;
    ASSERT_TRUE(TryMakeDate(static_cast<int>(day.year()), static_cast<int>(unsigned(day.month())),
                            static_cast<int>(unsigned(day.day())), date));
    // Weeks of the year are blocks of seven days from 1 January, whatever the weekday: 7 January
    // is 6 / 7 + 1 = 1, and 8 January is 7 / 7 + 1 = 2.
    const int sinceNewYear = (sys_days(day) - sys_days(day.year() / 1 / 1)).count();
    EXPECT_EQ(WeekOfYear(date), sinceNewYear / 7 + 1) << RelationDayCode(day);
  }
  // Even a year of 365 days has one day left after 52 full weeks, and that day forms week 53.
  for (int y : {1, 2023, 2024, 9999})
    EXPECT_EQ(WeeksInYear(y), 53) << y;
  // This overload goes by the length of the month: 28 days give 4 and longer months give 5, so
  // February differs between 2023 and 2024. Month 13 also gives 5.
  const std::vector<std::tuple<int, int, int>> monthWeeks = {
      {2023, 2, 4}, {2024, 2, 5}, {2023, 4, 5}, {2023, 13, 5}};
  for (auto [y, m, weeks] : monthWeeks)
    EXPECT_EQ(WeeksInMonth(y, m), weeks) << y << m;
  // Month 6 gives (6 - 1) / 3 + 1 = 2. The result 0 stands for no quarter, from a bad month or a
  // code that is too short.
  const std::vector<std::pair<const char *, int>> quarters = {
      {"202301--", 1}, {"202306--", 2}, {"20231231", 4}, {"202313--", 0}, {"20231", 0}};
  for (auto [code, quarter] : quarters)
    EXPECT_EQ(QuarterOfMonth(code), quarter) << code;
}

// --- Relations against the calendar ---------------------------------------------------

// A period of a kind within its year, with what the relations look at.
struct CalendarPeriod {
  std::string code;
  int month; // the period's first month
  int sub;   // its place within the month (day, week, part); 0 for month and coarser
};

// The periods come out in calendar order. CalendarRelation depends on this, because it uses an
// index into the list as the limit for "up to this period".
std::vector<CalendarPeriod> PeriodsOfYear(int kind, int y) {
  std::vector<CalendarPeriod> out;
  const std::string yy = RelationPad(y, 4);
  switch (kind) {
  case Pro_Type_year:
    out.push_back({yy + "----", 1, 0});
    break;
  case Pro_Type_month:
    for (int m = 1; m <= 12; ++m)
      out.push_back({yy + RelationPad(m, 2) + "--", m, 0});
    break;
  case Pro_Type_quarter:
    // The first month of quarter q is 3 * q - 2, so quarter 3 starts in July. Half-years use 6 * h
    // - 5 in the same way, giving months 1 and 7.
    for (int q = 1; q <= 4; ++q)
      out.push_back({yy + RelationPad(q, 2) + "--", 3 * q - 2, 0});
    break;
  case Pro_Type_HalfYear:
    for (int h = 1; h <= 2; ++h)
      out.push_back({yy + RelationPad(h, 2) + "--", 6 * h - 5, 0});
    break;
  default:
    for (int m = 1; m <= 12; ++m) {
      const int days = RelationDaysOf(y, m);
      // Weeks follow the length of the month here, as in WeeksInMonth(y, m), and not the
      // Wednesdays that CalendarWeekStep counts.
      const int parts = kind == Pro_Type_HalfMonth ? 2
                        : kind == Pro_Type_10Days  ? 3
                        : kind == Pro_Type_5Days   ? 6
                        : kind == Pro_Type_Week    ? (days == 28 ? 4 : 5)
                                                   : days;
      for (int s = 1; s <= parts; ++s)
        out.push_back({yy + RelationPad(m, 2) + RelationPad(s, 2), m, s});
    }
  }
  return out;
}

// The relations each kind supports, in relation order 0-9.
const char *const kSupport[] = {"1001000000", "1111111000", "1011111000", "1001011000",
                                "1111111110", "1111111000", "1111111110", "1111111110",
                                "0001000000", "1111111110"};

// What the relation stands for, from the calendar; nullopt when the kind
// gives false for this code.
std::optional<std::vector<std::string>> CalendarRelation(int kind, int y, std::size_t at,
                                                         int relation) {
  // Inside this function the name year means this list and hides the chrono type.
  const std::vector<CalendarPeriod> year = PeriodsOfYear(kind, y);
  const CalendarPeriod &self = year[at];
  // The quarter is counted from 0, so May gives (5 - 1) / 3 = 1.
  const int quarter = (self.month - 1) / 3;
  std::vector<std::string> out;
  // Keeps the matching periods up to and including index upTo. A limit beyond the end is harmless,
  // so year.size() and 9999 both mean the whole year.
  auto take = [&](const std::vector<CalendarPeriod> &periods, std::size_t upTo,
                  const std::function<bool(const CalendarPeriod &)> &keep) {
    for (std::size_t i = 0; i <= upTo && i < periods.size(); ++i)
      if (keep(periods[i]))
        out.push_back(periods[i].code);
  };
  // The last sub-part of the first half of a month. For weeks it is 3, which is also where the
  // second half starts, so week 3 belongs to both halves.
  const int halfMonthLimit = kind == Pro_Type_HalfMonth ? 1 : kind == Pro_Type_Day ? 15 : 3;
  const int secondHalfFrom = kind == Pro_Type_HalfMonth ? 2
                             : kind == Pro_Type_Day     ? 16
                             : kind == Pro_Type_Week    ? 3
                                                        : 4;
  switch (relation) {
  case brThisYear:
    take(year, at, [](const CalendarPeriod &) { return true; });
    break;
  case brThisMonth:
    take(year, at, [&](const CalendarPeriod &p) { return p.month == self.month; });
    break;
  case brThisQuarter:
    // Months list their whole quarter, later months included: 202305 gives April to June. Other
    // kinds stop at the period itself.
    take(year, kind == Pro_Type_month ? year.size() : at,
         [&](const CalendarPeriod &p) { return (p.month - 1) / 3 == quarter; });
    break;
  case brPrevious:
    // The expected value comes from BbqAfter, so this case checks that the two functions agree and
    // not the step itself.
    out.push_back(BbqAfter(self.code, kind, -1));
    break;
  case brPreviousQuarter:
    // The first quarter looks back to October to December of the year before, which needs a second
    // list.
    if (quarter == 0)
      take(PeriodsOfYear(kind, y - 1), 9999, [](const CalendarPeriod &p) { return p.month >= 10; });
    else
      take(year, 9999, [&](const CalendarPeriod &p) { return (p.month - 1) / 3 == quarter - 1; });
    break;
  case brFirstHalfYear:
    take(year, kind == Pro_Type_HalfYear ? year.size() : at,
         [](const CalendarPeriod &p) { return p.month <= 6; });
    break;
  case brSecondHalfYear:
    // A quarter in the first half of the year is refused, while other supporting kinds answer true
    // with an empty list.
    if (kind == Pro_Type_quarter && self.month < 7)
      return std::nullopt;
    take(year, at, [](const CalendarPeriod &p) { return p.month >= 7; });
    break;
  case brFirstHalfMonth:
    // The smaller of the two limits applies: day 20 lists days 1 to 15, and day 10 lists days 1 to
    // 10.
    take(year, year.size(), [&](const CalendarPeriod &p) {
      return p.month == self.month && p.sub <= std::min(self.sub, halfMonthLimit);
    });
    break;
  case brSecondHalfMonth:
    // Day 20 lists days 16 to 20, and a day up to the 15th lists nothing.
    take(year, at,
         [&](const CalendarPeriod &p) { return p.month == self.month && p.sub >= secondHalfFrom; });
    break;
  }
  return out;
}

TEST(PeriodRelations, EveryKindAndRelationListsTheCalendarsPeriods) {
  for (int kind = Pro_Type_year; kind <= Pro_Type_5Days; ++kind) {
    // This kind is a running number with no place in a year; NamedCasesAndRefusals covers it.
    if (kind == Pro_Type_Anny)
      continue;
    // A common year and a leap year, so February is tried with 28 and 29 days and with four and
    // five weeks.
    for (int y : {2023, 2024}) {
      const std::vector<CalendarPeriod> periods = PeriodsOfYear(kind, y);
      // Every day of a year would repeat the same lists; every third keeps
      // each month's ends and halves in view.
      const std::size_t step = kind == Pro_Type_Day ? 3 : 1;
      for (std::size_t at = 0; at < periods.size(); at += step)
        for (int relation = 0; relation < BbqRelationCount; ++relation) {
          const std::string &code = periods[at].code;
          rtl::TStringList list;
          // The entry must survive both outcomes: a supported relation appends after it, and a
          // refused one leaves it alone.
          list.Add("kept");
          const bool answered = ExpandBbqToKind(kind, code, relation, list);
          // Stays empty for a relation that kSupport marks 0, and the call must then have returned
          // false.
          std::optional<std::vector<std::string>> expected;
          if (kSupport[kind][relation] == '1')
            expected = CalendarRelation(kind, y, at, relation);
          ASSERT_EQ(answered, expected.has_value())
              << code << " kind " << kind << " rel " << relation;
          std::vector<std::string> want{"kept"};
          if (expected)
            want.insert(want.end(), expected->begin(), expected->end());
          ASSERT_EQ(RelationItems(list), want) << code << " kind " << kind << " rel " << relation;
        }
    }
  }
}

TEST(PeriodRelations, NamedCasesAndRefusals) {
  // Also checks that the call returned true, so an empty result below means supported with nothing
  // to list, not refused.
  auto expand = [](int kind, const char *code, int relation) {
    rtl::TStringList list;
    EXPECT_TRUE(ExpandBbqToKind(kind, code, relation, list)) << code;
    return RelationItems(list);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(expand(1, "202305--", brThisQuarter), (V{"202304--", "202305--", "202306--"}));
  EXPECT_EQ(expand(1, "202305--", brPreviousQuarter), (V{"202301--", "202302--", "202303--"}));
  EXPECT_EQ(expand(1, "202305--", brSecondHalfYear), V{});
  EXPECT_EQ(expand(4, "20230502", brThisQuarter),
            (V{"20230401", "20230402", "20230501", "20230502"}));
  // All 31 days of July and the first 15 of August make 46.
  EXPECT_EQ(expand(7, "20230815", brSecondHalfYear).size(), 46u);
  EXPECT_EQ(expand(7, "20230815", brSecondHalfMonth), V{});
  EXPECT_EQ(expand(7, "20230820", brSecondHalfMonth),
            (V{"20230816", "20230817", "20230818", "20230819", "20230820"}));
  // By length of month, January has five weeks, February four and March five, which makes 14.
  // Counting Sundays or Wednesdays would give 13.
  EXPECT_EQ(expand(6, "20230502", brPreviousQuarter).size(), 14u);
  EXPECT_EQ(expand(0, "0000----", brPrevious), V{}) << "no year before 0000";
  EXPECT_EQ(expand(8, "00000100", brPrevious), V{"00000099"});

  rtl::TStringList list;
  // No kind from 0 to 11 supports this relation.
  for (int kind = 0; kind <= 11; ++kind)
    EXPECT_FALSE(ExpandBbqToKind(kind, "20230101", brThisTenDays, list)) << kind;
  EXPECT_FALSE(ExpandBbqToKind(Pro_Type_YWeek, "202301--", brPrevious, list));
  EXPECT_FALSE(ExpandBbqToKind(Pro_Type_month, "202313--", brThisYear, list));
  EXPECT_FALSE(ExpandBbqToKind(Pro_Type_month, "2023", brThisYear, list));
  EXPECT_FALSE(ExpandBbqToKind(Pro_Type_5Days, "2023ab01", brThisYear, list));
  // A seventh five-day part is refused here, although OffsetBbq carries the same code into the
  // next month.
  EXPECT_FALSE(ExpandBbqToKind(Pro_Type_5Days, "20230107", brThisYear, list));
  EXPECT_FALSE(ExpandBbqToKind(Pro_Type_quarter, "202302--", brSecondHalfYear, list));
  // None of the refused calls may have added anything.
  EXPECT_EQ(list.Count(), 0);

  // Going from number to caption and back works just when each relation has a caption of its own.
  for (int relation = 0; relation < BbqRelationCount; ++relation)
    EXPECT_EQ(BbqRelationOfCaption(BbqRelationCaption(relation)), relation);
  EXPECT_EQ(BbqRelationCaption(brPreviousQuarter), "上季度");
  EXPECT_EQ(BbqRelationOfCaption("下周"), -1);
}

// The first caption names the part of the year and the second the part of the month. A level is
// empty when the kind has no such part, when its field is not a number, or when the code is not
// eight characters long.
TEST(PeriodRelations, TreeCaptionsNameTheTwoLevels) {
  struct Case {
    const char *code;
    int kind;
    const char *first;
    const char *second;
  } cases[] = {
      {"2023----", 0, "", ""},
      {"202301--", 1, "01月", ""},
      {"202302--", 2, "第02季度", ""},
      {"2023ab--", 2, "", ""},
      {"202301--", 3, "上半年", ""},
      {"202302--", 3, "下半年", ""},
      {"20230101", 4, "01月", "上半月"},
      {"20230102", 4, "01月", "下半月"},
      {"20230102", 5, "01月", "中旬"},
      {"20230103", 5, "01月", "下旬"},
      {"20230102", 6, "01月", "第二周"},
      {"20230105", 6, "01月", "第五周"},
      {"20230105", 7, "01月", "05日"},
      {"20230101", 9, "01月", "1日-5日"},
      {"20230105", 9, "01月", "21日-25日"},
      {"20230106", 9, "01月", "26日-月末"},
      {"00000012", 8, "", ""},
      {"202301--", 10, "", ""},
      {"2023011", 7, "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(BbqTreeCaption1(c.code, c.kind), c.first) << c.code << " kind " << c.kind;
    EXPECT_EQ(BbqTreeCaption2(c.code, c.kind), c.second) << c.code << " kind " << c.kind;
  }
}

} // namespace
} // namespace taskmodel
