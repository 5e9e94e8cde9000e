/*
 * Pins the balloon hint at two levels. The layout functions are called with made-up metrics and a
 * made-up screen, so sizes and places can be compared to the pixel. The window tests then drive
 * the single shared hint on the real primary screen, where only relations to the point and to an
 * earlier geometry can be checked. Settings changed on that shared window outlive a test, so each
 * change is undone before the test ends.
 */
#include "controls/hints/hint_window.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include "platform/gui/font_service.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;

TEST(BalloonLayout, MeasuresLinesInTheHintFont) {
  gui::TScopedFixedMetrics fixed;
  const QFont font = gui::MakeFont({"宋体", 10, 0}); // 13 pixels: 6 a byte, lines 13 + 2
  const struct {
    const char *text;
    int screenWidth;
    QSize size;
  } cases[] = {
      {"ab", 800, {50, 35}},               // narrow: no widening, at least 50
      {"abcdefghij", 800, {80, 35}},       // 60 + 20
      {"abcdefghij\r\n啊", 800, {80, 50}}, // two lines
      {"abcdefghijabcdefghijabcdefghijabcdefghij", 200, {190, 50}}, // 260 wraps at 190
  };
  // Height is 15 a line plus 20, so 35 for one line and 50 for two, whether the break is in the
  // text or comes from wrapping. The last case needs 40 x 6 + 20 = 260, more than the 200 - 10
  // allowed.
  for (const auto &c : cases)
    EXPECT_EQ(MeasureBalloonText(font, c.text, c.screenWidth), c.size) << c.text;
}

TEST(BalloonLayout, TailFlipsAwayFromTheScreenEdges) {
  const QRect screen(0, 0, 800, 600);
  const QSize text(100, 35); // window 108 wide, 43 + 20 high
  const struct {
    QPoint point;
    int preferred;
    bool balloon;
    QRect window;
    int tail;
  } cases[] = {
      {{400, 300}, kTailBottomLeft, true, {390, 237, 108, 63}, kTailBottomLeft},
      {{400, 300}, kTailTopLeft, true, {390, 300, 108, 63}, kTailTopLeft},
      {{400, 300}, kTailTopRight, true, {302, 300, 108, 63}, kTailTopRight},
      {{400, 300}, kTailNone, true, {390, 300, 108, 43}, kTailNone},
      // Near the bottom right corner: above and left, tail bottom right.
      {{790, 590}, kTailBottomLeft, true, {681, 527, 108, 63}, kTailBottomRight},
      {{400, 10}, kTailBottomLeft, true, {390, 10, 108, 63}, kTailTopLeft},
      {{5, 590}, kTailTopLeft, true, {6, 527, 108, 63}, kTailBottomLeft},
      // Without the balloon: no tail room, 2 pixels of margin, tail 0.
      {{400, 300}, kTailBottomLeft, false, {390, 300, 104, 39}, kTailTopLeft},
  };
  // A left tail puts the window 10 pixels left of the point (400 - 10 = 390), a right tail lets it
  // end 10 past it (302 + 108 = 410). At a side edge it stands clear of the point instead: 681 +
  // 108 = 789 for x 790, and 6 for x 5.
  for (const auto &c : cases) {
    const TBalloonPlace place = PlaceBalloon(c.point, text, c.preferred, c.balloon, screen);
    EXPECT_EQ(place.Window, c.window) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(place.Tail, c.tail) << c.point.x() << "," << c.point.y();
  }
  // 20 + 8 would give 28, so the width is raised to its minimum of 55.
  EXPECT_EQ(PlaceBalloon({400, 300}, {20, 25}, kTailTopLeft, true, screen).Window.width(), 55);
  // A tail on top takes the first 20 rows, so the body starts below them and keeps its 43.
  EXPECT_EQ(PlaceBalloon({400, 300}, text, kTailTopLeft, true, screen).Body, QRect(0, 20, 108, 43));
}

class HintWindow : public ::testing::Test {
protected:
  // The application has to exist before the primary screen can be asked for.
  void SetUp() override {
    testsupport::EnsureApplication("controls_tests");
    screen_ = QGuiApplication::primaryScreen()->geometry();
  }
  void TearDown() override { HideBalloonHint(); }
  QRect screen_;
};

TEST_F(HintWindow, ShowsOncePerPointAndText) {
  TCustomHintWindow &hint = GetBalloonHint();
  EXPECT_EQ(&hint, &GetBalloonHint());
  hint.ShowHint(300, 300, "");
  EXPECT_FALSE(hint.Shown());

  hint.ShowHint(300, 300, "本期应纳税额不得小于零");
  ASSERT_TRUE(hint.Shown());
  EXPECT_TRUE(hint.isVisible());
  EXPECT_TRUE(testsupport::SavePicture(hint, "TCustomHintWindow"));
  const QRect first = hint.geometry();
  // One pixel off in both directions with the same text counts as the same hint, so the window
  // stays put. Two pixels off, as in the next call, moves it.
  hint.ShowHint(301, 299, "本期应纳税额不得小于零");
  EXPECT_EQ(hint.geometry(), first);
  hint.ShowHint(302, 300, "本期应纳税额不得小于零");
  EXPECT_EQ(hint.geometry(), first.translated(2, 0));

  // Near the bottom right corner it opens above and left of the point.
  const QPoint corner = screen_.bottomRight() - QPoint(5, 5);
  hint.ShowHint(corner.x(), corner.y(), "合计");
  EXPECT_EQ(hint.Tail(), kTailBottomRight);
  EXPECT_LT(hint.geometry().right(), corner.x());
  EXPECT_LT(hint.geometry().bottom(), corner.y());
  EXPECT_TRUE(testsupport::SavePicture(hint, "TCustomHintWindow_BottomRight"));

  // A line wider than the screen takes the screen width less 10.
  hint.ShowHint(20, 300, std::string(400, 'W'));
  // The 8 is the frame around the text, the same that makes 108 of 100 in the layout cases.
  EXPECT_EQ(hint.width(), screen_.width() - 10 + 8);
}

TEST_F(HintWindow, HidesAfterItsDelayOrByTheCloseMark) {
  TCustomHintWindow &hint = GetBalloonHint();
  hint.ShowHint(300, 300, "提示");
  EXPECT_TRUE(hint.AutoHideTimer().isActive());
  EXPECT_EQ(hint.AutoHideTimer().interval(), 10000);

  // With keep set, showing must not leave the timer running. The point moves 20 pixels each time
  // so that the call is not taken for a repeat.
  hint.SetKeep(true);
  hint.ShowHint(320, 300, "提示");
  EXPECT_FALSE(hint.AutoHideTimer().isActive());
  hint.SetKeep(false);

  // One millisecond lets the real timer fire while the test waits. The default of 10000 is put
  // back below because the window is shared.
  hint.SetAutoHideDelay(1);
  hint.ShowHint(340, 300, "提示");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !hint.Shown(); }));
  EXPECT_FALSE(hint.isVisible());
  hint.SetAutoHideDelay(10000);

  hint.ShowHint(360, 300, "提示");
  QTest::mouseClick(&hint, Qt::LeftButton, {}, hint.CloseMark().center() + QPoint(0, 30));
  EXPECT_TRUE(hint.Shown()); // outside the close mark
  QTest::mouseClick(&hint, Qt::LeftButton, {}, hint.CloseMark().center());
  EXPECT_FALSE(hint.Shown());
}

} // namespace
