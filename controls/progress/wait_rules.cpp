/*
 * Decides what a long wait displays and when, from a record counter and a clock. Begin starts a
 * wait, and Step then counts each record and tells the caller whether to redraw.
 */
#include "controls/progress/wait_rules.h"

#include <algorithm>
#include <chrono>

#include "platform/rtl/date_time.h"

namespace controls {

static int64_t SteadyMilliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

// The clock must be in place before the body, because ResetDisplay reads it; an empty one is
// replaced by the steady clock.
THZWaitRules::THZWaitRules(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(SteadyMilliseconds)) {
  ResetDisplay();
}

void THZWaitRules::ResetDisplay() {
  counter_ = 0;
  start_ = clock_();
  min_ = 0;
  position_ = 0;
  max_ = 50;
}

void THZWaitRules::Begin() {
  ResetDisplay();
  stop_ = false;
  ended_ = false;
}

bool THZWaitRules::Step() {
  // Stops at INT32_MAX, as one more would overflow.
  if (counter_ < INT32_MAX)
    ++counter_;
  const int64_t now = clock_();
  if (counter_ <= kSteppedRecords) {
    // The bar's own step: past its maximum it starts again from the minimum.
    position_ = position_ + step_ > max_ ? min_ : position_ + step_;
  } else {
    if (now - lastBarUpdate_ < kQuietMilliseconds)
      return false;
    // Follows the counter, so records counted during quiet steps show as a jump: record 725 with
    // maximum 50 stands at 25. The test avoids a remainder by zero.
    position_ = max_ > 0 ? counter_ % max_ : 0;
  }
  lastBarUpdate_ = now;
  return true;
}

void THZWaitRules::SetCount(int32_t value) {
  counter_ = value;
  // SetMax can leave the maximum below the minimum; std::clamp needs ordered limits.
  position_ = std::clamp(value, min_, std::max(min_, max_));
}

void THZWaitRules::SetRange(int32_t min, int32_t max, int32_t step) {
  min_ = std::max(min, 0);
  max_ = std::max(min_, max);
  step_ = step;
  position_ = std::clamp(position_, min_, max_);
}

std::string THZWaitRules::ElapsedText() const {
  return rtl::DurationText(clock_() - start_, rtl::DurationParts::AllParts);
}

} // namespace controls
