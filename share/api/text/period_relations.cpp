/*
 * Works out which period codes a named relation such as 上季度 stands for, and steps a code by n
 * periods. ExpandBbqToKind checks the support table and the code, splits the code into numbers and
 * passes them to ExpandWeeks, ExpandDays or ExpandIndexed; these gather codes in a TCodes, which
 * is added to the caller's list only at the end. Kinds numbered evenly through the year share one
 * index arithmetic, while weeks and days follow the calendar. OffsetBbq validates first, then
 * picks the stepping rule of the kind.
 */
#include "taskmodel/text/period_relations.h"

#include <algorithm>
#include <vector>

#include "common/text/numeral_text.h"
#include "taskmodel/text/period_codes.h"

namespace taskmodel {

namespace {

const char *const kBbqRelationCaptions[BbqRelationCount] = {
    "本年度", "本月", "本季度", "上期", "上季度", "上半年", "下半年", "上半月", "下半月", "本旬"};

// Which relations each kind (0-9) supports, in relation order 0-8; "本旬"
// (9) is supported by none.
const char *const kBbqRelationSupport[Pro_Type_YWeek] = {
    "100100000", // year
    "111111100", // month
    "101111100", // quarter
    "100101100", // half-year
    "111111111", // half-month
    "111111100", // ten-day
    "111111111", // week of the month
    "111111111", // day
    "000100000", // numbered
    "111111111", // five-day
};

// Gives -1 for text that is no number. The code must have at least `from` characters, otherwise
// substr throws, so callers check the length first.
int RelationPart(std::string_view code, std::size_t from, std::size_t count) {
  std::string_view text = code.substr(from, count);
  return IsIntegerText(text) ? std::stoi(std::string(text)) : -1;
}

// Empty for a year no code can hold, so that lists leave such periods out.
std::string RelationCode(int year, int part, int sub) {
  if (year < 0 || year > 9999)
    return std::string();
  return ZeroPadInt(year, 4) + ZeroPadInt(part, 2) + (sub < 0 ? "--" : ZeroPadInt(sub, 2));
}

using TCodes = std::vector<std::string>;

void AddRelationCode(TCodes &codes, const std::string &code) {
  if (!code.empty())
    codes.push_back(code);
}

// --- Weeks of the month by their Wednesdays ---------------------------------------

// Day of the month of its first Wednesday, from the weekday of day 1
// (Sunday 1 .. Saturday 7).
int FirstWednesday(rtl::TDateTime firstDay) {
  int weekday = rtl::DayOfWeek(firstDay);
  if (weekday == 4)
    return 1;
  // A month starting on Thursday (5) has its first Wednesday on day 12 - 5 = 7, one starting on
  // Sunday (1) on day 5 - 1 = 4.
  return weekday > 4 ? 12 - weekday : 5 - weekday;
}

// A week code stands for its Wednesday, so a step is seven days. Week 5 of a
// month without a fifth Wednesday names no Wednesday: one step forwards from
// it is week 1 of the next month, one step backwards week 4.
std::string OffsetWeekOfMonth(std::string_view code, long long n) {
  int year = RelationPart(code, 0, 4), month = RelationPart(code, 4, 2);
  int week = RelationPart(code, 6, 2);
  if (n == 0)
    return RelationCode(year, month, week);
  rtl::TDateTime first;
  if (!TryMakeDate(year, month, 1, first))
    return std::string();
  int wednesday = FirstWednesday(first);
  // In a month of 31 days this holds when the first Wednesday is day 1, 2 or 3, since 3 + 28 = 31.
  bool hasFifth = wednesday + 28 <= DaysInMonth(year, month);
  int day = wednesday + 7 * (week - 1);
  // With the first Wednesday on day 4 of a 30-day month, a step forwards goes from day 25 to day
  // 32, which is day 2 of the next month; a step backwards goes from day 32 to day 25, week 4.
  if (week == 5 && !hasFifth)
    day = n > 0 ? wednesday + 21 : wednesday + 28;
  rtl::TDateTime target = first + (day - 1) + 7.0 * static_cast<double>(n);
  rtl::TDateTime low, high;
  rtl::TryEncodeDate(1, 1, 1, low);
  rtl::TryEncodeDate(9999, 12, 31, high);
  if (target < low || target > high)
    return std::string();
  int ty, tm, td;
  rtl::DecodeDate(target, ty, tm, td);
  // The n-th Wednesday lies in days 7n - 6 to 7n, so day 14 gives (14 - 1) / 7 + 1 = 2 and day 15
  // gives 3.
  return RelationCode(ty, tm, (td - 1) / 7 + 1);
}

// --- Relation lists --------------------------------------------------------------

// Kinds whose periods are numbered through the year: month, quarter,
// half-year, half-month, ten-day and five-day.
struct TIndexedKind {
  int perMonth; // periods a month for the sub-month kinds, 0 otherwise
  int perYear;
};

// perYear is 0 for the other kinds and IndexedCode divides by it, so ExpandBbqToKind must deal
// with those kinds before it calls ExpandIndexed.
TIndexedKind IndexedKind(int kind) {
  switch (kind) {
  case Pro_Type_month:
    return {0, 12};
  case Pro_Type_quarter:
    return {0, 4};
  case Pro_Type_HalfYear:
    return {0, 2};
  case Pro_Type_HalfMonth:
    return {2, 24};
  case Pro_Type_10Days:
    return {3, 36};
  case Pro_Type_5Days:
    return {6, 72};
  default:
    return {0, 0};
  }
}

// The code of period `index` (1-based, may leave the year) of a year.
std::string IndexedCode(TIndexedKind k, int year, int index) {
  const int zeroBased = index - 1;
  // Rounds down for negative values too, which plain integer division does not. For months, index
  // 0 gives zeroBased -1, years -((11 + 1) / 12) = -1 and then index 12, December of the year
  // before; index 13 gives January of the next year.
  const int years =
      zeroBased >= 0 ? zeroBased / k.perYear : -((k.perYear - 1 - zeroBased) / k.perYear);
  year += years;
  index = zeroBased - years * k.perYear + 1;
  if (k.perMonth == 0)
    return RelationCode(year, index, -1);
  return RelationCode(year, (index - 1) / k.perMonth + 1, (index - 1) % k.perMonth + 1);
}

void AddIndexed(TCodes &codes, TIndexedKind k, int year, int from, int to) {
  for (int i = from; i <= to; ++i)
    AddRelationCode(codes, IndexedCode(k, year, i));
}

bool ExpandIndexed(int kind, int year, int part, int sub, int relation, TCodes &codes) {
  const TIndexedKind k = IndexedKind(kind);
  const int month = k.perMonth ? part : 0;
  // Position in the year: the ten-day code 20240502 gives (5 - 1) * 3 + 2 = 14, while a month,
  // quarter or half-year is its own index.
  const int index = k.perMonth ? (part - 1) * k.perMonth + sub : part;
  const int perQuarter = k.perYear / 4, perHalf = k.perYear / 2;
  // The quarter of the period: of its month for the month-based kinds.
  const int quarter = kind == Pro_Type_quarter    ? part
                      : kind == Pro_Type_HalfYear ? 0
                                                  : (((month ? month : part) - 1) / 3 + 1);
  // For a ten-day code in May, quarter 2 begins at (2 - 1) * 9 + 1 = 10, the first part of April.
  // The support table gives half-years no quarter relation, so their value goes unused.
  const int quarterFirst = (quarter - 1) * perQuarter + 1;
  const int monthFirst = index - sub + 1;
  switch (relation) {
  case brThisYear:
    AddIndexed(codes, k, year, 1, index);
    break;
  case brThisMonth:
    AddIndexed(codes, k, year, k.perMonth ? monthFirst : index, index);
    break;
  case brThisQuarter:
    // A month gives its whole quarter; the finer kinds stop at the code.
    AddIndexed(codes, k, year, quarterFirst,
               kind == Pro_Type_month ? quarterFirst + perQuarter - 1 : index);
    break;
  case brPreviousQuarter:
    // The range may start below 1: for February 2024 it is -2 to 0, which IndexedCode turns into
    // 202310 to 202312.
    AddIndexed(codes, k, year, quarterFirst - perQuarter, quarterFirst - 1);
    break;
  case brFirstHalfYear:
    // A half-year code gives the first half even when it names the second; the other kinds stop at
    // the code or at the end of June.
    AddIndexed(codes, k, year, 1, kind == Pro_Type_HalfYear ? 1 : std::min(index, perHalf));
    break;
  case brSecondHalfYear:
    if (kind == Pro_Type_quarter && part < 3)
      return false;
    AddIndexed(codes, k, year, perHalf + 1, index);
    break;
  case brFirstHalfMonth:
    // A five-day code with sub 5 gives min(5, 3) = 3, the first three spans of the month. Three
    // ten-day parts do not halve, and the support table keeps that kind out.
    AddIndexed(codes, k, year, monthFirst, monthFirst - 1 + std::min(sub, k.perMonth / 2));
    break;
  case brSecondHalfMonth:
    AddIndexed(codes, k, year, monthFirst + k.perMonth / 2, index);
    break;
  default:
    break;
  }
  return true;
}

// Weeks of the month as the relations count them.
void AddWeeks(TCodes &codes, int year, int month, int from, int to) {
  for (int week = from; week <= to; ++week)
    AddRelationCode(codes, RelationCode(year, month, week));
}

void AddMonthsOfWeeks(TCodes &codes, int year, int fromMonth, int toMonth) {
  for (int month = fromMonth; month <= toMonth; ++month)
    AddWeeks(codes, year, month, 1, WeeksInMonth(year, month));
}

// Takes the earlier months with all their weeks, then the code's month up to its own week. Empty
// ranges cover the edges: in January the run of earlier months is 1 to 0 and adds nothing.
void ExpandWeeks(int year, int month, int week, int relation, TCodes &codes) {
  const int quarterFirst = (month - 1) / 3 * 3 + 1;
  switch (relation) {
  case brThisYear:
    AddMonthsOfWeeks(codes, year, 1, month - 1);
    AddWeeks(codes, year, month, 1, week);
    break;
  case brThisMonth:
    AddWeeks(codes, year, month, 1, week);
    break;
  case brThisQuarter:
    AddMonthsOfWeeks(codes, year, quarterFirst, month - 1);
    AddWeeks(codes, year, month, 1, week);
    break;
  case brPreviousQuarter:
    if (quarterFirst == 1)
      AddMonthsOfWeeks(codes, year - 1, 10, 12);
    else
      AddMonthsOfWeeks(codes, year, quarterFirst - 3, quarterFirst - 1);
    break;
  case brFirstHalfYear:
    if (month <= 6)
      ExpandWeeks(year, month, week, brThisYear, codes);
    else
      AddMonthsOfWeeks(codes, year, 1, 6);
    break;
  case brSecondHalfYear:
    if (month >= 7) {
      AddMonthsOfWeeks(codes, year, 7, month - 1);
      AddWeeks(codes, year, month, 1, week);
    }
    break;
  case brFirstHalfMonth:
    AddWeeks(codes, year, month, 1, std::min(week, 3));
    break;
  case brSecondHalfMonth:
    // Week 3 counts in both halves of the month; a code of week 1 or 2 adds nothing here.
    AddWeeks(codes, year, month, 3, week);
    break;
  default:
    break;
  }
}

// Steps by whole days and decodes each, so a range may cross months and years. Both ends are
// included, and a range that ends before it starts adds nothing.
void AddDays(TCodes &codes, rtl::TDateTime from, rtl::TDateTime to) {
  for (rtl::TDateTime day = from; day <= to; day += 1) {
    int y, m, d;
    rtl::DecodeDate(day, y, m, d);
    AddRelationCode(codes, RelationCode(y, m, d));
  }
}

rtl::TDateTime RelationDate(int year, int month, int day) {
  rtl::TDateTime date = 0;
  TryMakeDate(year, month, day, date);
  return date;
}

void ExpandDays(int year, int month, int day, int relation, TCodes &codes) {
  const rtl::TDateTime date = RelationDate(year, month, day);
  const rtl::TDateTime newYear = RelationDate(year, 1, 1);
  const int quarterFirst = (month - 1) / 3 * 3 + 1;
  switch (relation) {
  case brThisYear:
    AddDays(codes, newYear, date);
    break;
  case brThisMonth:
    AddDays(codes, RelationDate(year, month, 1), date);
    break;
  case brThisQuarter:
    AddDays(codes, RelationDate(year, quarterFirst, 1), date);
    break;
  case brPreviousQuarter: {
    // The quarter before the first of year 1 holds no day a code can name.
    const rtl::TDateTime quarterStart = RelationDate(year, quarterFirst, 1);
    if (quarterFirst == 1 && year == 1)
      break;
    const int py = quarterFirst == 1 ? year - 1 : year;
    const int pm = quarterFirst == 1 ? 10 : quarterFirst - 3;
    // The day before this quarter's first day closes the previous quarter, whatever its month
    // lengths: May 2024 gives 1 January to 31 March.
    AddDays(codes, RelationDate(py, pm, 1), quarterStart - 1);
    break;
  }
  case brFirstHalfYear:
    AddDays(codes, newYear, month <= 6 ? date : RelationDate(year, 6, 30));
    break;
  case brSecondHalfYear:
    if (month >= 7)
      AddDays(codes, RelationDate(year, 7, 1), date);
    break;
  case brFirstHalfMonth:
    AddDays(codes, RelationDate(year, month, 1), RelationDate(year, month, std::min(day, 15)));
    break;
  case brSecondHalfMonth:
    if (day > 15)
      AddDays(codes, RelationDate(year, month, 16), date);
    break;
  default:
    break;
  }
}

} // namespace

std::string BbqRelationCaption(int relation) {
  if (relation < 0 || relation >= BbqRelationCount)
    return std::string();
  return kBbqRelationCaptions[relation];
}

int BbqRelationOfCaption(std::string_view caption) {
  for (int relation = 0; relation < BbqRelationCount; ++relation)
    if (caption == kBbqRelationCaptions[relation])
      return relation;
  return -1;
}

bool IsBbqValidForKind(std::string_view code, int kind) {
  if (code.size() != 8 || kind < 0)
    return false;
  switch (kind) {
  case Pro_Type_Anny:
    return common::IsDigitsOnly(code);
  case Pro_Type_5Days:
    // Passes any 8 characters, so ExpandBbqToKind checks the parts of a five-day code itself
    // before it calculates with them.
    return true;
  case Pro_Type_YWeek: {
    int year = RelationPart(code, 0, 4), week = RelationPart(code, 4, 2);
    return year >= 0 && code.substr(6) == "--" && week >= 1 && week <= WeeksInYear(year);
  }
  default:
    return kind > Pro_Type_YWeek || IsValidBbq(code, kind);
  }
}

std::string OffsetBbq(std::string_view code, int kind, long long n) {
  if (!IsBbqValidForKind(code, kind))
    return std::string();
  // Any longer shift leaves the years a code can hold.
  n = std::clamp<long long>(n, -100000000000LL, 100000000000LL);
  if (kind == Pro_Type_Week)
    return OffsetWeekOfMonth(code, n);
  // Kinds above 10 have no arithmetic here, so the code comes back unchanged for any n.
  if (kind > Pro_Type_YWeek)
    return std::string(code);
  // BbqShiftBack counts towards the past, hence the sign. The clamp above also keeps -n from
  // overflowing for the smallest long long.
  return BbqShiftBack(code, kind, -n);
}

std::string ShiftBbq(std::string_view code, int kind, long long n) {
  TRpBbq bbq;
  return bbq.ShiftBbq(code, kind, n);
}

std::string TRpBbq::ShiftBbq(std::string_view code, int kind, long long n) const {
  return OffsetBbq(code, kind, n);
}

int WeekOfYear(rtl::TDateTime date) {
  int year, month, day;
  rtl::DecodeDate(date, year, month, day);
  // Both dates are rebuilt from year, month and day, so a time of day in `date` does not count. 1
  // February gives 31 / 7 + 1 = 5.
  int sinceNewYear = static_cast<int>(RelationDate(year, month, day) - RelationDate(year, 1, 1));
  return sinceNewYear / 7 + 1;
}

int WeeksInYear(int year) {
  // The last day of the year is day 365 or 366: week 53 either way.
  const int lastDay = (year >= 1 && rtl::IsLeapYear(year)) ? 365 : 364;
  return lastDay / 7 + 1;
}

int WeeksInMonth(int year, int month) {
  return DaysInMonth(year, month) == 28 ? 4 : 5;
}

int QuarterOfMonth(std::string_view code) {
  if (code.size() < 6)
    return 0;
  int month = RelationPart(code, 4, 2);
  return month >= 1 && month <= 12 ? (month - 1) / 3 + 1 : 0;
}

bool ExpandBbqToKind(int kind, std::string_view code, int relation, rtl::TStringList &list) {
  // The order of the tests matters: kind and relation are bounded before they index the table, and
  // its rows hold nine characters, so relation 9 must be refused first.
  if (kind < 0 || kind >= Pro_Type_YWeek || relation < 0 || relation >= brThisTenDays ||
      kBbqRelationSupport[kind][relation] != '1' || !IsBbqValidForKind(code, kind))
    return false;
  const int year = RelationPart(code, 0, 4), part = RelationPart(code, 4, 2);
  const int sub = RelationPart(code, 6, 2);
  if (kind == Pro_Type_5Days && (year < 0 || part < 1 || part > 12 || sub < 1 || sub > 6))
    return false;
  TCodes codes;
  // BbqAfter with -1 is one period back. Taking this relation first also keeps numbered codes,
  // which support no other, out of ExpandIndexed.
  if (relation == brPrevious) {
    AddRelationCode(codes, BbqAfter(code, kind, -1));
  } else if (kind == Pro_Type_year) {
    // Apart from 上期, the support table leaves a year only 本年度, which is the code itself.
    codes.emplace_back(code);
  } else if (kind == Pro_Type_Week) {
    ExpandWeeks(year, part, sub, relation, codes);
  } else if (kind == Pro_Type_Day) {
    ExpandDays(year, part, sub, relation, codes);
  } else if (!ExpandIndexed(kind, year, part, sub, relation, codes)) {
    return false;
  }
  for (const std::string &c : codes)
    list.Add(c);
  return true;
}

std::string BbqTreeCaption1(std::string_view code, int kind) {
  if (code.size() != 8)
    return std::string();
  const std::string part(code.substr(4, 2));
  // Only quarter and half-year captions depend on this; the month-based kinds use characters 5-6
  // as they stand, leading zero included.
  const bool parses = IsIntegerText(code.substr(0, 4)) && IsIntegerText(part);
  switch (kind) {
  case Pro_Type_quarter:
    return parses ? "第" + part + "季度" : std::string();
  case Pro_Type_HalfYear:
    return parses ? (part == "01" ? "上半年" : "下半年") : std::string();
  default:
    return IsMonthPartKind(kind) ? part + "月" : std::string();
  }
}

std::string BbqTreeCaption2(std::string_view code, int kind) {
  if (code.size() != 8 || !IsMonthPartKind(kind) || kind == Pro_Type_month)
    return std::string();
  return BbqSubPeriodCaption(code.substr(6, 2), kind);
}

} // namespace taskmodel
