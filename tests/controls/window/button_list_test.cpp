/*
 * Tests a button that can be drawn by its owner and a list box that works out its horizontal
 * extent. The button's clicks and drawing come back through handlers, and an exception in a click
 * handler ends as a message box. The list box is checked for rows, their attached numbers and
 * widths.
 */
#include "controls/window/button_list.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "platform/gui/font_service.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using namespace controls;

class ButtonList : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
};

TEST_F(ButtonList, ButtonClicksAndDrawsItself) {
  TRpButton button;
  button.resize(60, 24);
  button.SetText("确定");
  int clicks = 0;
  button.OnClick = [&](TWindow *) {
    // The count rises before the throw, so the failing second click is counted as well.
    if (++clicks == 2)
      throw rtl::Exception("按钮失败");
  };
  QTest::mouseClick(button.Button(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  {
    // The answer to the box must be scripted before the key is sent, because the box opens while
    // the click is being handled.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { box.accept(); });
    QTest::keyClick(button.Button(), Qt::Key_Space); // a failing click goes to the box
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0], QString::fromUtf8(u8"按钮失败"));
  }
  EXPECT_EQ(clicks, 2);

  int draws = 0;
  button.OnDrawItem = [&](TRpButton *, const TDrawItem &item) {
    ++draws;
    item.Painter->fillRect(item.Rect, Qt::darkGreen);
    item.Painter->setPen(Qt::white);
    item.Painter->drawText(item.Rect, Qt::AlignCenter, QStringLiteral("OK"));
  };
  EXPECT_TRUE(testsupport::SavePicture(button, "TRpButton"));
  EXPECT_GT(draws, 0);
  const QImage image = button.grab().toImage();
  // The point is near the corner, away from the centred text, so it shows the handler's own fill.
  EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::darkGreen));
}

TEST_F(ButtonList, ListBoxItemsDataAndExtent) {
  gui::TScopedFixedMetrics fixed;
  TRpListBox box;
  box.List()->setFont(gui::MakeFont({"宋体", 9, 0})); // 12 pixels: the sample is 60 wide
  // The extent is 100 plus the larger of the given width and the widest item. The empty list gives
  // 40 + 100; later the 60 wide item gives 160, and a given 70 gives 170.
  EXPECT_EQ(ListBoxExtentWidth(box.List(), 40), 140);
  EXPECT_EQ(box.GetItemIndex(), -1);
  EXPECT_EQ(box.AddString("资产负债表"), 0); // 10 bytes: 60
  EXPECT_EQ(box.AddString("abc"), 1);        // 18
  box.SetItemData(1, 42);
  EXPECT_EQ(box.GetItemData(1), 42);
  EXPECT_EQ(box.GetItemData(0), 0);
  // A row that does not exist gives 0, the same as a row without data.
  EXPECT_EQ(box.GetItemData(5), 0);
  EXPECT_EQ(ListBoxExtentWidth(box.List(), 0), 160);
  EXPECT_EQ(ListBoxExtentWidth(box.List(), 70), 170);
  box.List()->setCurrentRow(1);
  EXPECT_EQ(box.GetItemIndex(), 1);
  SetListBoxExtent(box.List());
  EXPECT_EQ(box.List()->item(0)->sizeHint().width(), 160);
}

} // namespace
