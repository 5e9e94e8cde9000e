// The rules of the long-run wait object, kept apart from its window so that
// they are tested without a display: the record counter, the running clock,
// the bar (stepped for the first records, then cycling at most once a
// second) and the stop and ended flags.
//
// Life cycle: Reset at the start of every wait; Step or SetCount per record;
// RequestStop when the user confirmed a stop, which stays asked until the
// next Reset.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace controls {

class THZWaitRules {
public:
  // Milliseconds of a monotonic clock; tests give their own.
  using Clock = std::function<int64_t()>;
  static constexpr int32_t kSteppedRecords = 500;
  static constexpr int64_t kQuietMilliseconds = 1000;

  explicit THZWaitRules(Clock clock = {});

  // Counter 0, clock restarted, bar 0 to 50 at 0. Leaves the flags alone.
  void ResetDisplay();
  // A new wait: the display reset, the stop cleared, the wait not ended.
  void Begin();
  // The wait is over; a stop asked during it is forgotten.
  void End() {
    ended_ = true;
    stop_ = false;
  }
  bool Ended() const { return ended_; }

  // One record. False when the display is left alone this time: past the
  // stepped records the bar cycles at most once a second, and a quiet step
  // neither shows, pumps nor looks at the stop.
  bool Step();
  // Counter and bar position set to the value.
  void SetCount(int32_t value);

  // min below 0 becomes 0; max is raised to min.
  void SetRange(int32_t min, int32_t max, int32_t step);
  void SetMax(int32_t max) { max_ = max; }
  void SetPosition(int32_t value) { position_ = value; }

  void RequestStop() { stop_ = true; }
  void ClearStop() { stop_ = false; }
  bool StopRequested() const { return stop_; }

  int64_t Now() const { return clock_(); }
  int32_t Counter() const { return counter_; }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }
  // "0小时3分25秒": the time since the display was reset, every part written.
  std::string ElapsedText() const;

private:
  Clock clock_;
  int64_t start_ = 0;
  int64_t lastBarUpdate_ = 0;
  int32_t counter_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 50;
  int32_t position_ = 0;
  int32_t step_ = 1;
  bool stop_ = false;
  bool ended_ = true;
};

} // namespace controls
