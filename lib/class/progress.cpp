#include "lib/class/progress.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"

namespace lib {

void StepProgress(IProgress *progress) {
  if (progress == nullptr)
    return;
  progress->Step(0);
  progress->ProcessMessages();
  progress->CheckCancel();
}

bool IsCancelException(const std::exception &e) {
  if (dynamic_cast<const rtl::ECancelException *>(&e) != nullptr)
    return true;
  const auto *plain = dynamic_cast<const rtl::Exception *>(&e);
  return plain != nullptr && (plain->Message.empty() || plain->Message == "cancel");
}

TProgress::TProgress() = default;
TProgress::~TProgress() = default;

void TProgress::Start(int32_t min, int32_t max, int32_t step) {
  min_ = min;
  max_ = max;
  step_ = step;
  startTick_ = TickCount();
  lastTimeLeftTick_ = startTick_;
}

// Positions stay within 32 bits however long a run goes on.
static int32_t SaturatedPosition(int64_t position) {
  return static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
}

void TProgress::StepBy(int32_t n) {
  position_ = SaturatedPosition(static_cast<int64_t>(position_) + n);
  UpdateTimeLeft();
}

void TProgress::Step() {
  position_ = SaturatedPosition(static_cast<int64_t>(position_) + 1);
  UpdateTimeLeft();
}

void TProgress::SetPosition(int32_t value) {
  position_ = value;
  UpdateTimeLeft();
}

void TProgress::CheckCancel() {
  PumpMessage();
  if (IsCancelled())
    throw rtl::ECancelException();
}

void TProgress::UpdateTimeLeft() {
  if (!showTimeLeft_ || position_ == min_)
    return;
  const uint32_t now = TickCount();
  if (static_cast<uint32_t>(now - lastTimeLeftTick_) <= 5000)
    return;
  const double elapsed = static_cast<uint32_t>(now - startTick_);
  const double done = static_cast<double>(position_) - min_;
  const double remaining = static_cast<double>(max_) - position_;
  // Past the maximum there is nothing left to estimate; the cap keeps the
  // conversion defined when a tiny step gives an absurd estimate.
  const double left = std::clamp(std::round(elapsed / done * remaining), 0.0, 1e15);
  SetTimeLeftText("估计剩余时间：" + rtl::DurationText(static_cast<int64_t>(left)));
  lastTimeLeftTick_ = now;
}

void TProgress::PumpMessage() {}

void TProgress::SetCancelSource(bool enabled, bool *externalFlag, std::function<void()> onCancel) {
  externalCancel_ = externalFlag;
  onCancel_ = std::move(onCancel);
}

void TProgress::ShowTimeLeft(bool show) {
  showTimeLeft_ = show;
}

uint32_t TProgress::TickCount() const {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace lib
