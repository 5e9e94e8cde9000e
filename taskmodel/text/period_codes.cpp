/*
 * Checks, builds, shifts, captions and converts eight-character period codes: four characters of
 * year, two of part and two of sub-part, with dashes where a kind has no such piece. The kind is
 * not stored in the code, so callers pass it along; it also serves as index into the tables and
 * limit arrays. Pieces are read as numbers with -1 for dashes or bad digits, and much of the
 * control flow tests for that -1. Expansion and coarsening follow the kind table, while
 * ConvertBbqKind ignores it and works from the first month and day of the source period.
 */
#include "taskmodel/text/period_codes.h"

#include <algorithm>
#include <cmath>

#include "common/text/date_text.h"
#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "platform/rtl/number_text.h"

namespace taskmodel {

bool IsMonthPartKind(int kind) {
  return kind == Pro_Type_month || kind == Pro_Type_HalfMonth || kind == Pro_Type_10Days ||
         kind == Pro_Type_Week || kind == Pro_Type_Day || kind == Pro_Type_5Days;
}

namespace {

// One row per kind. The finer and coarser lists are searched as plain text by KindListHas, so no
// identifier may be contained in another one.
struct TBbqKindInfo {
  const char *identifier;
  const char *name;
  const char *finer;   // kinds a code expands into
  const char *coarser; // kinds a code converts to
};

// The row position is the kind number. The limit arrays further down rely on the same numbering:
// month, quarter and half-year are 1 to 3, half-month, ten-day and week are 4 to 6. The two lists
// are not mirror images: a week converts to a year, but a year does not expand into weeks.
const TBbqKindInfo kBbqKinds[BbqKindCount] = {
    {"Pro_Type_year", "年报", "Pro_Type_month,Pro_Type_HalfYear,Pro_Type_quarter", ""},
    {"Pro_Type_month", "月报", "Pro_Type_HalfMonth,Pro_Type_10Days,Pro_Type_Week,Pro_Type_Day",
     "Pro_Type_quarter,Pro_Type_HalfYear,Pro_Type_year"},
    {"Pro_Type_quarter", "季报", "Pro_Type_month", "Pro_Type_year,Pro_Type_HalfYear"},
    {"Pro_Type_HalfYear", "半年报", "Pro_Type_quarter,Pro_Type_month", "Pro_Type_year"},
    {"Pro_Type_HalfMonth", "半月报", "Pro_Type_Day",
     "Pro_Type_month,Pro_Type_year,Pro_Type_HalfYear"},
    {"Pro_Type_10Days", "旬报", "Pro_Type_Day,Pro_Type_5Days",
     "Pro_Type_month,Pro_Type_year,Pro_Type_HalfYear"},
    {"Pro_Type_Week", "周报", "Pro_Type_Day", "Pro_Type_month,Pro_Type_year,Pro_Type_HalfYear"},
    {"Pro_Type_Day", "日报", "",
     "Pro_Type_month,Pro_Type_10Days,Pro_Type_Week,Pro_Type_year,Pro_Type_HalfYear,Pro_Type_5Days"},
    {"Pro_Type_Anny", "任意报", "", ""},
    {"Pro_Type_5Days", "五日报", "Pro_Type_Day",
     "Pro_Type_month,Pro_Type_year,Pro_Type_HalfYear,Pro_Type_10Days"},
    {"Pro_Type_YWeek", "年周报", "Pro_Type_YWeek", "Pro_Type_YWeek"},
};

bool IsKnownKind(int kind) {
  return kind >= 0 && kind < BbqKindCount;
}

// The weeks of a week-of-year code: week n starts on day 7(n-1)+1 of the
// year, so every year has 53 (the last one holds one or two days).
constexpr int kWeeksInYear = 53;

// -1 cannot be mistaken for a real value, because IsIntegerText admits digits only: "07" gives 7,
// "--" gives -1.
int BbqIntOrMinus1(std::string_view text) {
  int value;
  if (!IsIntegerText(text) || !rtl::TryStrToInt(text, value))
    return -1;
  return value;
}

// A code too short for the slice counts as a missing piece; without the test, substr would throw
// or return fewer characters.
int BbqSliceInt(std::string_view code, std::size_t from, std::size_t count) {
  if (code.size() < from + count)
    return -1;
  return BbqIntOrMinus1(code.substr(from, count));
}

// Year, part and sub-part joined; empty when the year leaves 0-9999, which
// no code can hold.
std::string AssembleBbq(long long year, std::string_view part, std::string_view sub) {
  if (year < 0 || year > 9999)
    return std::string();
  return ZeroPadInt(year, 4) + std::string(part) + std::string(sub);
}

std::string AssembleBbq(long long year, long long part, long long sub) {
  return AssembleBbq(year, ZeroPadInt(part, 2), ZeroPadInt(sub, 2));
}

// Moves `low` into 1..modulus, carrying whole cycles into `high`.
void CarryPeriod(long long &high, long long &low, long long modulus) {
  // Division truncates toward zero, so the remainder may be zero or negative, and one correction
  // brings it into range. Three months before month 1 of 2024 is low = -2: the quotient is 0, then
  // high becomes 2023 and low 10. For low = 12 the quotient adds a year and the correction takes
  // it back, leaving month 12.
  high += low / modulus;
  low %= modulus;
  if (low <= 0) {
    high -= 1;
    low += modulus;
  }
}

// A day that the month does not have yields date 0 and no error, so the parts must have been
// checked before.
rtl::TDateTime BbqDate(int year, int month, int day) {
  rtl::TDateTime date = 0;
  TryMakeDate(year, month, day, date);
  return date;
}

void BbqDecode(rtl::TDateTime date, int &year, int &month, int &day) {
  rtl::DecodeDate(date, year, month, day);
}

// Week numbers do not fall within a month, so the number of its last day is also the count of its
// weeks. The year and month must be real ones.
int WeeksInMonthOf(int year, int month) {
  return WeekOfMonth(BbqDate(year, month, DaysInMonth(year, month)));
}

// Week n of a week-of-year code starts on day 7(n-1)+1 of its year.
int WeekOfYearOf(int year, int month, int day) {
  rtl::TDateTime date = BbqDate(year, month, day);
  rtl::TDateTime first = BbqDate(year, 1, 1);
  // The difference is a day number starting at 0: 1 January gives 0 / 7 + 1 = 1, and 31 December
  // of a leap year gives 365 / 7 + 1 = 53, which is the limit kWeeksInYear.
  return static_cast<int>(date - first) / 7 + 1;
}

// Months have four or five weeks, so there is no fixed modulus and the shift walks month by month.
// Three weeks back from 20240302 uses two steps to reach the last week of February, which is week
// 4, and the remaining one gives 20240203.
std::string ShiftWeekOfMonth(long long year, long long month, long long week, long long n) {
  if (n >= 0) { // back
    while (n > 0) {
      // A shift equal to the week number already leaves the month: from week 2, two steps back end
      // on the previous month's last week, not on a week 0.
      if (n >= week) {
        n -= week;
        --month;
        if (month < 1) {
          month = 12;
          --year;
        }
        // Dates start with year 1. Leaving here, like the test for year 9999 in the forward
        // branch, also ends the loop early when n is huge.
        if (year < 1)
          return std::string();
        week = WeeksInMonthOf(static_cast<int>(year), static_cast<int>(month));
      } else {
        week -= n;
        n = 0;
      }
    }
  } else { // forward
    n = -n;
    while (n > 0) {
      // A week at or past the month's last one moves on to week 1 of the
      // next month; the codes never name a week the month does not have.
      long long last = WeeksInMonthOf(static_cast<int>(year), static_cast<int>(month));
      long long left = std::max<long long>(last - week, 0);
      if (n > left) {
        // The extra 1 is the step onto week 1 of the next month. One week forward from 20240204,
        // the last week of that month, has left = 0 and gives 20240301.
        n -= left + 1;
        ++month;
        if (month > 12) {
          month = 1;
          ++year;
        }
        if (year > 9999)
          return std::string();
        week = 1;
      } else {
        week += n;
        n = 0;
      }
    }
  }
  return AssembleBbq(year, month, week);
}

// Numbered periods exist in two stored forms: the number with 8 digits
// ("00000005") and six "-" before two digits ("------05"). A shift keeps
// the form of its input so that the result finds records stored the same
// way.
std::string ShiftNumberedBbq(std::string_view code, long long n) {
  // Dashes become zeros so that both forms read as one number. Going back 2 from "------05"
  // computes 5 - 2 = 3 and returns "------03", while "00000005" returns "00000003".
  std::string digits(code);
  std::replace(digits.begin(), digits.end(), '-', '0');
  int value = BbqIntOrMinus1(digits);
  if (value < 0)
    return std::string();
  // A shift past the first period stops at number 1 and does not return an empty text, unlike the
  // dated kinds when they leave their years. The upper bound is the largest number that eight
  // digits hold.
  long long number = std::clamp<long long>(value - n, 1, 99999999);
  std::string text = ZeroPadInt(number, 8);
  if (code[0] == '-') {
    // Two digits are the minimum, but a larger number takes the room it needs: one period after
    // "------99" is "-----100".
    std::size_t digits = std::max<std::size_t>(2, std::to_string(number).size());
    text = std::string(8 - digits, '-') + text.substr(8 - digits);
  }
  return text;
}

const char *const kWeekCaptions[] = {"第一周", "第二周", "第三周", "第四周", "第五周"};

std::string BbqSubCaption(std::string_view sub, int kind) {
  int value = BbqIntOrMinus1(sub);
  // Captions compare against the known pieces and let everything else fall to the last one, so an
  // unexpected piece gets the final caption of its kind. Callers that need a valid piece check it
  // themselves.
  switch (kind) {
  case Pro_Type_HalfMonth:
    return sub == "01" ? "上半月" : "下半月";
  case Pro_Type_10Days:
    return sub == "01" ? "上旬" : sub == "02" ? "中旬" : "下旬";
  case Pro_Type_Week:
    for (int week = 1; week <= 4; ++week)
      if (sub == ZeroPadInt(week, 2))
        return kWeekCaptions[week - 1];
    return kWeekCaptions[4];
  case Pro_Type_Day:
    return std::string(sub) + "日";
  case Pro_Type_5Days:
    if (value > 5)
      return "26日-月末";
    // Span 3 runs from day 5 * 3 - 4 = 11 to day 15. The span after the fifth ends with the month,
    // whose length is unknown here, hence the fixed wording above.
    return rtl::IntToStr(5 * value - 4) + "日-" + rtl::IntToStr(5 * value) + "日";
  case Pro_Type_Anny:
    return "第" + rtl::IntToStr(value) + "期";
  default:
    return std::string();
  }
}

std::string BbqYearPiece(std::string_view value, int kind) {
  if (!IsIntegerText(value) || kind == Pro_Type_Anny || kind == Pro_Type_YWeek ||
      !IsKnownKind(kind))
    return std::string(value);
  return std::string(value) + "年";
}

std::string BbqPartPiece(std::string_view value, int kind) {
  if (!IsIntegerText(value))
    return std::string(value);
  if (IsMonthPartKind(kind))
    return std::string(value) + "月";
  switch (kind) {
  case Pro_Type_quarter:
    return "第" + std::string(value) + "季度";
  case Pro_Type_HalfYear:
    return value == "01" ? "上半年" : "下半年";
  default:
    return std::string(value);
  }
}

std::string BbqSubPiece(std::string_view value, int kind) {
  if (!IsIntegerText(value))
    return std::string(value);
  // An empty caption means that the kind has no sub-part wording, and the digits are then shown as
  // they are.
  std::string caption = BbqSubCaption(value, kind);
  return caption.empty() ? std::string(value) : caption;
}

bool KindListHas(const char *list, int target) {
  if (!IsKnownKind(target))
    return false;
  return std::string_view(list).find(kBbqKinds[target].identifier) != std::string_view::npos;
}

void AppendCodes(rtl::TStringList &list, std::string_view prefix, int from, int to,
                 std::string_view suffix) {
  for (int i = from; i <= to; ++i)
    list.Add(std::string(prefix) + ZeroPadInt(i, 2) + std::string(suffix));
}

// IsValidBbq takes any five-day code; expanding and converting need one
// that names a span of a month.
bool NamesBbqPeriod(std::string_view code, int kind) {
  if (!IsValidBbq(code, kind))
    return false;
  if (kind != Pro_Type_5Days)
    return true;
  int y = BbqSliceInt(code, 0, 4), p = BbqSliceInt(code, 4, 2), s = BbqSliceInt(code, 6, 2);
  return y >= 0 && p >= 1 && p <= 12 && s >= 1 && s <= 6;
}

// Division rounded up for values from 1: with three months to a quarter, month 3 gives 5 / 3 = 1
// and month 4 gives 6 / 3 = 2.
int CeilDiv(int value, int by) {
  return (value + by - 1) / by;
}

} // namespace

std::string BbqKindIdentifier(int kind) {
  return IsKnownKind(kind) ? kBbqKinds[kind].identifier : std::string();
}

std::string BbqKindName(int kind) {
  return IsKnownKind(kind) ? kBbqKinds[kind].name : std::string();
}

bool IsIntegerText(std::string_view text) {
  // Code parts are decimal digits: signs, blanks and hex forms ("-1", "x1",
  // "$1F") that the number reader would take are not parts of a code, and a
  // negative part would push the period arithmetic past the integer range.
  int value;
  // The conversion is still needed after the digit test, because a long run of digits can exceed
  // the integer range.
  return common::IsDigitsOnly(text) && rtl::TryStrToInt(text, value);
}

bool IsValidBbq(std::string_view code, int kind) {
  if (code.size() != 8 || !(code[0] == '-' || (code[0] >= '0' && code[0] <= '9')))
    return false;
  std::string_view y = code.substr(0, 4), p = code.substr(4, 2), s = code.substr(6, 2);
  auto inRange = [](std::string_view t, int low, int high) {
    int v = BbqIntOrMinus1(t);
    return IsIntegerText(t) && v >= low && v <= high;
  };
  switch (kind) {
  case Pro_Type_year:
    return IsIntegerText(y) && code.substr(4) == "----";
  case Pro_Type_month:
  case Pro_Type_quarter:
  case Pro_Type_HalfYear: {
    // Indexed by kind - 1, so the order must stay month, quarter, half-year.
    static const int high[] = {12, 4, 2};
    return IsIntegerText(y) && s == "--" && inRange(p, 1, high[kind - 1]);
  }
  case Pro_Type_HalfMonth:
  case Pro_Type_10Days:
  case Pro_Type_Week: {
    // Indexed by kind - 4. The week limit is 5 for every month, so 20240205 passes although
    // February 2024 has four weeks; code that walks weeks must cope with that.
    static const int high[] = {2, 3, 5};
    return IsIntegerText(y) && inRange(p, 1, 12) && inRange(s, 1, high[kind - 4]);
  }
  case Pro_Type_Day: {
    rtl::TDateTime date;
    return IsIntegerText(y) && IsIntegerText(p) && IsIntegerText(s) &&
           TryMakeDate(BbqIntOrMinus1(y), BbqIntOrMinus1(p), BbqIntOrMinus1(s), date);
  }
  case Pro_Type_Anny:
  case Pro_Type_5Days:
  case Pro_Type_YWeek:
    // For these kinds only the length and the first character have been tested, so the pieces may
    // still be dashes or out of range. Users of the numbers need their own checks, as
    // NamesBbqPeriod and the tests for negative pieces in BbqShiftBack do.
    return true;
  default:
    return false;
  }
}

bool MakeBbq(int kind, int year, int part, int sub, std::string &code) {
  // Cleared first, so that a false result leaves an empty code. Arguments that the kind does not
  // use are ignored: a numbered period reads only sub, a month only year and part.
  code.clear();
  if (kind == Pro_Type_Anny) {
    if (sub < 1 || sub > 99)
      return false;
    code = "------" + ZeroPadInt(sub, 2);
    return true;
  }
  // A year the four characters cannot hold makes no code.
  if (year < 0 || year > 9999)
    return false;
  std::string y = ZeroPadInt(year, 4);
  switch (kind) {
  case Pro_Type_year:
    code = y + "----";
    return true;
  case Pro_Type_month:
  case Pro_Type_quarter:
  case Pro_Type_HalfYear: {
    static const int high[] = {12, 4, 2};
    if (part < 1 || part > high[kind - 1])
      return false;
    code = y + ZeroPadInt(part, 2) + "--";
    return true;
  }
  case Pro_Type_HalfMonth:
  case Pro_Type_10Days:
  case Pro_Type_Week:
  case Pro_Type_5Days: {
    int high = kind == Pro_Type_HalfMonth ? 2
               : kind == Pro_Type_10Days  ? 3
               : kind == Pro_Type_Week    ? 5
                                          : 6;
    // The week is checked against 5, not against the weeks the month really has.
    if (part < 1 || part > 12 || sub < 1 || sub > high)
      return false;
    code = y + ZeroPadInt(part, 2) + ZeroPadInt(sub, 2);
    return true;
  }
  case Pro_Type_Day: {
    rtl::TDateTime date;
    if (!TryMakeDate(year, part, sub, date))
      return false;
    code = y + ZeroPadInt(part, 2) + ZeroPadInt(sub, 2);
    return true;
  }
  case Pro_Type_YWeek:
    if (part < 1 || part > kWeeksInYear)
      return false;
    code = y + ZeroPadInt(part, 2) + "--";
    return true;
  default:
    return false;
  }
}

bool SplitBbq(std::string_view code, int kind, int &year, int &part, int &sub) {
  // The pieces are filled in before the check and are set even when the result is false. Unused
  // ones are -1: "202403--" gives 2024, 3 and -1.
  year = BbqSliceInt(code, 0, 4);
  part = BbqSliceInt(code, 4, 2);
  sub = BbqSliceInt(code, 6, 2);
  return IsValidBbq(code, kind);
}

void SplitBbqParts(std::string_view code, std::string &year, std::string &part, std::string &sub) {
  auto slice = [code](std::size_t from, std::size_t count) {
    // Tolerates short codes: a piece that starts past the end is empty, where substr could throw,
    // and one cut off by the end comes back shorter. Dashes are kept as text.
    return from < code.size() ? std::string(code.substr(from, count)) : std::string();
  };
  year = slice(0, 4);
  part = slice(4, 2);
  sub = slice(6, 2);
}

std::string DefaultBbq(int kind) {
  return DefaultBbq(kind, rtl::Now());
}

std::string DefaultBbq(int kind, rtl::TDateTime now) {
  std::string y, p, s;
  DefaultBbqParts(kind, now, y, p, s);
  return y + p + s;
}

void DefaultBbqParts(int kind, std::string &year, std::string &part, std::string &sub) {
  DefaultBbqParts(kind, rtl::Now(), year, part, sub);
}

void DefaultBbqParts(int kind, rtl::TDateTime now, std::string &year, std::string &part,
                     std::string &sub) {
  int y, m, d;
  // The whole day is used for the calendar steps; the time of day in now still counts for the
  // daily kind below.
  rtl::TDateTime today = std::floor(now);
  BbqDecode(today, y, m, d);
  int py = m == 1 ? y - 1 : y; // the previous month
  int pm = m == 1 ? 12 : m - 1;
  int ry = y, rp = -1, rs = -1; // -1: "--"
  switch (kind) {
  case Pro_Type_year:
    // The current year is proposed from September on, the previous one before that.
    ry = m < 9 ? y - 1 : y;
    break;
  case Pro_Type_month:
    // From the 21st the current month is proposed, before that the previous one: 15 January 2024
    // gives 202312--.
    if (d > 20)
      rp = m;
    else
      ry = py, rp = pm;
    break;
  case Pro_Type_quarter:
    // The last month of a quarter names that quarter, other months the one before. May gives (5 +
    // 2) / 3 - 1 = 1; January and February have no earlier quarter in their year and go to quarter
    // 4 of the last.
    if (m % 3 == 0)
      rp = m / 3;
    else if (m <= 2)
      ry = y - 1, rp = 4;
    else
      rp = (m + 2) / 3 - 1;
    break;
  case Pro_Type_HalfYear:
    // June and December name the half-year they close; the other months name the half that ended
    // before them.
    if (m == 6)
      rp = 1;
    else if (m == 12)
      rp = 2;
    else if (m >= 7)
      rp = 1;
    else
      ry = y - 1, rp = 2;
    break;
  case Pro_Type_HalfMonth:
    // Proposes the half that has just ended, which in the first fifteen days is the second half of
    // the previous month.
    if (d >= 16)
      rp = m, rs = 1;
    else
      ry = py, rp = pm, rs = 2;
    break;
  case Pro_Type_10Days:
    if (d > 20)
      rp = m, rs = 2;
    else if (d > 10)
      rp = m, rs = 1;
    else
      ry = py, rp = pm, rs = 3;
    break;
  case Pro_Type_Week: {
    // Day of week counts from Sunday as 1, so this is the Sunday on or before today. Year and
    // month are taken from that Sunday as well, since it may lie in the previous month: Friday 1
    // March 2024 leads to Sunday 25 February and the code 20240204.
    rtl::TDateTime sunday = today - rtl::DayOfWeek(today) + 1;
    int sd;
    BbqDecode(sunday, ry, rp, sd);
    rs = WeekOfMonth(sunday);
    break;
  }
  case Pro_Type_Day: {
    // Dates count in days, so 18.0 / 24 is 18:00. Before that hour yesterday is proposed, from
    // then on today.
    rtl::TDateTime day = now - today < 18.0 / 24 ? today - 1 : today;
    BbqDecode(day, ry, rp, rs);
    break;
  }
  case Pro_Type_Anny:
    year = "0000";
    part = "00";
    sub = "01";
    return;
  case Pro_Type_5Days: {
    int rd;
    // Stepping back five days lands in the span before: the 13th leads to the 8th, which is span
    // 2. On the 31st it leads to the 26th, still in the last span. In the first five days the
    // previous month's last day is used instead.
    if (d >= 6)
      BbqDecode(today - 5, ry, rp, rd);
    else
      ry = py, rp = pm, rd = DaysInMonth(py, pm);
    // The last span takes in a 31st day, which would otherwise give (31 + 4) / 5 = 7.
    rs = std::min(CeilDiv(rd, 5), 6);
    break;
  }
  default:
    // Kinds without a case of their own, the week of the year among them, get a code of eight
    // dashes.
    year = "----";
    part = "--";
    sub = "--";
    return;
  }
  year = rtl::IntToStr(ry);
  part = rp < 0 ? "--" : ZeroPadInt(rp, 2);
  sub = rs < 0 ? "--" : ZeroPadInt(rs, 2);
}

// A positive n goes to earlier periods and a negative one to later periods. An invalid code, or a
// dated result outside the years a code can hold, gives an empty text.
std::string BbqShiftBack(std::string_view code, int kind, long long n) {
  if (!IsValidBbq(code, kind))
    return std::string();
  // Any shift this long leaves the years a code can hold; bounding it keeps
  // the arithmetic below from overflowing.
  n = std::clamp<long long>(n, -100000000000LL, 100000000000LL);
  long long y = BbqSliceInt(code, 0, 4);
  long long p = BbqSliceInt(code, 4, 2);
  long long s = BbqSliceInt(code, 6, 2);
  switch (kind) {
  case Pro_Type_year:
    if (y < 0)
      return std::string();
    return AssembleBbq(y - n, "--", "--");
  case Pro_Type_month:
  case Pro_Type_quarter:
  case Pro_Type_HalfYear: {
    static const int modulus[] = {12, 4, 2};
    if (y < 0 || p < 0)
      return std::string();
    // Two months into 2024 minus 3 is -1, which CarryPeriod turns into month 11 of 2023.
    p -= n;
    CarryPeriod(y, p, modulus[kind - 1]);
    return AssembleBbq(y, ZeroPadInt(p, 2), "--");
  }
  case Pro_Type_HalfMonth:
  case Pro_Type_10Days:
  case Pro_Type_5Days: {
    int modulus = kind == Pro_Type_HalfMonth ? 2 : kind == Pro_Type_10Days ? 3 : 6;
    if (y < 0 || p < 0 || s < 0)
      return std::string();
    // The sub-part must be carried before the month, because its carry can push the month out of
    // range. One half-month back from 20240101 makes s = 0, then month 0 with half 2, then
    // 20231202.
    s -= n;
    CarryPeriod(p, s, modulus);
    CarryPeriod(y, p, 12);
    return AssembleBbq(y, p, s);
  }
  case Pro_Type_Week:
    // Counting weeks needs real dates, so year 0 is refused here although the month arithmetic
    // above accepts it.
    if (y < 1 || p < 0 || s < 0)
      return std::string();
    return ShiftWeekOfMonth(y, p, s, n);
  case Pro_Type_Day: {
    rtl::TDateTime date = BbqDate(static_cast<int>(y), static_cast<int>(p), static_cast<int>(s));
    rtl::TDateTime first = BbqDate(1, 1, 1), last = BbqDate(9999, 12, 31);
    rtl::TDateTime shifted = date - static_cast<double>(n);
    // Checked before decoding, so that BbqDecode sees only dates whose year fits into four
    // characters.
    if (shifted < first || shifted > last)
      return std::string();
    int ry, rm, rd;
    BbqDecode(shifted, ry, rm, rd);
    return AssembleBbq(ry, rm, rd);
  }
  case Pro_Type_Anny:
    return ShiftNumberedBbq(code, n);
  case Pro_Type_YWeek:
    // Weeks of the year step like months, 53 to a year.
    if (y < 0 || p < 0)
      return std::string();
    p -= n;
    CarryPeriod(y, p, kWeeksInYear);
    return AssembleBbq(y, ZeroPadInt(p, 2), "--");
  default:
    return std::string(code);
  }
}

std::string BbqCaption(std::string_view code, int kind) {
  if (code.size() != 8)
    return std::string();
  std::string_view y = code.substr(0, 4), p = code.substr(4, 2), s = code.substr(6, 2);
  if (kind == Pro_Type_Anny) {
    std::string digits(code);
    // Both stored forms of a numbered period get the same caption: "------05" and "00000005" both
    // show number 5 without leading zeros.
    std::replace(digits.begin(), digits.end(), '-', '0');
    if (!IsIntegerText(digits))
      return std::string();
    return "第" + rtl::IntToStr(BbqIntOrMinus1(digits)) + "期";
  }
  if (kind == Pro_Type_YWeek || !IsKnownKind(kind))
    return std::string();
  std::string out;
  if (IsIntegerText(y))
    out += std::string(y) + "年";
  // Pieces that are not digits end the caption early, so a month code with dashes for its month
  // shows the year alone.
  if (kind == Pro_Type_year || !IsIntegerText(p))
    return out;
  if (kind == Pro_Type_quarter)
    return out + "第" + std::string(p) + "季度";
  if (kind == Pro_Type_HalfYear)
    return out + (p == "01" ? "上半年" : "下半年");
  out += std::string(p) + "月";
  if (kind != Pro_Type_month && IsIntegerText(s))
    out += BbqSubCaption(s, kind);
  return out;
}

std::string BbqSubPeriodCaption(std::string_view sub, int kind) {
  return kind == Pro_Type_Anny ? std::string() : BbqSubCaption(sub, kind);
}

std::string BbqPartCaption(std::string_view value, int kind, int component) {
  // For component 0 the value is a whole code; for the others it is a single piece. Any component
  // outside 0 to 3 joins the year, part and sub-part readings of that same value.
  if (component == 0)
    return BbqCaption(value, kind);
  std::string year = BbqYearPiece(value, kind);
  std::string part = BbqPartPiece(value, kind);
  std::string sub = BbqSubPiece(value, kind);
  switch (component) {
  case 1:
    return year;
  case 2:
    return part;
  case 3:
    return sub;
  default:
    return year + part + sub;
  }
}

std::string BbqPartTitle(int kind, int component) {
  // Rows follow the kind numbers, as in kBbqKinds, and columns are components 1 to 3. Any other
  // component gets the row's titles joined.
  static const char *const kTitles[BbqKindCount][3] = {
      {"年份", "", ""},
      {"年份", "月份", ""},
      {"年", "季度", ""},
      {"年份", "上/下半年", ""},
      {"年份", "月份", "上/下半月"},
      {"年份", "月份", "旬"},
      {"年份", "月份", "周"},
      {"年份", "月份", "日"},
      {"", "", "期"},
      {"年份", "月份", "5日"},
      {"", "", ""},
  };
  if (!IsKnownKind(kind))
    return std::string();
  const char *const *titles = kTitles[kind];
  if (component >= 1 && component <= 3)
    return titles[component - 1];
  return std::string(titles[0]) + titles[1] + titles[2];
}

bool IsFinerKind(int kind, int target) {
  return IsKnownKind(kind) && KindListHas(kBbqKinds[kind].finer, target);
}

// False means that the target is not a finer kind. True with nothing added means that the pair is
// allowed but the code holds no such periods. Codes are appended, and what the list already
// contains stays.
bool ExpandBbqToFinerKind(int kind, int target, std::string_view code, rtl::TStringList &list) {
  if (!IsFinerKind(kind, target))
    return false;
  // A code that names no period of its kind holds nothing.
  int y, p, s;
  // The week of the year is listed as its own finer kind, so it reaches this point, but it adds no
  // codes.
  if (!NamesBbqPeriod(code, kind) || kind == Pro_Type_YWeek)
    return true;
  SplitBbq(code, kind, y, p, s);
  if (y < 0)
    return true;
  std::string year = ZeroPadInt(y, 4);
  if (kind == Pro_Type_year) {
    int count = target == Pro_Type_month ? 12 : target == Pro_Type_quarter ? 4 : 2;
    AppendCodes(list, year, 1, count, "--");
    return true;
  }
  std::string month = year + ZeroPadInt(p, 2);
  // Zero for year 0000, which leaves the ranges of days and weeks below empty. For quarters and
  // half-years p is not a month, and the result is not used.
  int days = DaysInMonth(y, p);
  switch (kind) {
  case Pro_Type_month:
    if (target == Pro_Type_HalfMonth)
      AppendCodes(list, month, 1, 2, "");
    else if (target == Pro_Type_10Days)
      AppendCodes(list, month, 1, 3, "");
    else if (target == Pro_Type_Week)
      AppendCodes(list, month, 1, days > 0 ? WeeksInMonthOf(y, p) : 0, "");
    else
      AppendCodes(list, month, 1, days, "");
    break;
  case Pro_Type_quarter:
    // Quarter 2 covers months 3 * 2 - 2 = 4 to 6.
    AppendCodes(list, year, 3 * p - 2, 3 * p, "--");
    break;
  case Pro_Type_HalfYear:
    // Half 2 covers months 6 * 2 - 5 = 7 to 12, or quarters 3 and 4.
    if (target == Pro_Type_month)
      AppendCodes(list, year, 6 * p - 5, 6 * p, "--");
    else if (p == 1)
      AppendCodes(list, year, 1, 2, "--");
    else
      AppendCodes(list, year, 3, 4, "--");
    break;
  case Pro_Type_HalfMonth:
    if (s == 1)
      AppendCodes(list, month, 1, std::min(15, days), "");
    else
      AppendCodes(list, month, 16, days, "");
    break;
  case Pro_Type_10Days:
    if (target == Pro_Type_Day) {
      if (s == 1)
        AppendCodes(list, month, 1, std::min(10, days), "");
      else if (s == 2)
        AppendCodes(list, month, 11, std::min(20, days), "");
      else
        AppendCodes(list, month, 21, days, "");
    } else {
      // Each ten-day part holds two five-day spans: part 2 gives spans 3 and 4.
      int first = s == 1 ? 1 : s == 2 ? 3 : 5;
      AppendCodes(list, month, first, first + 1, "");
    }
    break;
  case Pro_Type_Week:
    // The days that WeekOfMonth numbers with this week, so that the days
    // convert back to the same week.
    for (int day = 1; day <= days; ++day)
      if (WeekOfMonth(BbqDate(y, p, day)) == s)
        list.Add(month + ZeroPadInt(day, 2));
    break;
  case Pro_Type_5Days:
    // Span 6 takes the 26th to the end of the month, three to six days. Span 4 takes days 5 * 4 -
    // 4 = 16 to 20.
    if (s >= 6)
      AppendCodes(list, month, 26, days, "");
    else
      AppendCodes(list, month, 5 * s - 4, std::min(5 * s, days), "");
    break;
  default:
    break;
  }
  return true;
}

std::string BbqToCoarserKind(int kind, int target, std::string_view code) {
  // The table decides which conversions are allowed, so the branches below need not handle other
  // source kinds. NamesBbqPeriod also makes sure that the pieces are two digits, on which the text
  // comparisons below depend.
  if (!IsKnownKind(kind) || !KindListHas(kBbqKinds[kind].coarser, target) ||
      !NamesBbqPeriod(code, kind))
    return std::string();
  std::string y(code.substr(0, 4)), p(code.substr(4, 2)), s(code.substr(6, 2));
  switch (target) {
  case Pro_Type_year:
    return y + "----";
  case Pro_Type_HalfYear:
    // The part is a quarter here and a month in the other kinds, so the border between the halves
    // is 02 in one case and 06 in the other.
    if (kind == Pro_Type_quarter)
      return y + (p > "02" ? "02--" : "01--");
    return y + (p > "06" ? "02--" : "01--");
  case Pro_Type_month:
    return y + p + "--";
  case Pro_Type_quarter: {
    int month = BbqIntOrMinus1(p);
    if (month < 1)
      return std::string();
    return y + ZeroPadInt(CeilDiv(month, 3), 2) + "--";
  }
  case Pro_Type_10Days:
    if (kind == Pro_Type_Day)
      return y + p + (s <= "10" ? "01" : s <= "20" ? "02" : "03");
    // Two spans make one ten-day part: span 3 gives 02 and span 6 gives 03.
    if (kind == Pro_Type_5Days)
      return y + p + (s <= "02" ? "01" : s <= "04" ? "02" : "03");
    return std::string();
  case Pro_Type_Week: {
    rtl::TDateTime date;
    if (!TryMakeDate(BbqIntOrMinus1(y), BbqIntOrMinus1(p), BbqIntOrMinus1(s), date))
      return std::string();
    return y + p + ZeroPadInt(WeekOfMonth(date), 2);
  }
  case Pro_Type_5Days: {
    const char *span = s <= "05"   ? "01"
                       : s <= "10" ? "02"
                       : s <= "15" ? "03"
                       : s <= "20" ? "04"
                       : s <= "25" ? "05"
                                   : "06";
    return y + p + span;
  }
  default:
    return std::string();
  }
}

// Whenever no conversion is possible the code comes back unchanged, so the result alone does not
// tell success from failure. The source is first reduced to its first month and day, and the
// target is derived from those: quarter "202402--" starts in month 3 * 2 - 2 = 4 and becomes
// "202404--" as a month or 20240401 as a day.
std::string ConvertBbqKind(int fromKind, int toKind, std::string_view code) {
  if (fromKind == toKind)
    return std::string(code);
  int y, p, s;
  if (!SplitBbq(code, fromKind, y, p, s))
    return std::string(code);
  // Dashes count as 1, so a year code stands for 1 January when a finer kind is wanted.
  if (p == -1)
    p = 1;
  if (s == -1)
    s = 1;
  // The first month and the first day of the source period: the sub-part of
  // a half-month, ten-day, five-day or week is not a day of the month.
  int firstMonth = p, firstDay = 1;
  switch (fromKind) {
  case Pro_Type_quarter:
    firstMonth = 3 * p - 2;
    break;
  case Pro_Type_HalfYear:
    firstMonth = p <= 1 ? 1 : 7;
    break;
  case Pro_Type_HalfMonth:
    // Half 2 starts on the 16th; in the cases below, ten-day part 3 starts on day 21 and five-day
    // span 4 on day 16.
    firstDay = s == 2 ? 16 : 1;
    break;
  case Pro_Type_10Days:
    firstDay = 10 * (s - 1) + 1;
    break;
  case Pro_Type_5Days:
    firstDay = 5 * (s - 1) + 1;
    break;
  case Pro_Type_Week:
    // Looks for the first day that WeekOfMonth numbers with this week: 20240302 starts on the
    // 10th. If the month has no such week, firstDay stays 1.
    for (int day = 1, days = DaysInMonth(y, p); day <= days; ++day)
      if (WeekOfMonth(BbqDate(y, p, day)) == s) {
        firstDay = day;
        break;
      }
    break;
  case Pro_Type_Day:
    firstDay = s;
    break;
  case Pro_Type_YWeek:
    // IsValidBbq does not test the pieces of this kind, so they are checked before a date is made
    // from them. Week 10 of 2024 is 1 January plus 63 days, which is 4 March. Week 53 starts 364
    // days in, still inside the year, so dy needs no use.
    if (y >= 1 && y <= 9999 && p >= 1 && p <= kWeeksInYear) {
      rtl::TDateTime date = BbqDate(y, 1, 1) + 7 * (p - 1);
      int dy;
      BbqDecode(date, dy, firstMonth, firstDay);
    }
    break;
  default:
    break;
  }
  int part = firstMonth, sub = 1;
  switch (toKind) {
  case Pro_Type_year:
    // MakeBbq ignores both numbers for a year.
    part = sub = 0;
    break;
  case Pro_Type_month:
    break;
  case Pro_Type_Day:
    sub = firstDay;
    break;
  case Pro_Type_quarter:
    part = CeilDiv(firstMonth, 3);
    break;
  case Pro_Type_HalfYear:
    part = firstMonth <= 6 ? 1 : 2;
    break;
  case Pro_Type_HalfMonth:
    // The middle part, days 11 to 20, touches both halves and is assigned to the first.
    if (fromKind == Pro_Type_10Days)
      sub = s == 3 ? 2 : 1;
    else
      sub = firstDay < 16 ? 1 : 2;
    break;
  case Pro_Type_10Days:
    // The second half starts on the 16th, which by its first day would give the middle part; it is
    // assigned to the last part instead.
    if (fromKind == Pro_Type_HalfMonth)
      sub = s == 2 ? 3 : 1;
    else
      sub = std::min(CeilDiv(firstDay, 10), 3);
    break;
  case Pro_Type_Week: {
    rtl::TDateTime date;
    if (!TryMakeDate(y, firstMonth, firstDay, date))
      return std::string(code);
    sub = WeekOfMonth(date);
    break;
  }
  case Pro_Type_5Days:
    // A year goes to December here, while other finer targets take January. firstDay is still 1,
    // so "2024----" gives 20241201.
    if (fromKind == Pro_Type_year)
      part = 12;
    sub = std::min(CeilDiv(firstDay, 5), 6);
    break;
  case Pro_Type_Anny:
    // The number of the period is the source's own sub-part: day 20240305 becomes "------05", and
    // a month, whose sub-part counts as 1, becomes "------01".
    part = p;
    sub = s;
    break;
  case Pro_Type_YWeek: {
    rtl::TDateTime date;
    if (!TryMakeDate(y, firstMonth, firstDay, date))
      return std::string(code);
    part = WeekOfYearOf(y, firstMonth, firstDay);
    break;
  }
  default:
    return std::string(code);
  }
  std::string result;
  // This is also the last range check for source codes whose pieces IsValidBbq lets through
  // untested.
  if (!MakeBbq(toKind, y, part, sub, result))
    return std::string(code);
  return result;
}

int DaysInMonth(int year, int month) {
  // Zero stands for a month that does not exist. TryMakeDate then rejects every day, and loops
  // over the days do not run.
  if (year < 1 || year > 9999 || month < 1 || month > 12)
    return 0;
  return rtl::DaysInAMonth(year, month);
}

bool TryMakeDate(int year, int month, int day, rtl::TDateTime &date) {
  if (day < 1 || day > DaysInMonth(year, month))
    return false;
  return rtl::TryEncodeDate(year, month, day, date);
}

int WeekOfMonth(rtl::TDateTime date) {
  date = std::floor(date);
  int year, month, day;
  BbqDecode(date, year, month, day);
  // The Monday that represents the date's week (a Sunday belongs to the
  // following Monday); the week number is how many whole weeks back from it
  // stay inside the month, plus one.
  rtl::TDateTime monday = date - rtl::DayOfWeek(date) + 2;
  rtl::TDateTime first = BbqDate(year, month, 1);
  // Days before the month's first counted Monday give 0 and are lifted to week 1. In March 2024,
  // which begins on a Friday, days 1 to 9 are week 1, the 10th opens week 2, and the 31st, a
  // Sunday, is week 5 by itself.
  return std::max(1, static_cast<int>(std::floor((monday - first) / 7)) + 1);
}

int WeeksInMonth(std::string_view code) {
  int year = BbqSliceInt(code, 0, 4), month = BbqSliceInt(code, 4, 2);
  // A short code or one with dashes gives -1 for a piece, which has no days, so the result is 0.
  if (DaysInMonth(year, month) == 0)
    return 0;
  return WeeksInMonthOf(year, month);
}

bool IsValidYmd(int year, int month, int day) {
  return year >= 1 && day >= 1 && day <= rtl::DaysInAMonth(year, month);
}

bool IsValidDateBbq(std::string_view code) {
  if (code.size() != 8)
    return false;
  std::string_view y = code.substr(0, 4), p = code.substr(4, 2), s = code.substr(6, 2);
  if (!IsIntegerText(y) || !IsIntegerText(p) || !IsIntegerText(s))
    return false;
  return IsValidYmd(BbqIntOrMinus1(y), BbqIntOrMinus1(p), BbqIntOrMinus1(s));
}

std::string FormatBbqDate(std::string_view code, std::string_view pattern) {
  // The pieces go in as text without a date check, so a month code puts "--" where the pattern has
  // DD.
  std::string y, m, d;
  SplitBbqParts(code, y, m, d);
  // Patterns hold Chinese text: a letter that is the second byte of a
  // character is not part of a placeholder.
  std::string out = common::ReplaceAllText(pattern, "YYYY", y);
  out = common::ReplaceAllText(out, "MM", m);
  return common::ReplaceAllText(out, "DD", d);
}

std::string MakeDateText(int year, int month, int day, std::string_view separator) {
  return common::EncodeDateText(year, month, day, separator);
}

std::string ZeroPadText(std::string_view text, int n) {
  auto width = static_cast<std::size_t>(std::max(n, 0));
  // Longer text is cut to its first n characters, not kept whole: 123 at width 2 becomes "12".
  // Numbers must therefore be brought into range before they are padded into a code. A negative n
  // counts as 0 and gives an empty text.
  if (text.size() >= width)
    return std::string(text.substr(0, width));
  return std::string(width - text.size(), '0') + std::string(text);
}

std::string ZeroPadInt(long long number, int n) {
  return ZeroPadText(std::to_string(number), n);
}

} // namespace taskmodel
