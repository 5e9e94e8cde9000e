// The sheet's copy, paste and select-all on a variable-length table of the
// demo workbook: without a range selection they work on the table's rows.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QToolButton>

#include "sheet/book_var_grid.h"
#include "sheet/book_window.h"
#include "sheet/var_grid_view.h"
#include "tests/sheet/book_fixture.h"

namespace sheet {
namespace {

using BookRowsClipboard = booktest::BookDemoWindow;

TEST_F(BookRowsClipboard, LinesPastedWithoutARangeBecomeRowsThatSelectAllMarksAndCopies) {
  window->Tabs()->setCurrentIndex(window->Tabs()->count() - 1);
  TBookSheet &sheet = *model.CurrentSheet();
  ASSERT_EQ(sheet.Report->Name, "CPMX");
  auto *rows = dynamic_cast<TBookVarGrid *>(sheet.Grid.get());
  ASSERT_TRUE(rows && rows->Pane());
  TRpDBGrid &grid = rows->Pane()->Grid();
  const int dataRow = sheet.Report->DataRowIndex();

  sheet.Model->SetCurrentCell(sheet.Report->CellAt(dataRow, 0)->MainCell());
  sheet.Model->ClearSelection();
  sheet.Model->PasteText("产品甲\t10\t100\r\n产品乙\t20\t200\r\n");
  EXPECT_EQ(grid.Dataview().Count(), 2);
  EXPECT_EQ(sheet.Report->CellAt(dataRow, 0)->MainCell()->DataCell()->Value(), "");
  const std::string stored = session.PeerRows("CPMX");
  EXPECT_NE(stored.find("产品乙"), std::string::npos) << stored;

  // Select-all marks the rows; the corner button takes them off again.
  sheet.Model->SelectAll();
  EXPECT_EQ(grid.SelectedRecords().size(), 2u);
  EXPECT_EQ(sheet.Model->CopyText(), "产品甲\t10\t100\t0\r\n产品乙\t20\t200\t0\r\n");
  window->SelectAllButton()->click();
  EXPECT_TRUE(grid.SelectedRecords().empty());
  window->SelectAllButton()->click();
  EXPECT_EQ(grid.SelectedRecords().size(), 2u);
}

} // namespace
} // namespace sheet
