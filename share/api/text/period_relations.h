// Period arithmetic of the runtime's period object and the named period
// relations ("本年度", "上季度" ...) built on the period codes of
// period_codes.h. Everything here is a pure function of its arguments and
// the calendar: no table, no task state.
//
// Two week rules meet here and each keeps its own: OffsetBbq steps weeks of
// the month by their Wednesdays (week n is the week of the month's n-th
// Wednesday), while the relation lists count a month's weeks with
// WeeksInMonth(year, month) and take the previous week from BbqAfter, whose
// weeks are placed by their Mondays.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"
#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"

namespace taskmodel {

// The relations, numbered by their place in the caption table that the
// analysis options show.
enum TBbqRelation : int {
  brThisYear = 0,    // 本年度
  brThisMonth,       // 本月
  brThisQuarter,     // 本季度
  brPrevious,        // 上期
  brPreviousQuarter, // 上季度
  brFirstHalfYear,   // 上半年
  brSecondHalfYear,  // 下半年
  brFirstHalfMonth,  // 上半月
  brSecondHalfMonth, // 下半月
  brThisTenDays,     // 本旬: no kind supports it
  BbqRelationCount
};

// The caption of a relation; empty outside the table.
std::string BbqRelationCaption(int relation);
// The relation of a caption; -1 when none has it.
int BbqRelationOfCaption(std::string_view caption);

// Validity of a code for a kind by the period object's rules: 8 characters
// and the kind's parts (a numbered code is all digits, a week of the year
// runs 1-53, a kind above 10 takes any 8 characters).
bool IsBbqValidForKind(std::string_view code, int kind);

// The code n periods later (n < 0: earlier; 0 gives the code normalised);
// empty when the code is not valid for the kind, a part the kind needs is
// not a number, or the result leaves the years a code can hold.
std::string OffsetBbq(std::string_view code, int kind, long long n);
// The same through a period object made for the call.
std::string ShiftBbq(std::string_view code, int kind, long long n);

// The period-arithmetic object a task makes on first use and frees with
// itself.
class TRpBbq : public rtl::TObject {
public:
  std::string ShiftBbq(std::string_view code, int kind, long long n) const;
};

// (Days since 1 January of the date's year) div 7 + 1: week 1 is 1-7
// January; the last day (two in a leap year) falls in week 53.
int WeekOfYear(rtl::TDateTime date);
// WeekOfYear of 31 December: 53 for every year.
int WeeksInYear(int year);
// The weeks the relation lists give a month: 4 for a month of 28 days,
// else 5 (also for a month number outside 1-12). The week numbering of
// codes is WeeksInMonth(code) of period_codes.h.
int WeeksInMonth(int year, int month);
// The quarter (1-4) of characters 5-6 of a code read as a month; 0 when
// they are not a month 1-12 or the code is shorter than 6.
int QuarterOfMonth(std::string_view code);

// Appends (without clearing) the codes of the code's kind that the relation
// stands for, earliest first. True when the kind supports the relation,
// also when nothing was appended; false, with the list unchanged, for an
// unsupported pair, a kind of 10 or above, or a code not valid for the
// kind (a five-day code must then name one of the six spans of a month).
bool ExpandBbqToKind(int kind, std::string_view code, int relation, rtl::TStringList &list);

// The captions of a code in the period tree: the first level groups by
// month, quarter or half-year ("01月", "第01季度", "上半年"), the second
// names the sub-month period ("上半月", "中旬", "第二周", "05日",
// "1日-5日"). Empty where the kind has no such level or the code is not 8
// characters long.
std::string BbqTreeCaption1(std::string_view code, int kind);
std::string BbqTreeCaption2(std::string_view code, int kind);

} // namespace taskmodel
