// Durations shown in minutes: seconds as "minutes.seconds".
#pragma once

#include <string>
#include <string_view>

namespace taskmodel {

// A plain number of seconds (no exponent) rounded half away from zero to
// whole seconds s, written as s div 60 + (s mod 60) / 100 ("125" gives
// "2.05", "59.6" gives "1"); "NULL" for any other text.
std::string SecondsToMinutesText(std::string_view text);

} // namespace taskmodel
