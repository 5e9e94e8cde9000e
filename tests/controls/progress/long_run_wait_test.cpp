/*
 * Tests the wait shown during long runs, first its counting rules alone and then the window object
 * around them. The rules take their time from a clock passed in, so a test can cross the one
 * second limit without waiting. Steps return whether the display is due, and the window shows the
 * count and looks for a stop only on those steps. A confirmed stop hides the window at once and is
 * raised later as an exception, which the scope object follows by ending the wait.
 */
#include "controls/progress/long_run_wait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

#include "platform/gbk/qstring_codec.h"
#include "tests/controls/progress/scripted_stop.h"
#include "tests/support/pictures.h"

namespace {

// Milliseconds that move only when a test adds to them. The function from Get refers to this
// object, so the clock must be declared before whatever uses it.
struct FakeClock {
  int64_t now = 100000;
  THZWaitRules::Clock Get() {
    return [this] { return now; };
  }
};

TEST(HZWaitRules, StepsThenCyclesAtMostOnceASecond) {
  FakeClock clock;
  THZWaitRules rules(clock.Get());
  rules.Begin();
  rules.SetRange(0, 50, 1);
  for (int i = 1; i <= THZWaitRules::kSteppedRecords; ++i)
    ASSERT_TRUE(rules.Step()) << i;
  // The bar's own step starts again at the minimum past its maximum.
  EXPECT_EQ(rules.Position(), 500 % 51);
  clock.now += 999;
  // One millisecond short of a second: the step is counted, giving 501, but nothing is due for
  // display.
  EXPECT_FALSE(rules.Step());
  EXPECT_EQ(rules.Counter(), 501);
  clock.now += 1;
  EXPECT_TRUE(rules.Step());
  // Past the stepped records the position comes from the count modulo the maximum: 502 % 50 = 2.
  EXPECT_EQ(rules.Position(), 502 % 50);
  EXPECT_FALSE(rules.Step());
  EXPECT_EQ(rules.ElapsedText(), "0小时0分1秒");
  clock.now += 204000;
  // 1000 + 204000 milliseconds since Begin are 205 seconds, or 3 minutes 25.
  EXPECT_EQ(rules.ElapsedText(), "0小时3分25秒");
}

TEST(HZWaitRules, RangeKeepsMinAtZeroAndMaxAtMin) {
  THZWaitRules rules;
  rules.SetRange(-5, 10, 1);
  EXPECT_EQ(rules.Min(), 0);
  EXPECT_EQ(rules.Max(), 10);
  rules.SetRange(20, 10, 1);
  EXPECT_EQ(rules.Max(), 20);
}

class HZWait : public testsupport::ScriptedStopTest {
protected:
  static std::string Text(const QLabel *label) { return gbk::FromQString(label->text()); }
};

TEST_F(HZWait, StopFromTheWindowRaisesAndLeavesNothingHalfDone) {
  QMainWindow main;
  auto *runAction = new QAction(QStringLiteral("Run"), &main);
  runAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  main.addAction(runAction);
  int menuRuns = 0;
  QObject::connect(runAction, &QAction::triggered, [&] { ++menuRuns; });
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  // Proves that the shortcut works beforehand; otherwise the count staying at 1 during the run
  // would prove nothing.
  QTest::keyClick(&main, Qt::Key_R, Qt::ControlModifier);
  ASSERT_EQ(menuRuns, 1) << "the menu's shortcut works while no run goes on";

  THZWaitObj wait;
  AnswerStop(true);
  std::vector<int> stored;
  bool mainEnabledWhileUnwinding = true;
  bool hiddenWhileUnwinding = false;
  // The user presses stop (and the menu's shortcut) while the run pumps.
  QTimer::singleShot(0, [&] {
    QTest::keyClick(&main, Qt::Key_R, Qt::ControlModifier);
    QTest::mouseClick(wait.GetForm()->BitBtn2, Qt::LeftButton);
  });
  const auto run = [&] {
    // Declared outside the try block, so the catch below still sees the wait running. It ends only
    // when the exception leaves this function.
    THZWaitScope scope(wait, "正在汇总...");
    std::vector<int> pending;
    wait.SetRange(0, 1000, 1, 0);
    try {
      for (int i = 0; i < 1000000; ++i) {
        pending.push_back(i);
        lib::StepProgress(&wait);
      }
    } catch (const lib::ECancelException &) {
      mainEnabledWhileUnwinding = main.isEnabled();
      hiddenWhileUnwinding = wait.IsHidden();
      throw;
    }
    // Results are handed over only after the last step, so a stop drops pending and leaves stored
    // empty.
    stored = std::move(pending);
  };
  EXPECT_THROW(run(), lib::ECancelException);

  EXPECT_EQ(Questions(), std::vector<std::string>{"确认终止|您确实希望终止吗？"});
  EXPECT_EQ(menuRuns, 1) << "the run's own menu must not start it again";
  EXPECT_FALSE(mainEnabledWhileUnwinding);
  EXPECT_TRUE(hiddenWhileUnwinding);
  EXPECT_TRUE(stored.empty());
  // Ended: the windows are back, nothing waits, the stop is forgotten.
  EXPECT_TRUE(main.isEnabled());
  EXPECT_FALSE(wait.Running());
  EXPECT_TRUE(wait.IsHidden());
  EXPECT_FALSE(wait.IsCancelled());
  EXPECT_NO_THROW(wait.CheckCancel());
}

TEST_F(HZWait, DeclinedStopGoesOn) {
  AnswerStop(false);
  THZWaitObj wait;
  THZWaitScope scope(wait, "正在汇总...");
  wait.ConfirmStop();
  EXPECT_FALSE(wait.IsCancelled());
  EXPECT_FALSE(wait.IsHidden());
  EXPECT_NO_THROW(wait.Step());
  EXPECT_EQ(Questions().size(), 1u);
}

TEST_F(HZWait, QuietStepsSeeTheStopOnlyWhenTheSecondHasPassed) {
  FakeClock clock;
  THZWaitObj wait(clock.Get());
  THZWaitScope scope(wait, "正在汇总...");
  // Uses up the steps that are shown every time; from here on the clock decides.
  for (int i = 0; i < THZWaitRules::kSteppedRecords; ++i)
    wait.Step();
  THZWaitForm *form = wait.GetForm();
  EXPECT_EQ(Text(form->Label4), "500");
  AnswerStop(true);
  wait.ConfirmStop();
  EXPECT_TRUE(wait.IsHidden());
  // Step 501 falls within the same second, so it neither shows its count nor notices the stop
  // already confirmed.
  EXPECT_NO_THROW(wait.Step());
  EXPECT_EQ(Text(form->Label4), "500");
  clock.now += 1000;
  // Step 502 is due: it updates the label first and then throws. CheckCancel below throws without
  // any time passing.
  EXPECT_THROW(wait.Step(), lib::ECancelException);
  EXPECT_EQ(Text(form->Label4), "502");
  EXPECT_THROW(wait.CheckCancel(), lib::ECancelException);
  // A new wait forgets the stop.
  wait.BeginWait("正在汇总...");
  EXPECT_NO_THROW(wait.Step());
  EXPECT_FALSE(wait.IsHidden());
}

TEST_F(HZWait, AdvanceSetsTheCount) {
  FakeClock clock;
  THZWaitObj wait(clock.Get());
  THZWaitScope scope(wait, "正在汇总...");
  lib::IProgress &progress = wait;
  progress.SetRange(0, 20, 1, 0);
  progress.Advance(10, 0);
  // Advance replaces the count here, so 10 and then 3 leave 3 and not 13.
  progress.Advance(3, 0);
  const THZWaitForm *form = wait.GetForm();
  EXPECT_EQ(Text(form->Label4), "3");
  EXPECT_EQ(form->ProgressBar1->value(), 3);
  EXPECT_EQ(progress.GetPosition(1), 3);
  clock.now += 205000;
  progress.Step(0);
  EXPECT_EQ(Text(form->Label2), "0小时3分25秒");
  EXPECT_EQ(Text(form->Label4), "4");
  progress.SetMessage("正在汇总报表：资产负债表");
  EXPECT_TRUE(testsupport::SavePicture(*wait.GetForm(), "THZWaitForm"));
}

} // namespace
