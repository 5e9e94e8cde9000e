/*
 * Drives a property grid through simulated clicks and key presses and checks the current row, the
 * in-place editor, the drop-down list and the stored values. The fixture fills the grid with eight
 * properties in rows 0 to 7, and the tests address them by row number, so a changed order in SetUp
 * shifts the expectations. A caption click puts the editor on the value cell, keys or the list
 * change its text, and a commit can pass through the owner's callback before GetValue shows the
 * result. Colour dialogs are answered by a script, since nobody is there to close them.
 */
#include "controls/grids/property_view.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QTest>

#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using namespace controls;

// The application must be there before the fixture's grid.
struct PropertyViewApplication {
  PropertyViewApplication() { testsupport::EnsureApplication("controls_tests"); }
};

// Base classes are constructed before members, so the PropertyViewApplication base runs before the
// grid, a widget, is created. SetUp would be too late for this, because the member already exists
// by then.
class PropertyView : public ::testing::Test, private PropertyViewApplication {
protected:
  void SetUp() override {
    grid.resize(260, 240);
    grid.AddProperty("名称", "Name", "", "单元格");
    grid.AddProperty("宽度", "Width", "integer", "12");
    grid.AddProperty("字体", "Font", "custom", "宋体");
    // The dotted names make rows 3 and 4 children of Font in row 2. They start folded, so Down
    // from row 2 lands on row 5.
    grid.AddProperty("字号", "Font.Size", "float", "9");
    grid.AddProperty("粗体", "Font.Bold", "boolean", "否", "否,是");
    grid.AddProperty("背景色", "Color", "colorenum", "FFFF", "FF,FF00,FF0000,0,...");
    grid.AddProperty("前景色", "TextColor", "color", "800000");
    grid.AddProperty("对齐", "Align", "enum", "左", "左,中,右");
    grid.show();
  }

  TPropertyViewInplaceEdit &Editor() { return grid.InplaceEditor(); }
  std::string EditorText() { return gbk::FromQString(Editor().text()); }
  // The click goes to the viewport, because that is where a Qt scroll area takes the mouse events
  // for its contents.
  void ClickCaption(int row) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CaptionRect(row).center());
  }

  TPropertyView grid;
};

TEST_F(PropertyView, CaptionClickMovesTheEditorToTheValueCell) {
  ClickCaption(1);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_TRUE(Editor().isVisible());
  EXPECT_EQ(EditorText(), "12");
  EXPECT_EQ(Editor().geometry().top(), grid.CaptionRect(1).top() + 1);
  EXPECT_EQ(Editor().EditStyle(), TEditStyle::esSimple);
  // Digits only in an integer property.
  QTest::keyClicks(&Editor(), "3a.4");
  // The digits go in behind the present 12, while the letter and the point are dropped: 12, 123,
  // 1234.
  EXPECT_EQ(EditorText(), "1234");
  QTest::keyClick(&Editor(), Qt::Key_Escape);
  // Esc brings back the stored text. Nothing was committed, so GetValue still has 12 as well.
  EXPECT_EQ(EditorText(), "12");
  EXPECT_EQ(grid.GetValue("Width"), "12");
}

TEST_F(PropertyView, EnterCommitsThroughTheOwnersCheck) {
  std::vector<std::string> asked;
  grid.SetOnValueChanged(
      [&](TPropertyView &sender, const std::string &name, std::string &value, bool &canChange) {
        EXPECT_EQ(&sender, &grid);
        asked.push_back(name + "=" + value);
        // Refuses 99 and accepts other values, so one handler serves both the refused and the
        // accepted commit below.
        canChange = value != "99";
      });
  ClickCaption(1);
  // Return on unchanged text commits nothing, so the owner is not asked.
  QTest::keyClick(&Editor(), Qt::Key_Return);
  EXPECT_TRUE(asked.empty());
  Editor().selectAll();
  QTest::keyClicks(&Editor(), "99");
  QTest::keyClick(&Editor(), Qt::Key_Return);
  EXPECT_EQ(asked, (std::vector<std::string>{"Width=99"}));
  QTest::keyClick(&Editor(), Qt::Key_Down); // refused again: the row stays
  EXPECT_EQ(grid.Row(), 1);
  Editor().selectAll();
  QTest::keyClicks(&Editor(), "40");
  QTest::keyClick(&Editor(), Qt::Key_Down);
  EXPECT_EQ(grid.Row(), 2);
  // Moving off the row commits too: 40 passes the check, lands in the pcAccepted column, and the
  // row may change.
  EXPECT_EQ(grid.Rows().Cells(pcAccepted, 1), "40");
  // Font.Size and Font.Bold are folded: Down skips them.
  QTest::keyClick(&Editor(), Qt::Key_Down);
  EXPECT_EQ(grid.Row(), 5);
}

