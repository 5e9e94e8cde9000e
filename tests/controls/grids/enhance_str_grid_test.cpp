/*
 * Drives a small string grid with real mouse and key events and checks what its in-place editor
 * does to the cells. The owner steers the editor through callbacks that give its style, its
 * read-only state, its pick list and a lock on the whole grid. Clicks or typing open the editor,
 * typed text goes straight into the current cell, and list picks and button presses are reported
 * back to the owner. The fixture fills the same cells before each test, so expected texts can be
 * read off SetUp.
 */
#include "controls/grids/enhance_str_grid.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;

// The application must be there before the fixture's grid.
struct StringGridApplication {
  StringGridApplication() { testsupport::EnsureApplication("controls_tests"); }
};

// Base classes are constructed before members, so inheriting from StringGridApplication creates
// the application before grid. SetUp would be too late for that.
class EnhanceStrGrid : public ::testing::Test, private StringGridApplication {
protected:
  // Row 0 holds the headings and column 0 the row numbers. Row n then has "0n" and "名称n", so a
  // text in an assertion tells which row it came from.
  void SetUp() override {
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.SetCells(1, 0, "代码");
    grid.SetCells(2, 0, "名称");
    for (int row = 1; row < 4; ++row) {
      grid.SetCells(0, row, std::to_string(row));
      grid.SetCells(1, row, "0" + std::to_string(row));
      grid.SetCells(2, row, "名称" + std::to_string(row));
    }
    grid.resize(300, 140);
    grid.show();
  }

  void Click(int col, int row) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(col, row).center());
  }
  // Converts to GBK so that the result compares directly with the byte strings kept in the cells.
  std::string EditorText() { return gbk::FromQString(grid.InplaceEditor()->text()); }

  TEnhanceStrGrid grid;
};

TEST_F(EnhanceStrGrid, WithoutTheOwnersAnswerEveryCellEditsAsPlainText) {
  grid.SetOptions(goEditing);
  int changes = 0;
  grid.OnChange = [&](QObject *sender) {
    EXPECT_EQ(sender, &grid);
    ++changes;
  };
  Click(2, 2);
  EXPECT_FALSE(grid.EditorMode());
  Click(2, 2); // a click on the current cell opens the editor
  ASSERT_TRUE(grid.EditorMode());
  EXPECT_EQ(grid.InplaceEditor()->EditStyle(), TEditStyle::esSimple);
  EXPECT_FALSE(grid.InplaceEditor()->isReadOnly());
  EXPECT_EQ(EditorText(), "名称2");
  // Counts from here, so that only the typed characters are measured, whatever opening the editor
  // raised.
  changes = 0;
  QTest::keyClicks(grid.InplaceEditor(), "ab");
  EXPECT_EQ(changes, 2);
  // Each character is written to the cell as it is typed, without waiting for Enter. Escape
  // therefore has to restore the text the edit began with.
  EXPECT_EQ(grid.Cells(2, 2), "名称2ab");
  QTest::keyClick(grid.InplaceEditor(), Qt::Key_Escape); // taken back
  EXPECT_EQ(grid.Cells(2, 2), "名称2");
  EXPECT_FALSE(grid.EditorMode());
  QTest::keyClicks(&grid, "x"); // typing starts an edit that replaces the text
  EXPECT_EQ(grid.Cells(2, 2), "x");
  Click(0, 1); // fixed cells are never current
  EXPECT_EQ(grid.Col(), 2);
}

TEST_F(EnhanceStrGrid, OwnerCanLockTheGridAtEachPressAndCharacter) {
  grid.SetOptions(goEditing);
  bool locked = true;
  int asked = 0;
  grid.OnQueryReadOnly = [&](bool &readOnly) {
    ++asked;
    readOnly = locked;
  };
  Click(1, 1);
  Click(1, 1);
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_FALSE(grid.Options() & goEditing);
  QTest::keyClicks(&grid, "9");
  EXPECT_EQ(grid.Cells(1, 1), "01");
  // The owner was asked for both clicks and for the one character. A locked answer clears
  // goEditing, yet the grid goes on asking, and that is how the unlock below can put the option
  // back.
  EXPECT_EQ(asked, 3);
  locked = false;
  QTest::keyClicks(&grid, "9");
  EXPECT_TRUE(grid.EditorMode());
  EXPECT_EQ(grid.Cells(1, 1), "9");
  EXPECT_TRUE(grid.Options() & goEditing);
}

