/*
 * Puts the design program's limits in front of the runtime's period rules. Kinds outside its range
 * get a neutral result here instead of reaching the runtime, and the caption routine also checks
 * the code's parts before handing it on. WeekOfMonth passes straight through.
 */
#include "designer/common/period_codes.h"

#include <algorithm>

#include "platform/rtl/number_text.h"
#include "taskmodel/text/period_codes.h"

namespace designer::common {

namespace {

constexpr int kKindCount = 10; // the design program offers no week-of-year kind

bool IsDesignKind(int kind) {
  return kind >= 0 && kind < kKindCount;
}

// Whether the parts the kind's caption shows are numbers.
bool CaptionPartsAreNumbers(std::string_view code, int kind) {
  // Splits the code 4-2-2, so the caller must have checked its length: substr throws when the
  // start lies past the end. With "202402--" the month kind passes, since only the first two parts
  // count, while a kind of the default branch fails on "--".
  const std::string_view y = code.substr(0, 4), m = code.substr(4, 2), n = code.substr(6, 2);
  switch (kind) {
  case taskmodel::Pro_Type_year:
    return taskmodel::IsIntegerText(y);
  case taskmodel::Pro_Type_month:
  case taskmodel::Pro_Type_quarter:
  case taskmodel::Pro_Type_HalfYear:
    return taskmodel::IsIntegerText(y) && taskmodel::IsIntegerText(m);
  default:
    return taskmodel::IsIntegerText(y) && taskmodel::IsIntegerText(m) &&
           taskmodel::IsIntegerText(n);
  }
}

} // namespace

std::string DefaultPeriodCode(int kind) {
  return DefaultPeriodCode(kind, rtl::Now());
}

std::string DefaultPeriodCode(int kind, rtl::TDateTime now) {
  return IsDesignKind(kind) ? taskmodel::DefaultBbq(kind, now) : std::string("--------");
}

int WeekOfMonth(rtl::TDateTime date) {
  return taskmodel::WeekOfMonth(date);
}

bool IsValidPeriodCode(std::string_view code, int kind) {
  if (code.size() != 8 || !IsDesignKind(kind))
    return false;
  // Numbered and five-day codes skip the form check, so a code accepted here can still have an
  // empty caption.
  return kind == taskmodel::Pro_Type_Anny || kind == taskmodel::Pro_Type_5Days ||
         taskmodel::IsValidBbq(code, kind);
}

std::string ShiftPeriod(std::string_view code, int kind, int n) {
  return IsDesignKind(kind) ? taskmodel::BbqShiftBack(code, kind, n) : std::string();
}

std::string PeriodCaption(std::string_view code, int kind) {
  if (code.size() != 8 || !IsDesignKind(kind))
    return std::string();
  if (kind == taskmodel::Pro_Type_Anny) {
    // Both stored forms, "00000521" and "------05"; the number keeps at
    // least two digits as the period lists show it.
    std::string digits(code);
    // Dashes must become zeros before the number check: "------05" turns into "00000005", then 5,
    // and shows as "第05期"; "00000521" shows as "第521期".
    std::replace(digits.begin(), digits.end(), '-', '0');
    if (!taskmodel::IsIntegerText(digits))
      return std::string();
    const std::string number = rtl::IntToStr(rtl::StrToInt(digits));
    return "第" + std::string(number.size() < 2 ? "0" : "") + number + "期";
  }
  return CaptionPartsAreNumbers(code, kind) ? taskmodel::BbqCaption(code, kind) : std::string();
}

} // namespace designer::common
