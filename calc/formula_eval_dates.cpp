// Date functions of the string-stack evaluator. A date is a text: "#" +
// yyyy-mm-dd + "#" (DATE, STRTODATE) or "#" + yyyymmdd + "#" (TODAY and
// date cells); the functions that read one put "-" into the eight-digit
// form so that year, month and day stand at characters 1-4, 6-7 and 9-10.
#include <cmath>

#include "calc/eval/formula_eval_internal.h"
#include "calc/trees/formula_value.h"
#include "common/text/date_text.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace calc {

namespace {

using fe::ArgAt;
using fe::Quoted;

std::string AbortDate() {
  return std::string(kAbortValue);
}

// The date text without its "#" pair and with "-" between its parts.
std::string PrepareDateText(std::string text) {
  if (!text.empty() && text.front() == '#')
    text.erase(0, 1);
  if (!text.empty() && text.back() == '#')
    text.pop_back();
  // "20240315" becomes "2024-0315" and then "2024-03-15"; position 7 already counts the first
  // dash. The minimum keeps short texts from making insert throw.
  if (!text.empty() && text.find('-') == std::string::npos) {
    text.insert(std::min<std::size_t>(4, text.size()), 1, '-');
    text.insert(std::min<std::size_t>(7, text.size()), 1, '-');
  }
  return text;
}

// An empty result means there is no date; several callers turn it into NULL before they read any
// part.
std::string DateArg(TFormulaEvaluator &e, std::string_view args, int n) {
  return PrepareDateText(e.ArgAsText(ArgAt(args, n)));
}

// The size test comes first because substr throws for a start beyond the end. Positions are fixed,
// so the parts must be padded: in "2024-3-5" the month would be read as "3-" and fail.
bool DatePart(const std::string &date, std::size_t at, std::size_t len, int &value) {
  return at < date.size() && rtl::TryStrToInt(date.substr(at, len), value);
}

// Stops at the first part that fails and leaves the later ones unset, so the values may be read
// only after true.
bool DateParts(const std::string &date, int &y, int &m, int &d) {
  return DatePart(date, 0, 4, y) && DatePart(date, 5, 2, m) && DatePart(date, 8, 2, d);
}

bool DateSerial(const std::string &date, double &serial) {
  int y, m, d;
  return DateParts(date, y, m, d) && EncodeDaySerial(y, m, d, serial);
}

// Pads 5 to "05"; negative numbers and those from 10 on are written as they are, without cutting.
std::string TwoDigits(std::int64_t v) {
  std::string t = fe::IntText(v);
  return v >= 0 && v < 10 ? "0" + t : t;
}

// YEAR, MONTH, DAY and JIDU: one part of the date as an integer.
template <std::size_t At, std::size_t Len, bool Quarter>
std::string DatePartFn(TFormulaEvaluator &e, std::string_view args) {
  std::string date = DateArg(e, args, 0);
  if (date.empty())
    return "NULL";
  int v;
  if (!DatePart(date, At, Len, v))
    return AbortDate();
  // Integer division puts months 1 to 3 in quarter 1 and 4 to 6 in quarter 2: month 4 gives 3 / 3
  // + 1 = 2.
  return fe::IntText(Quarter ? (v - 1) / 3 + 1 : v);
}

std::string FnToday(TFormulaEvaluator &e, std::string_view) {
  int y, m, d;
  rtl::DecodeDate(e.Context().LocalNow(), y, m, d);
  // The compact form without dashes, such as "#20240305#"; PrepareDateText adds them when another
  // function reads it.
  return "#" + fe::IntText(y) + TwoDigits(m) + TwoDigits(d) + "#";
}

std::string FnNow(TFormulaEvaluator &e, std::string_view) {
  int h, n, s, ms;
  rtl::DecodeTime(e.Context().LocalNow(), h, n, s, ms);
  // The time is a quoted text and not a "#" date; milliseconds are dropped, not rounded.
  return Quoted(TwoDigits(h) + ":" + TwoDigits(n) + ":" + TwoDigits(s));
}

std::string FnDate(TFormulaEvaluator &e, std::string_view args) {
  std::int64_t y = RoundHalfAway(fe::NumberArg(e, ArgAt(args, 0)));
  std::int64_t m = RoundHalfAway(fe::NumberArg(e, ArgAt(args, 1)));
  std::int64_t d = RoundHalfAway(fe::NumberArg(e, ArgAt(args, 2)));
  // The rounded parts are written without a calendar test. An argument that is no number has
  // already left through TEvalAbort, which CallBuiltin turns into the abort value.
  return "#" + fe::IntText(y) + "-" + TwoDigits(m) + "-" + TwoDigits(d) + "#";
}

// Eight characters that read as a number are yyyymmdd; otherwise the first
// three runs of digits, day first when the first is at most 31. A part that
// is no integer raises.
std::string StrToDateText(const std::string &text) {
  std::string parts[3];
  double number;
  // "2024-3-5" also has eight characters but is no number, so it goes to the digit runs below.
  if (text.size() == 8 && rtl::TryStrToFloat(text, number) && number != 0) {
    parts[0] = text.substr(0, 4);
    parts[1] = text.substr(4, 2);
    parts[2] = text.substr(6, 2);
  } else {
    std::size_t pos = 0;
    // Each pass takes one run of digits and the separators behind it. A text that starts with
    // another character leaves the first part empty and aborts; whatever follows the third run is
    // ignored.
    for (std::string &part : parts) {
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        part += text[pos++];
      while (pos < text.size() && !(text[pos] >= '0' && text[pos] <= '9'))
        ++pos;
    }
  }
  int v[3];
  for (int i = 0; i < 3; ++i) {
    if (parts[i].empty())
      return AbortDate();
    v[i] = rtl::StrToInt(parts[i]);
  }
  // "5/3/2024" gives 5, 3, 2024 and after the swap "#2024-03-05#".
  if (v[0] <= 31)
    std::swap(v[0], v[2]);
  return "#" + fe::IntText(v[0]) + "-" + TwoDigits(v[1]) + "-" + TwoDigits(v[2]) + "#";
}

// An empty text has no digits and gives the abort value here, while FnAsDate answers NULL for it.
std::string FnStrToDate(TFormulaEvaluator &e, std::string_view args) {
  return StrToDateText(rtl::Trim(e.ArgAsText(ArgAt(args, 0))));
}

std::string FnAsDate(TFormulaEvaluator &e, std::string_view args) {
  std::string_view tok = ArgAt(args, 0);
  // Tested on the raw token, before ArgAsText gets to turn it into a text.
  if (tok == kAbortValue)
    return AbortDate();
  std::string text = e.ArgAsText(tok);
  if (text.empty() || text == "\"\"" || text == "NULL")
    return "NULL";
  std::string r = StrToDateText(rtl::Trim(text));
  return r.size() < 5 ? AbortDate() : r;
}

// The result has dashes whichever date form came in; an empty date gives a pair of quotes.
std::string FnDateToStr(TFormulaEvaluator &e, std::string_view args) {
  return Quoted(DateArg(e, args, 0));
}

// Monday 1 to Sunday 7.
std::string FnWeekday(TFormulaEvaluator &e, std::string_view args) {
  std::string date = DateArg(e, args, 0);
  if (date.empty())
    return "NULL";
  double s;
  if (!DateSerial(date, s))
    return AbortDate();
  auto serial = static_cast<std::int64_t>(s);
  // Serial 2 counts as a Monday and gives 1, serial 8 gives 7. The added 7 is needed because %
  // keeps the sign of a negative serial.
  return fe::IntText(((serial - 2) % 7 + 7) % 7 + 1);
}

// Both days counted: the same day is 1, the next day 2, the day before -2.
std::string FnDays(TFormulaEvaluator &e, std::string_view args) {
  double s1, s2;
  // A missing date aborts here, unlike in WEEKDAY, which returns NULL for it.
  if (!DateSerial(DateArg(e, args, 0), s1) || !DateSerial(DateArg(e, args, 1), s2))
    return AbortDate();
  auto d = static_cast<std::int64_t>(s2 - s1);
  // As both ends count, the results 0 and -1 never occur.
  return fe::IntText(d == 0 ? 1 : d > 0 ? d + 1 : d - 1);
}

// Week of the month: weeks start on Monday, and a Sunday belongs to the
// week of the following Monday.
std::string FnWofm(TFormulaEvaluator &e, std::string_view args) {
  std::string text = rtl::Trim(e.ArgAsText(ArgAt(args, 0)));
  rtl::TDateTime date = common::DateTextToDate(PrepareDateText(text)); // raises for no date
  if (date == 0)
    return "NULL";
  int y, m, d;
  rtl::DecodeDate(date, y, m, d);
  // The Monday of the date's week. DayOfWeek is 1 for Sunday, which moves one day on, and 2 for
  // Monday, which stays.
  double a = std::floor(date) - rtl::DayOfWeek(date) + 2;
  int count = 0;
  int month = m;
  // Steps back week by week until the Monday lies in another month. For Friday 15 March 2024 it
  // starts at the 11th, passes the 4th and stops at 26 February, so the result is 2. The first
  // step is always taken, so the count is at least 1.
  while (month == m) {
    a -= 7;
    ++count;
    int ay, ad;
    rtl::DecodeDate(a, ay, month, ad);
  }
  return fe::IntText(count);
}

const char *const kDateNumerals[10] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

std::string FnDxDate(TFormulaEvaluator &e, std::string_view args) {
  std::string_view tok = ArgAt(args, 0);
  if (tok == kAbortValue)
    return AbortDate();
  int y, m, d;
  // The limits keep each index into the ten numerals between 0 and 9.
  if (!DateParts(DateArg(e, args, 0), y, m, d) || y < 0 || y > 9999 || m < 0 || m > 99 || d < 0 ||
      d > 99)
    return AbortDate();
  std::string r;
  // The year is spelled digit by digit: 2024 becomes 二零二四.
  for (int v : {y / 1000, y % 1000 / 100, y % 100 / 10, y % 10})
    r += kDateNumerals[v];
  r += "年";
  // Month 3 is 三, 10 is 十 alone and 12 is 十二; without the test for 10 a 零 would follow.
  if (m > 9)
    r += "十";
  if (m != 10)
    r += kDateNumerals[m % 10];
  r += "月";
  // Day 15 is 十五, without a numeral before the ten, 20 is 二十 and 25 is 二十五.
  if (d > 9) {
    if (d >= 20)
      r += kDateNumerals[d / 10];
    r += "十";
  }
  if (d != 10 && d != 20 && d != 30)
    r += kDateNumerals[d % 10];
  r += "日";
  return Quoted(r);
}

// Compares texts, not numbers: "1" and "01" match, "001" does not, and a text that is no month
// gives FALSE and no abort.
std::string FnJsy(TFormulaEvaluator &e, std::string_view args) {
  std::string t = rtl::Trim(e.ArgAsText(ArgAt(args, 0)));
  for (std::string_view first : {"01", "04", "07", "10", "1", "4", "7"})
    if (t == first)
      return "TRUE";
  return "FALSE";
}

std::string FnJdy(TFormulaEvaluator &e, std::string_view args) {
  std::int64_t m = rtl::StrToInt(rtl::Trim(e.ArgAsText(ArgAt(args, 0)))); // raises for no integer
  // Takes a month number instead of a date and returns a quoted text: "08" gives 7 / 3 + 1 = 3.
  return Quoted(fe::IntText((m - 1) / 3 + 1));
}

} // namespace

