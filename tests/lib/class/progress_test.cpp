#include "lib/class/progress.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/rtl/exception.h"

namespace {

TEST(TimeLeftEstimateTest, IsEstimatedAtMostEveryFiveSeconds) {
  uint32_t now = 0xFFFFF000u; // the tick counter wraps during the run
  lib::TTimeLeftEstimate t([&now] { return now; });
  t.Start(0, 100);
  now += 6000;
  EXPECT_EQ(t.Update(0), ""); // still at the minimum: no estimate

  now = 0xFFFFF000u + 5000;
  EXPECT_EQ(t.Update(1), ""); // exactly 5 s since the start is not more than 5 s

  // 37 s for 1 of 100 items: 99 × 37 s = 3663 s left.
  now = 0xFFFFF000u + 37000;
  EXPECT_EQ(t.Update(1), "估计剩余时间：1小时1分3秒");

  now += 4000;
  EXPECT_EQ(t.Update(2), "");

  // Past the maximum: nothing left, so the duration part is empty.
  now += 2000;
  EXPECT_EQ(t.Update(150), "估计剩余时间：");

  // Long estimates keep their hours: 61 hours are not "1小时".
  // 220 s for 1 of 1000 items: 999 × 220 s = 61 h 3 min left.
  t.Start(0, 1000);
  now += 220000;
  EXPECT_EQ(t.Update(1), "估计剩余时间：61小时3分");

  t.Show(false);
  now += 60000;
  EXPECT_EQ(t.Update(50), "");
}

TEST(TimeLeftEstimateTest, PositionsSaturateInsteadOfWrapping) {
  EXPECT_EQ(lib::SaturatedProgressAdd(INT32_MAX - 1, 61440), INT32_MAX);
  EXPECT_EQ(lib::SaturatedProgressAdd(INT32_MIN + 1, -5), INT32_MIN);
  EXPECT_EQ(lib::SaturatedProgressAdd(7, 3), 10);
}

// Records the order of the calls StepProgress makes.
class CallLog : public lib::TMyInterfacedObject, public lib::IProgress {
public:
  CallLog() : TMyInterfacedObject(Owned{}) {}
  void SetCaption(const std::string &) override {}
  void SetMessage(const std::string &) override {}
  void SetDetail(const std::string &) override {}
  void SetRange(int32_t, int32_t, int32_t, int) override {}
  void Advance(int32_t, int) override {}
  void Step(int bar) override { calls += "step" + std::to_string(bar) + ";"; }
  void SetPosition(int32_t, int) override {}
  int32_t GetMax(int) override { return 0; }
  int32_t GetPosition(int) override { return 0; }
  bool IsCancelled() const override { return cancelled; }
  void CheckCancel() override {
    calls += "check;";
    if (cancelled)
      throw rtl::ECancelException();
  }
  void SetCancelButton(bool, std::function<void()>) override {}
  void UpdateTimeLeft(int) override {}
  void ProcessMessages() override { calls += "pump;"; }
  QWidget *GetHandle() override { return nullptr; }

  std::string calls;
  bool cancelled = false;
};

TEST(StepProgressTest, StepsPumpsThenChecks) {
  lib::StepProgress(nullptr); // no sink: nothing happens

  CallLog log;
  StepProgress(&log);
  EXPECT_EQ(log.calls, "step0;pump;check;");

  log.cancelled = true;
  EXPECT_THROW(StepProgress(&log), rtl::ECancelException);
}

TEST(CancelConventionTest, RecognisesEveryFormOfStop) {
  EXPECT_TRUE(lib::IsCancelException(rtl::ECancelException()));
  EXPECT_TRUE(lib::IsCancelException(rtl::Exception("cancel")));
  EXPECT_TRUE(lib::IsCancelException(rtl::Exception("")));
  EXPECT_FALSE(lib::IsCancelException(rtl::Exception("Cancel failed")));
  EXPECT_FALSE(lib::IsCancelException(std::runtime_error("")));
  // The stop's own message is the one older code stops with.
  EXPECT_EQ(rtl::ECancelException().Message, "cancel");
}

} // namespace
