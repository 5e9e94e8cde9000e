/*
 * Exercises the shared tool tip window through the events a user would cause and through its
 * measuring and font setters. Tools are registered with a text or with an empty one, a help event
 * brings the tip up, and a mouse press takes it down. Tests share one window, so the tip is hidden
 * after each and the font is put back.
 */
#include "controls/hints/tool_tip.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;

class ToolTip : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
  void TearDown() override { GetToolTipWindow().hide(); }

  // Sends the help event directly, so the tip has been handled when this returns and no hover
  // delay is involved.
  static void Hover(QWidget &window) {
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), window.mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(&window, &event);
  }
};

TEST_F(ToolTip, HoveringShowsTheToolsTextAndAPressHidesIt) {
  THintWindow &tip = GetToolTipWindow();
  EXPECT_EQ(&tip, &GetToolTipWindow());
  QPushButton first, second;
  second.setToolTip(QString::fromUtf8(u8"下一条记录"));
  tip.AddTool(&first, "第一条记录");
  tip.AddTool(&second, ""); // asks the window
  EXPECT_TRUE(first.testAttribute(Qt::WA_AlwaysShowToolTips));
  Hover(first);
  EXPECT_TRUE(tip.isVisible());
  EXPECT_EQ(tip.TipText(), "第一条记录");
  EXPECT_TRUE(testsupport::SavePicture(tip, "THintWindow"));
  Hover(second);
  EXPECT_EQ(tip.TipText(), "下一条记录");
  QTest::mouseClick(&tip, Qt::RightButton, {}, QPoint(3, 3));
  EXPECT_FALSE(tip.isVisible());
}

TEST_F(ToolTip, WidthFollowsTheWidestLineWithinTheScreen) {
  gui::TScopedFixedMetrics fixed;
  THintWindow &tip = GetToolTipWindow();
  QPushButton button; // the tip's 宋体 10 points: 13 pixels, 6 a byte
  const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
  EXPECT_EQ(tip.MaxTipWidth(&button, "ab"), 50);
  // The wider line decides: ten characters of two bytes make 20 x 6 = 120. The case above needs
  // only 12 and gets the minimum of 50.
  EXPECT_EQ(tip.MaxTipWidth(&button, "ab\r\n一二三四五六七八九十"), 120);
  EXPECT_EQ(tip.MaxTipWidth(&button, std::string(1000, 'x')), screenWidth - 10);
}

TEST_F(ToolTip, FontSettersReapplyTheFont) {
  THintWindow &tip = GetToolTipWindow();
  tip.SetFontSize(12);
  tip.SetFontStyle(gui::kFontBold);
  // 12 points are 16 pixels at 96 dots per inch.
  EXPECT_EQ(tip.TipFont().pixelSize(), 16);
  EXPECT_TRUE(tip.TipFont().bold());
  tip.SetFontName("黑体");
  EXPECT_EQ(tip.FontSpec(), (gui::TFontSpec{"黑体", 12, gui::kFontBold}));
  // Back to the font the width test counts on, since its 6 pixels a byte hold for 10 points.
  tip.SetFontName("宋体");
  tip.SetFontSize(10);
  tip.SetFontStyle(0);
  EXPECT_EQ(tip.FontSpec(), (gui::TFontSpec{"宋体", 10, 0}));
}

} // namespace
