/*
 * Drives the designer's size, new-sheet and alignment dialogs as a user would, by focus changes,
 * key presses and button clicks, and compares texts, button states and returned values. Each
 * dialog is first built directly and inspected, then run through its calling function with queued
 * script steps that answer it. Message boxes are diverted into a list by the fixture, so a refusal
 * shows up as text to compare instead of a window that waits. Several checks hang on focus, so the
 * window must be active before anything is typed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <string>
#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/editor/align_dialog.h"
#include "designer/editor/size_dialogs.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::editor {
namespace {

using gbk::FromQString;
using gbk::ToQString;

class SizeDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_editor_tests");
    // The replacement box records "caption|text" and answers IDOK at once, so a refusal cannot
    // block the run. It captures this, which is why TearDown must take it out before the fixture
    // goes.
    common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view caption, unsigned, QWidget *) {
          boxes.push_back(std::string(caption) + "|" + std::string(text));
          return int(lib::IDOK);
        });
  }
  void TearDown() override { common::SetDesignerBoxFunction(nullptr); }

  static void Show(QDialog &dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // A fatal failure here ends only Show, not the test that called it. Focus checks mean nothing
    // in an inactive window, hence the wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
  // Types the text into the box and leaves it for the other one.
  static void TypeAndLeave(QLineEdit *box, const char *text, QLineEdit *next) {
    // Events are processed after each focus change so that the focus handlers have run before the
    // next step. Selecting all first makes the typed text replace the old one.
    box->setFocus();
    QApplication::processEvents();
    box->selectAll();
    QTest::keyClicks(box, ToQString(text));
    next->setFocus();
    QApplication::processEvents();
  }

  std::vector<std::string> boxes;
};

TEST_F(SizeDialogsTest, TheSizeDialogConvertsBothWaysAndRefusesBadTexts) {
  TInputStringDlg dialog("从1行到3行的行高：", "行高:", "38", 6);
  EXPECT_EQ(dialog.CmBox()->text(), "1.00");
  EXPECT_EQ(dialog.PointsBox()->maxLength(), 6);
  Show(dialog);
  EXPECT_TRUE(dialog.PointsBox()->hasFocus());
  testsupport::SavePicture(dialog, "size_dialog");

  // The steps build on each other: each starts from the texts the last one left. The figures fit
  // 38 points to the centimetre, so 2.5 gives 95, 3 gives 114 and -5 gives -0.13. A refused text
  // stays in its box and the other box keeps its value, as with "1e2", where the points remain -5.
  struct {
    bool cmBox;
    const char *text;
    const char *points;
    const char *cm;
    const char *message; // nullptr: none
  } steps[] = {
      {true, "1", "38", "1", nullptr},
      {true, "2.5", "95", "2.5", nullptr},
      {false, "-5", "-5", "-0.13", nullptr}, // the commands refuse negatives themselves
      {true, "1e2", "-5", "1e2", "错误|行高:(厘米数)必须为数值!"},
      // The box keeps the focus until its text is right.
      {true, "3", "114", "3", nullptr},
      {false, "12a", "12a", "3", "错误|行高:(点数)必须为整数!"},
  };
  for (const auto &s : steps) {
    boxes.clear();
    QLineEdit *box = s.cmBox ? dialog.CmBox() : dialog.PointsBox();
    QLineEdit *other = s.cmBox ? dialog.PointsBox() : dialog.CmBox();
    TypeAndLeave(box, s.text, other);
    EXPECT_EQ(FromQString(dialog.PointsBox()->text()), s.points) << s.text;
    EXPECT_EQ(FromQString(dialog.CmBox()->text()), s.cm) << s.text;
    if (s.message) {
      // Fatal, because front() on an empty list would be undefined.
      ASSERT_FALSE(boxes.empty()) << s.text;
      EXPECT_EQ(boxes.front(), s.message);
      EXPECT_TRUE(box->hasFocus()) << "the focus goes back to the box";
    } else {
      EXPECT_TRUE(boxes.empty()) << s.text << ": " << boxes.front();
    }
  }
  // "确定" refuses while a box fails.
  boxes.clear();
  // The last step left "12a" in the points box, which is the failure this click must meet.
  dialog.OkButton()->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(boxes.empty());
  dialog.close();

  // Through the call, answered by script: the centimetres typed reach the
  // points on "确定".
  testsupport::TScriptedDialogs script;
  // The step is queued before the call, since InputSizeDialog returns only after its dialog has
  // been answered. click() does not itself move the focus, so the centimetre box is still being
  // edited when the button acts.
  script.Then([](QDialog &d) {
    auto &size = static_cast<TInputStringDlg &>(d);
    size.CmBox()->setFocus();
    size.CmBox()->setText("2.5");
    size.OkButton()->click();
  });
  std::string result;
  ASSERT_TRUE(InputSizeDialog("输入左边空", "左边空:", "5", 15, result));
  // 2.5 * 38 = 95, so the answer comes from the centimetres and not from the initial "5".
  EXPECT_EQ(result, "95");
  EXPECT_EQ(script.captions.front(), ToQString("输入左边空"));
}

TEST_F(SizeDialogsTest, TheNewSheetDialogEnablesItsButtonByTheRules) {
  TSetNewRPForm dialog(20, 8, 25, 80, false, false);
  EXPECT_EQ(dialog.windowTitle(), ToQString("表样行列"));
  // 25 points / 38 is 0.658, shown with two decimals as 0.66.
  EXPECT_EQ(dialog.RowHMM->text(), "0.66");
  EXPECT_FALSE(dialog.TotalRow->isEnabled());
  EXPECT_TRUE(dialog.OkButton->isEnabled());
  Show(dialog);
  testsupport::SavePicture(dialog, "new_sheet_size_dialog");
  // The cases run on one form, and each bad value is mended in the same box before another box is
  // used. Otherwise the button would stay disabled because of an earlier case. The pairs mark the
  // limits: 254 rows pass and 255 do not, a height of 15 passes and 14 does not.
  struct {
    QLineEdit *box;
    const char *text;
    bool ok;
  } cases[] = {
      {dialog.Row, "254", true},     {dialog.Row, "255", false},    {dialog.Row, "0", false},
      {dialog.Row, "1", true},       {dialog.Col, "x", false},      {dialog.Col, "8", true},
      {dialog.RowH, "14", false},    {dialog.RowH, "15", true},     {dialog.ColW, "7.5", false},
      {dialog.ColW, "80", true},     {dialog.RowHMM, "0.3", false}, {dialog.RowHMM, "1", true},
      {dialog.ColWMM, "abc", false}, {dialog.ColWMM, "2.5", true}};
  for (const auto &c : cases) {
    c.box->setFocus();
    QApplication::processEvents();
    c.box->selectAll();
    QTest::keyClicks(c.box, ToQString(c.text));
    // The box still has the focus here, so the button has to follow the typing and not wait for
    // the box to be left.
    EXPECT_EQ(dialog.OkButton->isEnabled(), c.ok)
        << c.box->objectName().toStdString() << " " << c.text;
  }
  // The heights and widths in points were last typed as 15 and 80, so these values can only come
  // from the centimetre boxes.
  EXPECT_EQ(dialog.RowH->text(), "38") << "1 cm";
  EXPECT_EQ(dialog.ColW->text(), "95") << "2.5 cm";
  // A wrong box keeps the focus.
  dialog.Row->setFocus();
  dialog.Row->setText("0");
  dialog.Col->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(dialog.Row->hasFocus());
  dialog.close();

  testsupport::TScriptedDialogs script;
  script.Then([](QDialog &d) {
    auto &form = static_cast<TSetNewRPForm &>(d);
    form.Row->setText("30");
    form.ColW->setFocus();
    form.ColW->setText("100");
    form.OkButton->click();
  });
  int rows = 20, cols = 8, height = 25, width = 80;
  ASSERT_TRUE(ShowSheetSizeDialog(rows, cols, height, width, false, true));
  EXPECT_EQ(script.captions.front(), ToQString("信息表行列属性"));
  // Only the rows and the width were edited; columns and height must come back as they went in.
  EXPECT_EQ((std::vector{rows, cols, height, width}), (std::vector{30, 8, 25, 100}));
}

TEST_F(SizeDialogsTest, TheAlignmentDialogGivesBothChoices) {
  TAlignForm dialog;
  testsupport::SavePicture(dialog, "align_dialog");
  // The vertical choices are numbered on from the horizontal ones, starting at 5. Vertical[4]
  // below therefore gives 5 + 4 = 9, while Horizontal[3] gives plain 3.
  EXPECT_EQ(dialog.HorizontalChoice(), 0);
  EXPECT_EQ(dialog.VerticalChoice(), 5);
  testsupport::TScriptedDialogs script;
  script.Then([](QDialog &d) {
    auto &form = static_cast<TAlignForm &>(d);
    form.Horizontal[3]->setChecked(true);
    form.Vertical[4]->setChecked(true);
    form.accept();
  });
  // Each dialog that opens takes the next step, so this one answers the second AskAlignment, which
  // must then return false.
  script.Then([](QDialog &d) { d.reject(); });
  int horizontal = -1, vertical = -1;
  ASSERT_TRUE(AskAlignment(horizontal, vertical));
  EXPECT_EQ(script.captions.front(), ToQString("对齐"));
  EXPECT_EQ((std::pair{horizontal, vertical}), (std::pair{3, 9}));
  EXPECT_FALSE(AskAlignment(horizontal, vertical));
}

} // namespace
} // namespace designer::editor
