/*
 * Tests the bar arithmetic without a window, and the log with a plain text control. A scaled bar
 * keeps the true position and hands its control a divided one, while the gauge goes back to its
 * minimum when it reaches the end.
 */
#include "controls/progress/progress_bars.h"
#include "controls/progress/progress_log.h"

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
  // The divisor is the power of ten that brings the maximum within 65535: for 1000000, 10 still
  // leaves 100000, so 100 is taken.
  for (const Case &c : cases)
    EXPECT_EQ(controls::BarDivisor(c.max), c.divisor) << c.max;

  controls::TScaledBar bar;
  bar.SetRange(0, 1000000, 1);
  EXPECT_EQ(bar.ControlMax(), 10000);
  bar.Advance(999);
  // 999 / 100 is cut to 9; the control moves on only at 1000.
  EXPECT_EQ(bar.ControlPosition(), 9);
  bar.SetPosition(-5);
  EXPECT_EQ(bar.Position(), 0);
  bar.SetPosition(1000001);
  EXPECT_EQ(bar.Position(), 1000000);
  // The sum would not fit in 32 bits, yet the position must stop at the maximum and not wrap to a
  // negative number.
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
  // 6 + 4 reaches 10, and reaching the maximum is enough to go back to 2.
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
  // The loop left one line more than the limit. The next append clears the log first, so only the
  // new line remains.
  controls::AppendLogLine(&log, "最后");
  EXPECT_EQ(log.blockCount(), 1);
  EXPECT_EQ(gbk::FromQString(log.toPlainText()), "最后");
}

} // namespace