TEST_F(PropertyView, FoldBoxOfTheCurrentRowUnfolds) {
  EXPECT_TRUE(grid.isRowHidden(3));
  const QPoint box = grid.FoldBoxRect(2).center();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, box); // selects the row first
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_TRUE(grid.isRowHidden(3));
  // The row is current now, so a click on the same point toggles the fold and shows both children.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, box);
  EXPECT_FALSE(grid.isRowHidden(3));
  EXPECT_FALSE(grid.isRowHidden(4));
  EXPECT_TRUE(grid.IsExpanded("Font"));
  grid.SetDefaultDropDownCount(0); // ignored
  EXPECT_EQ(grid.DefaultDropDownCount(), 5);
  ClickCaption(5);
  EXPECT_TRUE(testsupport::SavePicture(grid, "TPropertyView"));
}

TEST_F(PropertyView, PickListDropsDownAndAcceptsWithEnter) {
  std::vector<std::string> extra = {"两端"};
  // The callback appends to the three declared options, which makes four items of 15 pixels plus 2
  // for the list: 4 * 15 + 2 = 62.
  grid.OnGetValueList = [&](std::vector<std::string> &list) { list.push_back(extra[0]); };
  ClickCaption(7);
  EXPECT_EQ(Editor().EditStyle(), TEditStyle::esPickList);
  QTest::keyClick(&Editor(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(Editor().ListVisible());
  TPopupListbox *list = Editor().ActiveList();
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->height(), 4 * 15 + 2);
  EXPECT_EQ(list->currentRow(), 0); // the current value
  EXPECT_EQ(list->geometry().top(), Editor().mapToGlobal(QPoint(0, Editor().height())).y());
  // From 左 at index 0, two steps down reach 右 at index 2.
  QTest::keyClick(&Editor(), Qt::Key_Down);
  QTest::keyClick(&Editor(), Qt::Key_Down);
  QTest::keyClick(&Editor(), Qt::Key_Return);
  EXPECT_FALSE(Editor().ListVisible());
  EXPECT_EQ(grid.GetValue("Align"), "右");
  EXPECT_EQ(EditorText(), "右");
  // Esc closes without taking the choice.
  QTest::keyClick(&Editor(), Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(&Editor(), Qt::Key_Up);
  QTest::keyClick(&Editor(), Qt::Key_Escape);
  EXPECT_EQ(grid.GetValue("Align"), "右");
  // A double click takes the next option.
  QTest::mouseDClick(&Editor(), Qt::LeftButton, {}, QPoint(5, 5));
  // The step from 右 wraps round to 左, so 两端, which OnGetValueList adds to the open list, is not
  // part of this cycle.
  EXPECT_EQ(grid.GetValue("Align"), "左");
}

TEST_F(PropertyView, ListOfEightOptionsIsFiveItemsHighAndTypingSearches) {
  grid.AddProperty("线型", "Pen", "enum", "", "实线,虚线,点线,Dash,Dot,DashDot,无,Null");
  ClickCaption(8);
  Editor().DropDown();
  TPopupListbox *list = Editor().ActiveList();
  // Eight options exceed the default drop-down count of 5, so the height stops at 5 * 15 + 2 = 77.
  EXPECT_EQ(list->height(), 5 * 15 + 2);
  EXPECT_EQ(list->currentRow(), -1); // empty value: nothing chosen
  // The search ignores case. Dash at index 3 is too short to match dashd, so DashDot at index 5 is
  // found, and Alt+Up then accepts it.
  QTest::keyClicks(&Editor(), "dashd");
  EXPECT_EQ(list->SearchText(), "dashd");
  EXPECT_EQ(list->currentRow(), 5);
  QTest::keyClick(&Editor(), Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(grid.GetValue("Pen"), "DashDot");
}

TEST_F(PropertyView, ColourListRunsTheColourDialogForItsLastItem) {
  testsupport::TScriptedDialogs dialogs;
  // The answers are used in order: the first dialog accepts red, the second is cancelled. They are
  // queued before the list closes, because closing it is what runs the dialog.
  dialogs
      .Then([](QDialog &dialog) {
        static_cast<QColorDialog &>(dialog).setCurrentColor(QColor(255, 0, 0));
        dialog.accept();
      })
      .Then([](QDialog &dialog) { dialog.reject(); });
  ClickCaption(5);
  Editor().DropDown();
  EXPECT_TRUE(testsupport::SavePicture(*Editor().ActiveList(), "TPropertyView_ColourList"));
  // Index 4 is the entry of three dots, which opens the dialog. Index 2, chosen at the end, is a
  // plain colour and needs no answer from the script.
  Editor().ActiveList()->setCurrentRow(4);
  Editor().CloseUp(true);
  // Red sits in the lowest byte of the value, so the colour 255, 0, 0 becomes FF, while FF0000 is
  // blue.
  EXPECT_EQ(grid.GetValue("Color"), "FF"); // pure red
  Editor().DropDown();
  Editor().ActiveList()->setCurrentRow(4);
  Editor().CloseUp(true); // cancelled: the value stays
  EXPECT_EQ(grid.GetValue("Color"), "FF");
  Editor().DropDown();
  Editor().ActiveList()->setCurrentRow(2);
  Editor().CloseUp(true);
  EXPECT_EQ(grid.GetValue("Color"), "FF0000");
}

TEST_F(PropertyView, EllipsisButtonAndCtrlEnterAskTheOwner) {
  std::vector<std::string> asked;
  grid.OnBtnNotify = [&](QWidget *send, const std::string &name) {
    EXPECT_EQ(send, &grid.InplaceEditor());
    asked.push_back(name);
    // A value set from inside the callback must reach the open editor as well; the text check
    // after the click relies on that.
    grid.SetValue(name, "黑体");
  };
  ClickCaption(2);
  EXPECT_EQ(Editor().EditStyle(), TEditStyle::esEllipsis);
  EXPECT_TRUE(Editor().isReadOnly());
  QTest::mouseClick(&Editor(), Qt::LeftButton, {}, Editor().ButtonRect().center());
  EXPECT_EQ(asked, (std::vector<std::string>{"Font"}));
  EXPECT_EQ(EditorText(), "黑体");
  QTest::keyClick(&Editor(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(asked.size(), 2u);
  // Released away from the button: nothing.
  QTest::mousePress(&Editor(), Qt::LeftButton, {}, Editor().ButtonRect().center());
  EXPECT_TRUE(Editor().Pressed());
  QTest::mouseMove(&Editor(), QPoint(2, 2));
  QTest::mouseRelease(&Editor(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(PropertyView, DuplicateAddLeavesTheGridAsItWas) {
  // NAME differs from the existing Name in case alone, which is enough to make it a duplicate. The
  // throw must leave the count at 8.
  EXPECT_THROW(grid.AddProperty("名称", "NAME", "", ""), rtl::Exception);
  EXPECT_EQ(grid.PropCount(), 8);
  int object = 0;
  grid.SetObject(1, &object);
  EXPECT_EQ(grid.Object(1), &object);
  EXPECT_EQ(grid.Object(2), nullptr);
  grid.Clear();
  EXPECT_EQ(grid.PropCount(), 0);
  EXPECT_FALSE(Editor().isVisible());
  // Clear drops the attached objects along with the rows, and asking for row 1 of the empty grid
  // gives null instead of failing.
  EXPECT_EQ(grid.Object(1), nullptr);
}

} // namespace
