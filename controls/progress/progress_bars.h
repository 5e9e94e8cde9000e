// Bar bookkeeping of the progress windows, kept apart from the windows so it
// is tested without a display. A bar control takes values up to 65535, so a
// larger range is shown divided by 10, 100, 1000 and so on; the values kept
// here are whole.
#pragma once

#include <cstdint>

namespace controls {

// 1, or the power of ten that brings max to 65535 or below.
int32_t BarDivisor(int32_t max);

// A bar of the dialog-template progress window: positions stay within 0 and
// max, and the control shows them divided.
class TScaledBar {
public:
  // Position back to 0; a step of -1 keeps the one there is.
  void SetRange(int32_t min, int32_t max, int32_t step);
  void SetPosition(int32_t value);
  void Advance(int32_t n);
  void Step() { Advance(step_); }

  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }
  int32_t Divisor() const { return divisor_; }
  int32_t ControlMax() const { return max_ / divisor_; }
  int32_t ControlPosition() const { return position_ / divisor_; }

private:
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t position_ = 0;
  int32_t step_ = 1;
  int32_t divisor_ = 1;
};

// The gauge of the progress panel inside wizard pages: it never stops at its
// maximum but starts again at its minimum, so a run of unknown length keeps
// moving.
class TCyclingGauge {
public:
  // min below 0 becomes 0, max is raised to min, a step of 0 or less is 1.
  void SetRange(int32_t min, int32_t max, int32_t step);
  void SetPosition(int32_t value) { position_ = value; }
  void Advance(int32_t n);
  // Position + step; at or past the maximum it starts again at the minimum.
  void Step();

  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }

private:
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t position_ = 0;
  int32_t step_ = 1;
};

// Small steps gathered until they make a whole unit of a divided bar.
class TStepAccumulator {
public:
  void Reset(int32_t divisor) {
    divisor_ = divisor < 1 ? 1 : divisor;
    pending_ = 0;
  }
  // The whole units the steps make; the remainder waits for the next ones.
  int32_t Add(int32_t steps);
  int32_t Divisor() const { return divisor_; }

private:
  int32_t divisor_ = 1;
  int64_t pending_ = 0;
};

// The two bars of the batch-refresh wait window: one cycles to show that
// something happens, the other shows the whole and slows down near its end,
// since the number of steps is only guessed.
class TBatchWaitBars {
public:
  struct Bar {
    int32_t min = 1, max = 100, position = 1;
  };
  // Cycling bar 1 to 100, overall bar 1 to 1000, both at their start.
  void Start();
  // One step of the cycling bar (cycling) or of the overall bar.
  void Step(bool cycling);
  // Range 0 to 100 at 0; the overall bar goes to its end first.
  void Reset(bool cycling);
  void SetMax(int32_t value, bool cycling) { (cycling ? cycling_ : overall_).max = value; }
  // How many steps the overall bar waits before moving one unit at this
  // position; 0 below the slow part. Only meaningful up to 95%.
  static int32_t SlowSteps(int32_t position, int32_t max);

  const Bar &Cycling() const { return cycling_; }
  const Bar &Overall() const { return overall_; }

private:
  Bar cycling_;
  Bar overall_{1, 1000, 1};
  int32_t slowCounter_ = 0;
};

} // namespace controls
