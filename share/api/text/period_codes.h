// Reporting-period codes: the 8-character key (`BBQ`) under which every
// return is stored. Characters 1-4 are the year, 5-6 the part and 7-8 the
// sub-part, "-" where the period kind has none; "1900----" is the empty
// period. The routines are stateless and work on the code text and the
// calendar only; the task's period kind says which layout applies.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"
#include "platform/rtl/string_list.h"

namespace taskmodel {

// Period kinds, as stored in the task file.
constexpr int Pro_Type_year = 0;      // YYYY----
constexpr int Pro_Type_month = 1;     // YYYYMM--
constexpr int Pro_Type_quarter = 2;   // YYYYQQ--
constexpr int Pro_Type_HalfYear = 3;  // YYYYHH--
constexpr int Pro_Type_HalfMonth = 4; // YYYYMMSS, SS 01-02
constexpr int Pro_Type_10Days = 5;    // YYYYMMSS, SS 01-03
constexpr int Pro_Type_Week = 6;      // YYYYMMWW, week of the month
constexpr int Pro_Type_Day = 7;       // YYYYMMDD
constexpr int Pro_Type_Anny = 8;      // numbered period
constexpr int Pro_Type_5Days = 9;     // YYYYMMSS, SS 01-06
constexpr int Pro_Type_YWeek = 10;    // YYYYWW--, week of the year
constexpr int BbqKindCount = 11;

// The empty period (template record of reports without data).
inline constexpr const char *EmptyBbq = "1900----";

// The kind's text identifier ("Pro_Type_month"); empty for an unknown kind.
std::string BbqKindIdentifier(int kind);
// The kind's display name ("月报"); empty for an unknown kind.
std::string BbqKindName(int kind);

bool IsIntegerText(std::string_view text);
// Kinds whose characters 5-6 are the month.
bool IsMonthPartKind(int kind);
bool IsValidBbq(std::string_view code, int kind);

// Builds the code of a period; false when a part is out of range.
bool MakeBbq(int kind, int year, int part, int sub, std::string &code);

// The year, part and sub-part as numbers (-1 where not a number); the
// result says whether the code is valid for the kind.
bool SplitBbq(std::string_view code, int kind, int &year, int &part, int &sub);
void SplitBbqParts(std::string_view code, std::string &year, std::string &part, std::string &sub);

// The period normally being reported at `now` (today when not given).
std::string DefaultBbq(int kind);
std::string DefaultBbq(int kind, rtl::TDateTime now);
void DefaultBbqParts(int kind, std::string &year, std::string &part, std::string &sub);
void DefaultBbqParts(int kind, rtl::TDateTime now, std::string &year, std::string &part,
                     std::string &sub);

// The code n periods earlier (n < 0: later); empty when the code is not
// valid for the kind or the result leaves the years 0-9999.
std::string BbqShiftBack(std::string_view code, int kind, long long n);
inline std::string BbqAfter(std::string_view code, int kind, int n) {
  return BbqShiftBack(code, kind, -static_cast<long long>(n));
}

std::string BbqCaption(std::string_view code, int kind);
// The caption of a sub-month part ("上半月", "中旬", "第二周", "05日",
// "1日-5日"); empty for a kind without one.
std::string BbqSubPeriodCaption(std::string_view sub, int kind);
// Component 0: the caption of a whole code; 1-3: the caption of one year,
// part or sub-part value; any other: the three captions of the value joined.
std::string BbqPartCaption(std::string_view value, int kind, int component);
std::string BbqPartTitle(int kind, int component);

// Whether codes of `kind` expand into codes of `target`; the expansion
// appends, in ascending order, the target codes lying in the period.
bool IsFinerKind(int kind, int target);
bool ExpandBbqToFinerKind(int kind, int target, std::string_view code, rtl::TStringList &list);

// The code of the coarser period holding the code; empty when the kinds
// do not convert.
std::string BbqToCoarserKind(int kind, int target, std::string_view code);
// The code converted to another kind (its first period there); the input
// code when no conversion applies.
std::string ConvertBbqKind(int fromKind, int toKind, std::string_view code);

// Calendar helpers.
int DaysInMonth(int year, int month);
bool TryMakeDate(int year, int month, int day, rtl::TDateTime &date);
// Weeks run Sunday to Saturday; week 1 holds the days before the first
// Monday's week together with that week.
int WeekOfMonth(rtl::TDateTime date);
int WeeksInMonth(std::string_view code);
bool IsValidYmd(int year, int month, int day);
bool IsValidDateBbq(std::string_view code);
// Replaces "YYYY", "MM" and "DD" of the pattern by the code's characters.
std::string FormatBbqDate(std::string_view code, std::string_view pattern);
std::string MakeDateText(int year, int month, int day, std::string_view separator);
std::string ZeroPadText(std::string_view text, int n);
std::string ZeroPadInt(long long number, int n);

} // namespace taskmodel
