/*
 * Checks the message boxes, the question box with its own buttons and check boxes, the information
 * window and the text measuring behind them. Dialog tests queue one answer for each box that is
 * expected, then make the calls and compare return values, captions and texts. A call that should
 * show nothing gets no answer in the queue, so the number and order of the answers are part of the
 * check. Layout and measuring are tested by plain calls with worked pixel values.
 */
#include "controls/dialogs/message_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/dialogs/text_extent.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using testsupport::TScriptedDialogs;

QString Q(const char *gbkText) {
  return gbk::ToQString(gbkText);
}

// Clicks the message box's button of that kind, or closes the box when
// none is given.
TScriptedDialogs::Answer Press(QMessageBox::StandardButton which, const char *picture = nullptr) {
  // Captured by value, because the answer runs long after Press has returned.
  return [which, picture](QDialog &dialog) {
    auto &box = dynamic_cast<QMessageBox &>(dialog);
    if (picture) {
      EXPECT_TRUE(testsupport::SavePicture(box, picture));
    }
    if (which == QMessageBox::NoButton)
      box.reject();
    else
      box.button(which)->click();
  };
}

class MessageBoxes : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
};

TEST_F(MessageBoxes, CaptionsAndAnswers) {
  TScriptedDialogs dialogs;
  // Seven answers serve nine calls, since two of the ShowError calls below must open no box.
  dialogs.Then(Press(QMessageBox::Yes, "AskYesNo"))
      .Then(Press(QMessageBox::No))
      .Then(Press(QMessageBox::NoButton))
      .Then(Press(QMessageBox::Ok, "ShowWarning"))
      .Then(Press(QMessageBox::Ok, "ShowInfo"))
      .Then(Press(QMessageBox::Ok, "ShowError"))
      .Then(Press(QMessageBox::NoButton));
  EXPECT_TRUE(AskYesNo("是否覆盖?"));
  EXPECT_FALSE(AskYesNo("是否覆盖?"));
  EXPECT_FALSE(AskStopOperation()); // closed without a choice is No
  ShowWarning("数据有误");
  ShowInfo("已完成");
  ShowError("Cancel"); // only the exact word is a stop
  // The lower-case word and the empty text both return without a box. "Cancel" with a capital is
  // an ordinary message and is shown.
  ShowError("cancel");
  ShowError("");
  ShowInfoBox("标题", "内容");
  // The error box has no caption: a blank title, never the program's name.
  const std::vector<QString> captions = {Q("请确定"), Q("请确定"), Q("请确定"), Q("警告"),
                                         Q("信息"),   " ",         Q("标题")};
  // The whole list is compared, so an extra or a missing box fails here as well.
  EXPECT_EQ(dialogs.captions, captions);
  EXPECT_EQ(dialogs.texts[2], Q("您确定要停止正进行的操作并退出吗？"));
  EXPECT_EQ(dialogs.texts[3], Q("数据有误"));
  EXPECT_EQ(dialogs.texts[5], "Cancel");
}

TEST_F(MessageBoxes, QuestionBoxLayoutFollowsTheMessageSize) {
  const QSize check(100, 20);
  const QSize button(75, 25);
  // A short message takes the least size: 240 + 100 wide.
  TQuestionBoxLayout small = LayoutQuestionBox(QSize(60, 16), {}, {}, 2, button);
  // The message is only 16 high but counts as 50. Then come 17 below it and 65 for the button row.
  EXPECT_EQ(small.box, QSize(340, 50 + 17 + 65));
  // QRect's right edge is the last pixel inside, hence the + 1. Buttons are lined up from the
  // right: the last one covers 250 to 325, and with a gap of 5 the first covers 170 to 245.
  EXPECT_EQ(small.buttons[1].right() + 1, 240 + 85);
  EXPECT_EQ(small.buttons[0].right() + 1 + 5, small.buttons[1].left());
  EXPECT_EQ(small.buttons[0].top(), 50 + 17 + 5);
  // Places beyond the number of buttons stay empty.
  EXPECT_TRUE(small.buttons[2].isEmpty());
  // Check boxes stack under the message, the second 5 pixels apart.
  TQuestionBoxLayout full = LayoutQuestionBox(QSize(300, 80), check, check, 4, button);
  EXPECT_EQ(full.checks[0].top(), 80 + 17);
  EXPECT_EQ(full.checks[1].top(), 80 + 17 + 20 + 5);
  // The two check boxes take 20 + 5 + 20 = 45. Without any, as above, that part of the height
  // disappears.
  EXPECT_EQ(full.buttons[0].top(), 80 + 17 + 45 + 5);
  EXPECT_EQ(full.buttons[3].right() + 1, 300 + 85);
  EXPECT_EQ(full.box, QSize(400, 80 + 17 + 45 + 65));
}

