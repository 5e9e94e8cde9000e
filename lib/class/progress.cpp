/*
 * Reports single steps to a progress sink, tells the user's stop from other errors and estimates
 * the time left. Start has to record range and tick before Update, which extrapolates the average
 * pace since then; lastTick_ only spaces out the refreshes.
 */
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
  // Messages are pumped before the check, so a stop click waiting in the queue can take effect at
  // this very item.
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

namespace {

uint32_t SteadyTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

TTimeLeftEstimate::TTimeLeftEstimate(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(SteadyTickCount)) {}

void TTimeLeftEstimate::Start(int32_t min, int32_t max) {
  min_ = min;
  max_ = max;
  startTick_ = clock_();
  lastTick_ = startTick_;
}

std::string TTimeLeftEstimate::Update(int32_t position) {
  if (!shown_ || position == min_)
    return {};
  const uint32_t now = clock_();
  // Unsigned subtraction survives the 32-bit wrap: from 4294967290 to 4 is 10 ms.
  if (static_cast<uint32_t>(now - lastTick_) <= 5000)
    return {};
  const double elapsed = static_cast<uint32_t>(now - startTick_);
  const double done = static_cast<double>(position) - min_;
  // In a range of 0 to 100, 20 done after 10000 ms leaves 80: 10000 / 20 * 80 = 40000 ms.
  const double remaining = static_cast<double>(max_) - position;
  // Past the maximum there is nothing left to estimate; the cap keeps the
  // conversion defined when a tiny step gives an absurd estimate.
  const double left = std::clamp(std::round(elapsed / done * remaining), 0.0, 1e15);
  lastTick_ = now;
  return "估计剩余时间：" + rtl::DurationText(static_cast<int64_t>(left));
}

int32_t SaturatedProgressAdd(int32_t position, int32_t n) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(position) + n, INT32_MIN, INT32_MAX));
}

} // namespace lib
