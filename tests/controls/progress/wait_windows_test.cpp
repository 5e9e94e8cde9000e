/*
 * Tests the batch wait window and the wait page, starting with the batch bars that need no window.
 * The overall bar is slowed on purpose near its end by swallowing steps, while a second bar keeps
 * cycling. Both windows ask before stopping and raise the stop as an exception from a later call.
 * They differ afterwards: the batch form forgets a stop once raised, the page keeps raising it.
 */
#include "controls/progress/batch_wait.h"
#include "controls/progress/frm_wait.h"
#include "controls/progress/progress_bars.h"
#include "controls/progress/progress_log.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

#include "platform/gbk/qstring_codec.h"
#include "tests/controls/progress/scripted_stop.h"
#include "tests/support/pictures.h"

namespace {

TEST(BatchWaitBars, OverallBarSlowsNearItsEnd) {
  struct Case {
    int32_t position, max, steps;
  } cases[] = {{699, 1000, 0},  {700, 1000, 20},  {750, 1000, 40},  {760, 1000, 40},
               {850, 1000, 60}, {900, 1000, 160}, {950, 1000, 160}, {70, 100, 20}};
  // The number of steps swallowed before each move grows at 70, 75, 85 and 90 percent. It goes by
  // the share of the maximum, so 70 of 100 gives 20 just like 700 of 1000.
  for (const Case &c : cases)
    EXPECT_EQ(controls::TBatchWaitBars::SlowSteps(c.position, c.max), c.steps) << c.position;

  controls::TBatchWaitBars bars;
  bars.Start();
  bars.SetMax(1000, false);
  while (bars.Overall().position < 700)
    bars.Step(false);
  for (int i = 1; i <= 20; ++i) {
    bars.Step(false);
    ASSERT_EQ(bars.Overall().position, 700) << i;
  }
  bars.Step(false);
  EXPECT_EQ(bars.Overall().position, 701) << "moves on the 21st step";
}

TEST(BatchWaitBars, ShortBarJumpsTheEndStaysAndTheCyclingBarCycles) {
  controls::TBatchWaitBars bars;
  bars.Start();
  bars.SetMax(100, false);
  // Ends when the bar changes its maximum, which must happen before it gets to 100. It then stands
  // at 700 of 1000, in the slowed part.
  while (bars.Overall().max == 100 && bars.Overall().position < 100)
    bars.Step(false);
  EXPECT_EQ(bars.Overall().max, 1000);
  EXPECT_EQ(bars.Overall().position, 700);
  // From 700 to 951 are 251 moves; even at 161 steps for each that is 40411, so 100000 show that
  // the bar has really stopped.
  for (int i = 0; i < 100000; ++i)
    bars.Step(false);
  EXPECT_EQ(bars.Overall().position, 951) << "past 95% it stays";

  bars.Reset(false);
  bars.SetMax(1000, false);
  for (int i = 0; i < 960; ++i)
    bars.Step(true);
  // 960 % 99 is 69, so the bar stands at 70 in its tenth round of 1 to 99.
  EXPECT_EQ(bars.Cycling().position, 960 % 99 + 1) << "the cycling bar starts again at 1";
}

TEST(StepAccumulator, MovesByWholeUnits) {
  controls::TStepAccumulator pending;
  pending.Reset(controls::BarDivisor(1000000));
  EXPECT_EQ(pending.Add(99), 0);
  EXPECT_EQ(pending.Add(1), 1);
  // The divisor is 100, and what is left over is carried: 250 gives 2 and keeps 50, which the next
  // 50 completes to 1.
  EXPECT_EQ(pending.Add(250), 2);
  EXPECT_EQ(pending.Add(50), 1);
}

using WaitWindows = testsupport::ScriptedStopTest;

TEST_F(WaitWindows, BatchWaitStoppedFromItsButton) {
  int64_t now = 0;
  controls::TFormwait2 form([&] { return now; });
  form.StartWait("");
  // An empty caption is replaced by the standard title.
  EXPECT_EQ(gbk::FromQString(form.windowTitle()), "请等待...  ");
  form.SetText("正在刷新分析表：资产负债表", false);
  for (int i = 0; i < 3; ++i)
    form.StepWait(false);
  EXPECT_EQ(gbk::FromQString(form.Label6->text()), "0") << "shown at most once a second";
  now = 61001;
  form.StepWait(false);
  // The fourth step comes 61 seconds later and shows the full count, including the three steps
  // that were not displayed.
  EXPECT_EQ(gbk::FromQString(form.Label6->text()), "4");
  EXPECT_EQ(gbk::FromQString(form.Label4->text()), "0小时1分1秒");
  EXPECT_TRUE(testsupport::SavePicture(form, "TFormwait2"));

  AnswerStop(true);
  QTimer::singleShot(0, [&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
  int done = 0;
  const auto run = [&] {
    for (; done < 100000; ++done)
      form.StepWait(false);
  };
  EXPECT_THROW(run(), lib::ECancelException);
  // One step returns and the next throws before the increment, so done stays at 1.
  EXPECT_EQ(done, 1) << "the step that pumped the click is the last";
  EXPECT_EQ(Questions(), std::vector<std::string>{"确认终止|您确实希望终止吗？"});
  EXPECT_FALSE(form.StopRequested()) << "the stop is raised once";
  EXPECT_NO_THROW(form.StepWait(true));
}

TEST_F(WaitWindows, FrmWaitAsksBeforeItStops) {
  controls::TWaitPage page;
  page.resize(360, 240);
  page.show();
  controls::TFrmWait wait(&page);
  int callbacks = 0;
  wait.SetCancelButton(true, [&] { ++callbacks; });
  wait.SetCaption("正在备份");
  wait.SetMessage("正在复制文件");
  wait.SetRange(0, 1000000, 1, 0);
  // The control gets the range divided by 100, so 250 steps put it at 2 while GetPosition still
  // answers 250.
  EXPECT_EQ(page.Bar->maximum(), 10000);
  for (int i = 0; i < 250; ++i)
    wait.Step(0);
  EXPECT_EQ(page.Bar->value(), 2);
  EXPECT_EQ(wait.GetPosition(0), 250);
  wait.SetDetail("文件一");
  EXPECT_TRUE(testsupport::SavePicture(page, "TFrmWait"));

  AnswerStop(false);
  QTest::mouseClick(page.CancelButton, Qt::LeftButton);
  EXPECT_FALSE(wait.IsCancelled());
  EXPECT_NO_THROW(wait.CheckCancel());

  AnswerStop(true);
  // Closing the page is the same command and leaves the page open.
  EXPECT_FALSE(page.close());
  EXPECT_TRUE(page.isVisible());
  EXPECT_EQ(callbacks, 1);
  EXPECT_THROW(wait.CheckCancel(), lib::ECancelException);
  // The stop stays set after it was raised, so every further check or step throws again.
  EXPECT_THROW(lib::StepProgress(&wait), lib::ECancelException);
  EXPECT_EQ(Questions(),
            (std::vector<std::string>(2, "请确定|您确定要停止正进行的操作并退出吗？")));
}

// The bar takes any range: positions stay within 0 and the maximum (past
// it the bar is full), odd ranges leave the control a value it holds, and
// the one bar is left alone by operations on another. The log keeps to
// its limit.
TEST_F(WaitWindows, FrmWaitBarTakesAnyRange) {
  controls::TWaitPage page;
  controls::TFrmWait wait(&page);
  EXPECT_EQ(wait.GetHandle(), &page);
  wait.SetRange(0, 10, 2, 0);
  wait.Step(0);
  wait.Advance(3, 0);
  // Advance adds to the position here: 2 from the step and 3 more make 5.
  EXPECT_EQ(page.Bar->value(), 5);
  wait.SetPosition(50, 0);
  EXPECT_EQ(page.Bar->value(), 10);
  EXPECT_EQ(wait.GetPosition(0), 10);
  wait.SetPosition(-5, 0);
  EXPECT_EQ(wait.GetPosition(0), 0);

  // Meant for another bar, so neither the range nor the step may touch the 0 to 10 already set.
  wait.SetRange(0, 100, 1, 1);
  wait.Step(1);
  EXPECT_EQ(wait.GetMax(0), 10);
  EXPECT_EQ(page.Bar->maximum(), 10);

  // A negative range, a reversed one and an empty one, each followed by a position that may lie
  // outside it.
  for (const auto &[min, max] : {std::pair{-5, -1}, std::pair{3, 1}, std::pair{0, 0}}) {
    wait.SetRange(min, max, 3, 0);
    wait.SetPosition(2, 0);
    EXPECT_GE(page.Bar->value(), page.Bar->minimum()) << min << ".." << max;
    EXPECT_LE(page.Bar->value(), page.Bar->maximum()) << min << ".." << max;
  }

  for (int i = 0; i < 1200; ++i)
    wait.SetDetail("line");
  EXPECT_LE(page.Log->blockCount(), controls::kMaxLogLines + 1);
}

TEST_F(WaitWindows, FrmWaitHonoursItsOwnersStop) {
  controls::TWaitPage page;
  page.show();
  controls::TFrmWait wait(&page);
  wait.SetCancelButton(false, {});
  EXPECT_FALSE(page.CancelButton->isVisible());
  EXPECT_NO_THROW(wait.CheckCancel());
  // The owner's own stop needs no confirmation: it asks nothing and the next check throws.
  wait.RequestStop();
  EXPECT_THROW(wait.CheckCancel(), lib::ECancelException);
  EXPECT_TRUE(Questions().empty());
}

} // namespace
