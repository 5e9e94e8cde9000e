#include "controls/progress/progress_bars.h"

#include <algorithm>

namespace {

constexpr int32_t kControlMax = 65535;

int32_t SaturatedAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}

} // namespace

int32_t BarDivisor(int32_t max) {
  int32_t divisor = 1;
  for (; max > kControlMax; max /= 10)
    divisor *= 10;
  return divisor;
}

void TScaledBar::SetRange(int32_t min, int32_t max, int32_t step) {
  min_ = min;
  max_ = max;
  if (step != -1)
    step_ = step;
  divisor_ = BarDivisor(max);
  SetPosition(0);
}

void TScaledBar::SetPosition(int32_t value) {
  position_ = std::clamp(value, 0, std::max(max_, 0));
}

void TScaledBar::Advance(int32_t n) {
  position_ = std::min(SaturatedAdd(position_, n), max_);
}

void TCyclingGauge::SetRange(int32_t min, int32_t max, int32_t step) {
  min_ = std::max(min, 0);
  max_ = std::max(max, min_);
  step_ = step <= 0 ? 1 : step;
}

void TCyclingGauge::Advance(int32_t n) {
  position_ = SaturatedAdd(position_, n);
}

void TCyclingGauge::Step() {
  position_ = SaturatedAdd(position_, step_);
  if (position_ >= max_)
    position_ = min_;
}