TEST_F(MessageBoxes, QuestionBoxAnswersButtonAndChecks) {
  struct Case {
    const char *checks;
    const char *buttons;
    int initial;
    bool exclusive;
    int press;  // button index, -1 closes the box
    int toggle; // check box index to click first, -1 none
    int answer;
  };
  // The answer joins one code for the button or for closing with a flag for each checked box.
  // Closing the box keeps the flags, so the fourth row still reports both.
  const std::vector<Case> cases = {
      {"", "是\r\n否", 0, false, 1, -1, kAskButton2},
      {"", "是\r\n否", 0, false, -1, -1, kAskClosed},
      {"全部\r\n记住", "1\r\n2\r\n3\r\n4", 0, false, 3, 0, kAskButton4 | kAskCheck1},
      {"全部\r\n记住", "1\r\n2\r\n3", kAskCheck1 | kAskCheck2, false, -1, -1,
       kAskClosed | kAskCheck1 | kAskCheck2},
      // Exclusive: checking the second clears the first.
      {"全部\r\n记住", "1\r\n2", kAskCheck1, true, 0, 1, kAskButton1 | kAskCheck2},
  };
  for (const Case &c : cases) {
    TScriptedDialogs dialogs;
    int shownButtons = 0;
    dialogs.Then([&](QDialog &dialog) {
      auto &box = dynamic_cast<TQuestionBox &>(dialog);
      for (int i = 0; i < 4; ++i)
        shownButtons += box.Button(i) != nullptr;
      // The check box has to be clicked first, because the button closes the dialog.
      if (c.toggle >= 0)
        box.CheckBox(c.toggle)->click();
      if (c.press >= 0)
        box.Button(c.press)->click();
      else
        box.reject();
    });
    EXPECT_EQ(
        AskWithButtonsEx("要继续吗?", "询问", c.checks, c.buttons, nullptr, c.initial, c.exclusive),
        c.answer)
        << c.buttons << " " << c.press;
    // Each line of the button text makes one button, so there is one more than there are line
    // breaks.
    EXPECT_EQ(shownButtons,
              static_cast<int>(std::count(c.buttons, c.buttons + strlen(c.buttons), '\n')) + 1);
  }
  TQuestionBox box("本表数据已修改,是否保存?", "请确定", "以后不再询问", "保存\r\n不保存\r\n取消",
                   0, false, nullptr);
  // Built without being run. Its message is short, so the least width of 340 applies.
  EXPECT_EQ(box.width(), 340);
  EXPECT_TRUE(testsupport::SavePicture(box, "AskWithButtons"));
}

TEST_F(MessageBoxes, InfoWindowShowsTheText) {
  TScriptedDialogs dialogs;
  QString shown;
  dialogs.Then([&](QDialog &dialog) {
    // The third argument of ShowInfo opens this window in place of a message box. The cast to a
    // reference throws if another dialog appears.
    auto &form = dynamic_cast<TInfoForm &>(dialog);
    shown = form.Memo()->toPlainText();
    EXPECT_TRUE(form.Memo()->isReadOnly());
    EXPECT_TRUE(testsupport::SavePicture(form, "TInfoForm"));
    form.CloseButton()->click();
  });
  ShowInfo("第一行\r\n第二行", nullptr, true);
  EXPECT_EQ(dialogs.captions.at(0), Q("信息"));
  // Qt's text edit gives line breaks back as a single line feed.
  EXPECT_EQ(shown, Q("第一行\n第二行"));
}

TEST_F(MessageBoxes, TextExtents) {
  // The rules are the font service's; here the boxes' form of them.
  gui::TScopedFixedMetrics fixed; // 6 pixels a byte, lines 12 high
  QFont font;
  font.setPixelSize(12);
  // The widest line has 4 bytes, 4 * 6 = 24. The break at the end opens an empty third line, so
  // the height is 3 * 12.
  EXPECT_EQ(TextExtent("iiii\r\nWW\r\n", &font), QSize(24, 36));
  // Wrapped lines are 14 high, 2 more than the font. "WWWW" counts as three of them, although its
  // 24 pixels would fill two lines of 12 exactly, and "W" adds the fourth.
  EXPECT_EQ(WrappedTextExtent("WWWW\r\nW", 12, &font), QSize(12, 3 * 14 + 14));
  // Without a font, the application's.
  const QFont appFont = QApplication::font();
  QFont big = appFont;
  big.setPixelSize(20);
  // The application font is shared by the whole test program, so it is put back at the end.
  QApplication::setFont(big);
  // At 20 pixels a byte is 10 wide, and a wrapped line is again 2 higher, 22.
  EXPECT_EQ(TextExtent("ab"), QSize(20, 20));
  EXPECT_EQ(WrappedTextExtent("ab", 100), QSize(20, 22));
  QApplication::setFont(appFont);
}

} // namespace
