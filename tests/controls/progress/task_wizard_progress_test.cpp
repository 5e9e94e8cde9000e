/*
 * Checks two progress windows through the interface that long operations use. The task window has
 * one bar, ignores work reported for another and offers no way to stop. The wizard form hands out
 * two sinks that drive its bars and share its cancel flag. Callers may keep those sinks after the
 * form is destroyed, so the last part calls them without it.
 */
#include "controls/progress/task_wait.h"
#include "controls/progress/wizard_progress.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include <memory>

#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

class TaskAndWizardProgress : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
};

TEST_F(TaskAndWizardProgress, TaskWaitKeepsToBarZeroAndCannotBeStopped) {
  controls::TfmWait wait;
  lib::IProgress &sink = wait;
  sink.SetRange(0, 10, 4, 0);
  // Bar 1 does not exist here, so this range is dropped and the maximum stays 10. The step and
  // advance on bar 1 below are dropped too.
  sink.SetRange(0, 99, 1, 1);
  EXPECT_EQ(wait.PB1->maximum(), 10);
  sink.Step(0);
  sink.Step(1);
  sink.Advance(3, 1);
  EXPECT_EQ(sink.GetPosition(1), 4) << "GetPosition answers bar 0 for any bar";
  sink.Step(0);
  sink.Step(0);
  // From 4 the two steps give 8 and then 12, which is past 10 and so becomes 0.
  EXPECT_EQ(wait.PB1->value(), 0) << "past the maximum the bar starts again";
  sink.SetRange(5, 1, 1, 0);
  EXPECT_EQ(sink.GetMax(0), 5);
  EXPECT_FALSE(sink.IsCancelled());
  EXPECT_NO_THROW(sink.CheckCancel());

  wait.show();
  wait.SetTitle("正在打开任务......");
  sink.SetMessage("正在打开报表：资产负债表");
  sink.SetDetail("读取公式");
  EXPECT_TRUE(testsupport::SavePicture(wait, "TfmWait"));
  // The window refuses to close while it waits; only hide takes it away, and that also clears
  // Label3.
  EXPECT_FALSE(wait.close());
  EXPECT_TRUE(wait.isVisible());
  wait.hide();
  EXPECT_TRUE(wait.Label3->text().isEmpty());
}

TEST_F(TaskAndWizardProgress, WizardSinksDriveTheirBarsAndStopOnTheOwnersFlag) {
  auto form = std::make_unique<controls::TfrmVclProgress2>();
  lib::TIntfRef<lib::IProgress> main = form->MainProgress();
  lib::TIntfRef<lib::IProgress> second = form->SecondProgress();
  main->SetRange(0, 100, 10, 0);
  // The main sink reaches both bars by index. This 50 is then replaced by the 20 set through the
  // second sink.
  main->SetRange(0, 50, 5, 1);
  second->SetRange(0, 20, 2, 0);
  EXPECT_EQ(form->ProgressBar1->maximum(), 100);
  EXPECT_EQ(form->ProgressBar2->maximum(), 20) << "the second sink always means the second bar";
  main->Step(0);
  second->Step(0);
  second->SetPosition(99, 0);
  EXPECT_EQ(form->ProgressBar1->value(), 10);
  EXPECT_EQ(second->GetPosition(0), 20) << "capped at the maximum";
  main->SetMessage("正在导入");
  main->SetDetail("第一行");
  form->Label14->setText(gbk::ToQString("导入其他系统的数据"));
  controls::ShowSecondBar(form.get(), false);
  EXPECT_TRUE(form->ProgressBar2->isHidden());
  EXPECT_TRUE(testsupport::SavePicture(*form, "TfrmVclProgress2"));

  EXPECT_FALSE(main->IsCancelled());
  // Set from the event loop, so the flag is still false when CheckCancel is called and it must
  // process events to see it.
  QTimer::singleShot(0, [&] { form->Cancelled = true; });
  EXPECT_THROW(main->CheckCancel(), lib::ECancelException) << "the stop comes in while it pumps";
  EXPECT_TRUE(second->IsCancelled());

  // Sinks held past their form do nothing.
  form.reset();
  // The references keep the sinks alive without their form, so steps and checks must return
  // quietly and the handle must be null.
  EXPECT_NO_THROW(main->Step(0));
  EXPECT_NO_THROW(main->CheckCancel());
  EXPECT_EQ(main->GetHandle(), nullptr);
}

} // namespace
