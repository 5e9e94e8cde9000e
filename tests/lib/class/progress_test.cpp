#include "lib/class/progress.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <vector>

#include "platform/rtl/exception.h"

namespace {

// A sink that records what it was told and runs on a clock the test moves.
class RecordingProgress : public lib::TProgress {
public:
  void SetTimeLeftText(const std::string &text) override { timeLeft.push_back(text); }
  void SetTexts(const std::optional<std::string> &, const std::optional<std::string> &) override {}
  void AddLogLine(const std::string &) override {}
  bool IsCancelled() const override { return cancelled || ExternalCancelSet(); }
  QWidget *GetHandle() override { return nullptr; }
  void PumpMessage() override { ++pumped; }

  uint32_t now = 0;
  bool cancelled = false;
  int pumped = 0;
  std::vector<std::string> timeLeft;

protected:
  uint32_t TickCount() const override { return now; }
};

TEST(TProgressTest, TimeLeftIsEstimatedAtMostEveryFiveSeconds) {
  RecordingProgress p;
  p.now = 0xFFFFF000u; // the tick counter wraps during the run
  p.Start(0, 100, 1);
  p.now += 6000;
  p.SetPosition(0); // still at the minimum: no estimate
  EXPECT_TRUE(p.timeLeft.empty());

  p.now = 0xFFFFF000u + 5000;
  p.StepBy(1);
  EXPECT_TRUE(p.timeLeft.empty()); // exactly 5 s since the start is not more than 5 s

  // 37 s for 1 of 100 items: 99 × 37 s = 3663 s left.
  p.now = 0xFFFFF000u + 37000;
  p.SetPosition(1);
  ASSERT_EQ(p.timeLeft.size(), 1u);
  EXPECT_EQ(p.timeLeft[0], "估计剩余时间：1小时1分3秒");

  p.now += 4000;
  p.Step();
  EXPECT_EQ(p.timeLeft.size(), 1u);

  // Past the maximum: nothing left, so the duration part is empty.
  p.now += 2000;
  p.SetPosition(150);
  ASSERT_EQ(p.timeLeft.size(), 2u);
  EXPECT_EQ(p.timeLeft[1], "估计剩余时间：");

  // Long estimates keep their hours: 61 hours are not "1小时".
  // 220 s for 1 of 1000 items: 999 × 220 s = 61 h 3 min left.
  p.Start(0, 1000, 1);
  p.now += 220000;
  p.SetPosition(1);
  ASSERT_EQ(p.timeLeft.size(), 3u);
  EXPECT_EQ(p.timeLeft[2], "估计剩余时间：61小时3分");

  p.ShowTimeLeft(false);
  p.now += 60000;
  p.SetPosition(50);
  EXPECT_EQ(p.timeLeft.size(), 3u);

  // Long runs saturate instead of wrapping.
  p.SetPosition(INT32_MAX - 1);
  p.StepBy(61440);
  EXPECT_EQ(p.Position(), INT32_MAX);
}

TEST(TProgressTest, CheckCancelPumpsThenStopsOnEitherFlag) {
  RecordingProgress p;
  bool stop = false;
  p.SetCancelSource(true, &stop, nullptr);
  EXPECT_NO_THROW(p.CheckCancel());
  EXPECT_EQ(p.pumped, 1);
  EXPECT_FALSE(p.IsCancelled()); // asking does not cancel

  stop = true;
  EXPECT_THROW(p.CheckCancel(), rtl::ECancelException);

  RecordingProgress own;
  own.cancelled = true;
  try {
    own.CheckCancel();
    FAIL();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "cancel");
  }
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
}

} // namespace
