#include "taskmodel/text/minutes_text.h"

#include <cmath>

#include "common/text/numeral_text.h"
#include "platform/rtl/number_text.h"

namespace taskmodel {

std::string SecondsToMinutesText(std::string_view text) {
  double seconds = 0;
  // Beyond this a count of seconds no longer holds whole seconds exactly.
  constexpr double kMaxSeconds = 9.0e15;
  if (!rtl::TryStrToFloat(text, seconds, rtl::TFloatSyntax::Plain) || !std::isfinite(seconds) ||
      std::fabs(seconds) > kMaxSeconds)
    return "NULL";
  const std::int64_t s = common::RoundHalfAwayInt(seconds);
  return rtl::FloatToStr(static_cast<double>(s / 60) + static_cast<double>(s % 60) / 100.0);
}

} // namespace taskmodel
