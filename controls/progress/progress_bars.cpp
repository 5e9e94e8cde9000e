/*
 * Does the arithmetic behind several progress displays without touching a widget; callers read the
 * results back and draw them. Sums that could overflow are made in 64 bits. Each bar treats its
 * end differently: the scaled bar stops there, the gauge wraps, and the overall wait bar slows
 * down and then stands still.
 */
#include "controls/progress/progress_bars.h"

#include <algorithm>

namespace controls {

namespace {

constexpr int32_t kControlMax = 65535;

// Adding in 64 bits and clamping keeps INT32_MAX + 1 at INT32_MAX, where a plain int32_t sum would
// be undefined.
int32_t SaturatedAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}

} // namespace

// Divides by ten until the rest fits: 1000000 goes to 100000, then 10000, which gives 100. A
// maximum of 65535 or less, negative ones included, gives 1.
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
  // Comes after max_ is stored, since SetPosition clamps against it.
  SetPosition(0);
}

void TScaledBar::SetPosition(int32_t value) {
  position_ = std::clamp(value, 0, std::max(max_, 0));
}

void TScaledBar::Advance(int32_t n) {
  position_ = std::min(SaturatedAdd(position_, n), max_);
}

// The position is left alone; if it now lies past the maximum, the next Step takes it to the
// minimum.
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
  // Reaching the maximum already wraps: 0 to 3 by 1 runs 0, 1, 2, 0.
  if (position_ >= max_)
    position_ = min_;
}

// With divisor 10, adding 7 gives 0 and keeps 7; adding 5 more gives 1 and keeps 2.
int32_t TStepAccumulator::Add(int32_t steps) {
  pending_ += steps;
  const int64_t units = pending_ / divisor_;
  pending_ -= units * divisor_;
  return static_cast<int32_t>(units);
}

void TBatchWaitBars::Start() {
  cycling_ = Bar{1, 100, 1};
  overall_ = Bar{1, 1000, 1};
  slowCounter_ = 0;
}

int32_t TBatchWaitBars::SlowSteps(int32_t position, int32_t max) {
  // Share bands in hundredths of the maximum; both ends belong to a band and
  // where two meet the later one holds.
  struct Band {
    int from, to;
    int32_t steps;
  };
  static constexpr Band bands[] = {
      {70, 75, 20}, {75, 80, 40}, {80, 85, 50}, {85, 90, 60}, {90, 95, 160}};
  // Comparing 100 * position with band * max avoids division and its rounding. At 750 of 1000 two
  // bands match and the later gives 40.
  const int64_t share = int64_t{100} * position;
  int32_t steps = 0;
  for (const Band &b : bands)
    if (share >= int64_t{b.from} * max && share <= int64_t{b.to} * max)
      steps = b.steps;
  return steps;
}

void TBatchWaitBars::Step(bool cycling) {
  if (cycling) {
    if (++cycling_.position >= cycling_.max)
      cycling_.position = 1;
    return;
  }
  Bar &b = overall_;
  const int64_t p100 = int64_t{100} * b.position;
  if (p100 >= int64_t{70} * b.max && p100 <= int64_t{95} * b.max) {
    // A short bar gets room to slow down in.
    if (b.max < 1000) {
      // 70 of 100 becomes 700 of 1000, the same share in finer units.
      b.max = 1000;
      b.position = 700;
    }
    // At 700 of 1000 twenty calls only count and the 21st moves the bar. The last move goes from
    // 950 to 951; beyond 95% neither branch applies, so the bar stays.
    if (slowCounter_ == SlowSteps(b.position, b.max)) {
      slowCounter_ = 0;
      ++b.position;
    } else {
      ++slowCounter_;
    }
  } else if (p100 < int64_t{70} * b.max) {
    ++b.position;
  }
}

void TBatchWaitBars::Reset(bool cycling) {
  Bar &b = cycling ? cycling_ : overall_;
  b = Bar{0, 100, 0};
  slowCounter_ = 0;
}

} // namespace controls