// Runs once, while Builtins() fills its table.
void fe::AddDateBuiltins(TBuiltinTable &t) {
  t[taskmodel::TFunc::Today] = FnToday;
  t[taskmodel::TFunc::Date] = FnDate;
  t[taskmodel::TFunc::StrToDate] = FnStrToDate;
  t[taskmodel::TFunc::DateToStr] = FnDateToStr;
  t[taskmodel::TFunc::Now] = FnNow;
  t[taskmodel::TFunc::Days] = FnDays;
  t[taskmodel::TFunc::Year] = DatePartFn<0, 4, false>;
  t[taskmodel::TFunc::Month] = DatePartFn<5, 2, false>;
  t[taskmodel::TFunc::Day] = DatePartFn<8, 2, false>;
  t[taskmodel::TFunc::Weekday] = FnWeekday;
  t[taskmodel::TFunc::DxDate] = FnDxDate;
  t[taskmodel::TFunc::Jidu] = DatePartFn<5, 2, true>;
  t[taskmodel::TFunc::AsDate] = FnAsDate;
  t[taskmodel::TFunc::Jsy] = FnJsy;
  t[taskmodel::TFunc::Jdy] = FnJdy;
  t[taskmodel::TFunc::Wofm] = FnWofm;
}

} // namespace calc
