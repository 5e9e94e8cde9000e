// The demo workbook's window: copy, paste and select-all on a
// variable-length table (without a range selection they work on the rows),
// and fitting a column to its texts from the ruler.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "controls/header/row_col_header.h"
#include "sheet/book_var_grid.h"
#include "sheet/book_window.h"
#include "sheet/var_grid_view.h"
#include "tests/sheet/book_fixture.h"

namespace sheet {
namespace {

using BookDemo = booktest::BookDemoWindow;

TEST_F(BookDemo, LinesPastedWithoutARangeBecomeRowsThatSelectAllMarksAndCopies) {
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

TEST_F(BookDemo, ADoubleClickOnAColumnDividerFitsTheColumnToItsTexts) {
  shareapi::TReport &report = *model.CurrentReport();
  controls::TRowColHeader *ruler = window->ColumnRuler();
  ASSERT_TRUE(ruler->isVisible());
  const int before = report.ColWidthPixels(0);
  const int divider = ruler->GetLeadingSize() + ruler->GetItemSize(0) - 1;
  QTest::mouseDClick(ruler, Qt::LeftButton, {}, QPoint(divider, 10));
  EXPECT_TRUE(report.DefinitionChanged);
  EXPECT_NE(report.ColWidthPixels(0), before);
  EXPECT_EQ(ruler->GetItemSize(0), report.ColWidthPixels(0));
}

} // namespace
} // namespace sheet