TEST_F(EnhanceStrGrid, PickListFromTheOwnerAndItsChoice) {
  gui::TScopedFixedMetrics fixed;
  grid.SetOptions(goEditing | goAlwaysShowEditor);
  grid.OnGetEditStyle = [&](TEditStyle &style, bool &readOnly) {
    style = grid.Col() == 1 ? TEditStyle::esPickList : TEditStyle::esEllipsis;
    readOnly = grid.Col() == 2;
  };
  grid.OnGetValueList = [](std::vector<std::string> &list) {
    EXPECT_TRUE(list.empty());
    list = {"01", "02"};
  };
  std::string seen;
  grid.OnListValueChanged = [&](QObject *send) {
    EXPECT_EQ(send, &grid);
    seen = grid.CurValue(); // raised before the text is written
  };
  int buttons = 0;
  grid.OnBtnNotify = [&](QWidget *send) {
    EXPECT_EQ(send, grid.InplaceEditor());
    ++buttons;
  };
  // With goAlwaysShowEditor one click is enough to open the editor, where the first test needed
  // two.
  Click(1, 3);
  ASSERT_TRUE(grid.EditorMode());
  TEnhanceGridInplaceEdit &editor = *grid.InplaceEditor();
  EXPECT_EQ(editor.EditStyle(), TEditStyle::esPickList);
  QTest::keyClick(&editor, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor.ListVisible());
  const int itemHeight = editor.ActiveList()->ItemHeightOf(0);
  // Two items and 4 more for the frame. The list is shorter than the drop-down limit, so it does
  // not scroll.
  EXPECT_EQ(editor.ActiveList()->height(), 2 * itemHeight + 4);
  EXPECT_TRUE(testsupport::SavePicture(grid, "TEnhanceStrGrid"));
  QTest::keyClick(&editor, Qt::Key_Up);
  QTest::keyClick(&editor, Qt::Key_Return);
  EXPECT_EQ(seen, "03");
  EXPECT_EQ(grid.Cells(1, 3), "01");

  // With the list closed, Up moves the grid's current cell. While it was open, the same key moved
  // within the list.
  QTest::keyClick(&editor, Qt::Key_Up); // the editor follows the current cell
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_TRUE(grid.EditorMode());
  grid.SetCurrent(2, 2);
  EXPECT_EQ(editor.EditStyle(), TEditStyle::esEllipsis);
  EXPECT_TRUE(editor.isReadOnly());
  // Ctrl+Enter and a click on the button each notify the owner once, even though the text is
  // read-only.
  QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
  QTest::mouseClick(&editor, Qt::LeftButton, {}, editor.ButtonRect().center());
  EXPECT_EQ(buttons, 2);
  // A count of 0 is not taken over, and 5 applies.
  grid.SetDefaultDropDownCount(0);
  EXPECT_EQ(grid.DefaultDropDownCount(), 5);
}

TEST_F(EnhanceStrGrid, OwnerDrawnListHasFixedItemHeights) {
  grid.SetOptions(goEditing | goAlwaysShowEditor);
  grid.OnGetEditStyle = [](TEditStyle &style, bool &) { style = TEditStyle::esPickList; };
  grid.OnGetValueList = [](std::vector<std::string> &list) { list = {"a", "b", "c"}; };
  int drawn = 0;
  grid.OnDrawListItem = [&](QPainter &painter, int, const QRect &rect, QStyle::State) {
    painter.fillRect(rect, Qt::yellow);
    ++drawn;
  };
  Click(1, 1);
  grid.InplaceEditor()->DropDown();
  // With an owner-drawing handler each item is 11 high, so three items need 33 + 4 = 37.
  EXPECT_EQ(grid.InplaceEditor()->ActiveList()->height(), 3 * 11 + 4);
  // grab() paints the list at once, without the event loop, so the handler has run once for each
  // item when the count is checked.
  grid.InplaceEditor()->ActiveList()->grab();
  EXPECT_EQ(drawn, 3);
}

TEST_F(EnhanceStrGrid, RowRemovalStaysInItsZone) {
  // The rows below move up by one and the row count stays, so the last row keeps its "03" and the
  // text appears twice.
  grid.DeleteRowInZone(1);
  EXPECT_EQ(grid.Cells(1, 1), "02");
  EXPECT_EQ(grid.Cells(1, 2), "03");
  EXPECT_EQ(grid.Cells(1, 3), "03");
  EXPECT_EQ(grid.Cells(1, 0), "代码");
  EXPECT_EQ(grid.RowCount(), 4);
}

} // namespace
