// The design program's reporting-period routines: the default period of a
// kind, the check, shift and caption of an eight-character period code.
// They are the runtime's rules (taskmodel/text/period_codes.h), so codes the
// design program stores read the same in the runtime; a numbered period
// (kind 8) is the runtime's eight-digit number ("00000521").
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"

namespace designer::common {

// The period normally reported at `now` (the clock when not given); a
// daily period turns to today at 18:00.
std::string DefaultPeriodCode(int kind);
std::string DefaultPeriodCode(int kind, rtl::TDateTime now);
// The week of its month, weeks from Sunday to Saturday.
int WeekOfMonth(rtl::TDateTime date);
// Eight characters of the kind's form; numbered and five-day codes take any
// eight characters. Kinds are 0 to 9.
bool IsValidPeriodCode(std::string_view code, int kind);
// The code n periods earlier (n < 0: later); empty when the code is not of
// the kind or the result leaves the years 0-9999.
std::string ShiftPeriod(std::string_view code, int kind, int n);
inline std::string PeriodAfter(std::string_view code, int kind, int n) {
  return ShiftPeriod(code, kind, -n);
}
// "2024年第04季度", "2024年02月下旬", "第05期"; empty when the code does not
// have eight characters or a part the kind shows is not a number.
std::string PeriodCaption(std::string_view code, int kind);

} // namespace designer::common
