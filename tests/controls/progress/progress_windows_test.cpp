#include "controls/progress/page_progress.h"
#include "controls/progress/progress_bars.h"
#include "controls/progress/progress_log.h"
#include "controls/progress/res_progress.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>

#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

TEST(ProgressBars, LargeRangesAreShownDivided) {
  struct Case {
    int32_t max, divisor;
  } cases[] = {{65535, 1}, {65536, 10}, {1000000, 100}, {INT32_MAX, 100000}};
  for (const Case &c : cases)
    EXPECT_EQ(controls::BarDivisor(c.max), c.divisor) << c.max;

  controls::TScaledBar bar;
  bar.SetRange(0, 1000000, 1);
  EXPECT_EQ(bar.ControlMax(), 10000);
  bar.Advance(999);
  EXPECT_EQ(bar.ControlPosition(), 9);
  bar.SetPosition(-5);
  EXPECT_EQ(bar.Position(), 0);
  bar.SetPosition(1000001);
  EXPECT_EQ(bar.Position(), 1000000);
  bar.Advance(INT32_MAX);
  EXPECT_EQ(bar.Position(), 1000000);
}

TEST(ProgressBars, GaugeStartsAgainAtItsMinimum) {
  controls::TCyclingGauge gauge;
  gauge.SetRange(-3, 10, 0);
  EXPECT_EQ(gauge.Min(), 0);
  gauge.SetRange(2, 10, 4);
  gauge.SetPosition(2);
  gauge.Step();
  EXPECT_EQ(gauge.Position(), 6);
  gauge.Step();
  EXPECT_EQ(gauge.Position(), 2) << "at the maximum it starts again";
  gauge.SetRange(5, 1, 1);
  EXPECT_EQ(gauge.Max(), 5);
}

class ProgressWindows : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
};

TEST_F(ProgressWindows, LogIsEmptiedPastItsLimit) {
  QPlainTextEdit log;
  for (int i = 0; i <= controls::kMaxLogLines; ++i)
    controls::AppendLogLine(&log, std::to_string(i));
  EXPECT_EQ(log.blockCount(), controls::kMaxLogLines + 1);
  controls::AppendLogLine(&log, "最后");
  EXPECT_EQ(log.blockCount(), 1);
  EXPECT_EQ(gbk::FromQString(log.toPlainText()), "最后");
}

TEST_F(ProgressWindows, ResProgressStoppedFromItsButton) {
  QMainWindow main;
  main.show();
  controls::TResProgress progress;
  int handlerCalls = 0;
  progress.SetCancelButton(true, [&] { ++handlerCalls; });
  progress.Show();
  progress.Show();
  EXPECT_FALSE(main.isEnabled());
  progress.SetCaption("正在处理");
  progress.SetMessage("正在读取数据");
  progress.SetMessage("");
  EXPECT_EQ(gbk::FromQString(progress.Window()->Message->text()), "正在读取数据");
  progress.SetRange(0, 1000000, 1, 0);
  EXPECT_EQ(progress.Window()->Bar->maximum(), 10000);
  progress.SetPosition(-5, 0);
  EXPECT_EQ(progress.GetPosition(0), 0);
  progress.SetPosition(1000001, 0);
  EXPECT_EQ(progress.Window()->Bar->value(), 10000);
  progress.SetRange(0, 100, 1, 1); // the window has no second bar
  EXPECT_EQ(progress.GetMax(1), 100);
  EXPECT_EQ(progress.Window()->Bar->maximum(), 10000);
  progress.SetDetail("第一行");
  EXPECT_TRUE(testsupport::SavePicture(*progress.Window(), "TResProgress"));

  progress.SetRange(0, 100, 1, 0);
  QTimer::singleShot(0,
                     [&] { QTest::mouseClick(progress.Window()->CancelButton, Qt::LeftButton); });
  int done = 0;
  const auto run = [&] {
    for (; done < 100; ++done)
      lib::StepProgress(&progress);
  };
  EXPECT_THROW(run(), lib::ECancelException);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_TRUE(progress.IsCancelled());

  // Shown twice, so the first Hide keeps the windows disabled.
  progress.Hide();
  EXPECT_FALSE(main.isEnabled());
  EXPECT_TRUE(progress.Window()->isVisible());
  progress.Hide();
  EXPECT_TRUE(main.isEnabled());
  EXPECT_FALSE(progress.Window()->isVisible());
  EXPECT_TRUE(progress.Window()->Log->toPlainText().isEmpty());
  progress.Show();
  EXPECT_FALSE(progress.IsCancelled()) << "a new Show clears the stop";
}

TEST_F(ProgressWindows, VclProgressAskingDoesNotCancel) {
  QWidget page;
  auto *progress = new controls::TVCLProgress(&page);
  progress->resize(360, 200);
  page.resize(360, 200);
  page.show();
  lib::IProgress &sink = *progress;
  sink.SetRange(0, 3, 1, 0);
  EXPECT_FALSE(sink.IsCancelled());
  EXPECT_FALSE(sink.IsCancelled()) << "asking must not stop the run";
  EXPECT_NO_THROW(sink.Step(0));
  EXPECT_NO_THROW(sink.Step(0));
  EXPECT_NO_THROW(sink.Step(0));
  EXPECT_EQ(sink.GetPosition(0), 0) << "past the maximum it starts again";
  sink.SetMessage("正在导入");
  sink.SetDetail("第一行");
  sink.SetDetail("第二行");
  EXPECT_EQ(progress->LogMemo->blockCount(), 2);
  EXPECT_TRUE(testsupport::SavePicture(*progress, "TVCLProgress"));

  EXPECT_TRUE(progress->Cancel());
  EXPECT_TRUE(sink.IsCancelled());
  EXPECT_THROW(sink.Step(0), lib::ECancelException);
  EXPECT_THROW(sink.CheckCancel(), lib::ECancelException);
  sink.SetRange(0, 3, 1, 0);
  EXPECT_NO_THROW(sink.CheckCancel()) << "a new range clears the stop";
}

} // namespace
