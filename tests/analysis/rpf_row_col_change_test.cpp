// Rows and columns inserted into and deleted from a generated sheet: the
// merged blocks at the seam, the frames of new cells, formulas and the
// evaluation order following the cells, and references into a deleted
// stretch made invalid rather than sliding onto a neighbour.
#include "analysis/sheets/rpf_row_col_change.h"

#include <gtest/gtest.h>

#include "analysis/sheets/factory_cells.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using taskmodel::cfBottomRow;
using taskmodel::cfLeftCol;
using taskmodel::cfRightCol;
using taskmodel::cfTopRow;

// FIX is there so that a formula can point into another report. The sheet that gets changed is
// built in SetUp and is not part of this task.
BuiltTask ChangeTask() {
  BuiltTask task;
  task.name = "CHANGE";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "收入表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units, fix};
  task.units = {{"A1", "企业A1", "", "0"}};
  task.periods = {"202401--"};
  return task;
}

class RowColChangeTest : public ::testing::Test {
protected:
  // Builds the 4 by 4 sheet by hand, cell flags included, so the tests do not depend on the
  // factory's merging. It shares the task object of FIX, which the formula FIX->B2 refers to.
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), ChangeTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    sheet = std::make_unique<calc::TCalcReport>(host->Report("FIX").Task);
    sheet->Name = "GEN";
    sheet->Kind = taskmodel::rkFormatCalc;
    // A title merged over A1:D1, numeric cells below it.
    sheet->SetGridSize(4, 4);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        taskmodel::TCell &cell = *sheet->CellAt(r, c);
        // Top and bottom edges on the whole row, the left edge on A1 and the right edge on D1:
        // this is how one merged block is written in the flags. B1 to D1 lack the left edge and
        // are covered.
        if (r == 0)
          cell.Flags = static_cast<std::uint8_t>(cfBottomRow | cfTopRow | (c == 0 ? cfLeftCol : 0) |
                                                 (c == 3 ? cfRightCol : 0));
        if (r == 0 && c == 0)
          cell.MainCell()->SetLabelText("标题");
        else if (r > 0)
          analysis::MakeDataCell(cell, 'N');
        // The numeric cells get the Ids 4 (A2) to 15 (D4), so an inserted cell can be told by an
        // Id above 15.
        if (cell.IsMaincell() && cell.MainCell()->Kind == taskmodel::ckData)
          cell.MainCell()->DataCell()->Id = r * 4 + c;
      }
    // Comes after flags, kinds and Ids are in place. Tests that change flags or CalcOrder by hand
    // call it again.
    sheet->AfterLoad();
  }
  void TearDown() override {
    if (sheet)
      host->calc->ForgetReport(*sheet);
  }
  // Stores the source in FormulaZz and the compiled text in FormulaHz. A failed ASSERT here leaves
  // this helper, not the calling test.
  void SetFormula(const std::string &cell, const std::string &formula) {
    taskmodel::TDataCell *data = sheet->DataCellByRef(cell);
    data->FormulaZz = formula;
    data->FormulaHz = host->calc->CompileQuiet(*sheet, formula);
    ASSERT_FALSE(calc::IsFailedCompile(data->FormulaHz)) << formula;
  }
  taskmodel::TCell &At(int row, int col) { return *sheet->CellAt(row, col); }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<calc::TCalcReport> sheet;
};

TEST_F(RowColChangeTest, FormulasFollowInsertedAndDeletedLines) {
  // A positive count inserts and a negative one deletes, starting at the zero-based position; rows
  // chooses rows over columns.
  struct Case {
    const char *formula;
    bool rows;
    int count, position;
    const char *expected;
  };
  // With column B deleted, D2 becomes C2 and B2 the invalid mark. A range with one end in the
  // deleted column is lost whole, although B2 of B2:C2 is still there. Deleting row 2 turns @-1B3
  // into @-1B2 with its prefix kept, while FIX->B2 belongs to another report and stays.
  const Case cases[] = {
      {"B3+C3", false, 1, 1, "C3 + D3"},
      {"B3+C3", false, 1, 2, "B3 + D3"},
      {"D2+B2*2", false, -1, 1, "C2 + 无效表元 * 2"},
      {"D4+B4+C4", false, -2, 1, "B4 + 无效表元 + 无效表元"},
      {"SUM(B2:C2)+D2", false, -1, 2, "SUM ( 无效表元 ) + C2"},
      {"SUM(B2:D2)", true, 1, 0, "SUM ( B3:D3 )"},
      {"@-1B3+FIX->B2", true, -1, 1, "@-1B2 + FIX->B2"},
      {"-B4", true, -1, 3, "- 无效表元"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(analysis::AdjustFormula(*host->calc, *sheet, c.formula, c.rows, c.count, c.position),
              c.expected)
        << c.formula;
}

TEST_F(RowColChangeTest, InsertingAColumnMovesFormulasOrderAndKeepsTheTitleBlock) {
  SetFormula("D3", "B3+C3");
  sheet->CalcOrder = "D3 ||";
  sheet->AfterLoad();
  analysis::TRpfRowColChange change(*host->calc, *sheet);
  // One column goes in at position 1, so B to D become C to E: D3 = B3+C3 turns into E3 = C3 + D3,
  // and the order text has to name E3.
  change.ShiftLines(1, true, 1);

  ASSERT_EQ(sheet->ColCount, 5);
  EXPECT_EQ(sheet->DataCellByRef("E3")->FormulaZz, "C3 + D3");
  EXPECT_FALSE(calc::IsFailedCompile(sheet->DataCellByRef("E3")->FormulaHz));
  EXPECT_EQ(sheet->CalcOrder, "E3 ||");
  // The list must hold the cell at its new place, or the evaluation would run on a stale pointer.
  ASSERT_EQ(sheet->FirstList.size(), 1u);
  EXPECT_EQ(sheet->FirstList[0].Cell, sheet->DataCellByRef("E3"));
  // The title still spans the row: the new B1 is covered by A1.
  EXPECT_FALSE(At(0, 1).IsMaincell());
  EXPECT_EQ(sheet->CoveringMainCellAt(0, 4), At(0, 0).MainCell());
  // One new position per row, each main one numbered after the old cells.
  ASSERT_EQ(change.NewCells.size(), 4u);
  EXPECT_GT(At(2, 1).MainCell()->DataCell()->Id, 15);
  EXPECT_EQ(At(2, 1).Flags & 0xA0, 0xA0);
}

TEST_F(RowColChangeTest, InsertingBeforeColumnZeroMakesOneColumnBlocks) {
  // Gives A2 the outer frame width, so the test can see the frame pass to the new first column.
  At(1, 0).MainCell()->Borders[taskmodel::bdLeft].Width = 2;
  analysis::TRpfRowColChange change(*host->calc, *sheet);
  change.ShiftLines(0, true, 1);
  EXPECT_TRUE(At(0, 0).IsMaincell());
  // The title now starts at B1 and the new A1 stands outside it, a block of its own with all four
  // edge bits.
  EXPECT_EQ(At(0, 0).Flags & 15, 15);
  EXPECT_EQ(sheet->CoveringMainCellAt(0, 4), At(0, 1).MainCell());
  EXPECT_EQ(At(1, 0).MainCell()->Borders[taskmodel::bdLeft].Width, 2);
  EXPECT_EQ(At(0, 0).MainCell()->Borders[taskmodel::bdTop].Width, 2);
  // The former first column is now an inner one, so its left border falls from 2 to 1.
  EXPECT_EQ(At(1, 1).MainCell()->Borders[taskmodel::bdLeft].Width, 1);
}

TEST_F(RowColChangeTest, DeletingAColumnInvalidatesReferencesIntoIt) {
  SetFormula("D3", "B3+C3");
  SetFormula("D4", "C4*2");
  // B3 has an entry here without a formula, to show that the entry of a deleted cell disappears.
  sheet->CalcOrder = "B3 D3 D4 ||";
  sheet->AfterLoad();
  analysis::TRpfRowColChange change(*host->calc, *sheet);
  ASSERT_TRUE(change.DeleteColumns(1, 1));

  ASSERT_EQ(sheet->ColCount, 3);
  // The same sign as in the formula table: minus one for one deleted column.
  EXPECT_EQ(change.Count, -1);
  // Old D3 = B3+C3 stands in C3 now. Its reference to B3 is lost and C3 has become B3; with the
  // invalid mark in it the formula has no compiled text.
  EXPECT_EQ(sheet->DataCellByRef("C3")->FormulaZz, "无效表元 + B3");
  EXPECT_EQ(sheet->DataCellByRef("C3")->FormulaHz, "");
  EXPECT_EQ(sheet->DataCellByRef("C4")->FormulaZz, "B4 * 2");
  EXPECT_FALSE(calc::IsFailedCompile(sheet->DataCellByRef("C4")->FormulaHz));
  // B3's own entry went with it; the others moved back.
  EXPECT_EQ(sheet->CalcOrder, "C3 C4 ||");
  // Three columns are left, 0 to 2, so position 3 is outside just like -1, and both are refused.
  EXPECT_FALSE(change.DeleteColumns(3, 1));
  EXPECT_FALSE(change.DeleteColumns(-1, 1));
}

TEST_F(RowColChangeTest, TheSeamTakesTheDeletedMainCellAndEdges) {
  // B2:C2 merged, its main cell at B2.
  At(1, 1).Flags = cfBottomRow | cfTopRow | cfLeftCol;
  // B2 lacks the right edge and C2 the left one, which joins them into a block. A3 and A4 below
  // are joined the same way through the missing bottom and top edges.
  At(1, 2).Flags = cfBottomRow | cfTopRow | cfRightCol;
  At(1, 1).MainCell()->SetLabelText("合并");
  // A3:A4 merged.
  At(2, 0).Flags = cfTopRow | cfLeftCol | cfRightCol;
  At(3, 0).Flags = cfBottomRow | cfLeftCol | cfRightCol;
  sheet->AfterLoad();

  analysis::TRpfRowColChange change(*host->calc, *sheet);
  ASSERT_TRUE(change.DeleteColumns(1, 1));
  // Old C2 has moved to B2. It was a covered cell and has to take over the text of the deleted
  // main cell, or the block would be left without one.
  ASSERT_TRUE(At(1, 1).IsMaincell());
  EXPECT_EQ(At(1, 1).MainCell()->Text, "合并");
  EXPECT_EQ(At(1, 0).Flags & cfRightCol, cfRightCol);

  // The last row deleted: A3 ends its block.
  ASSERT_TRUE(change.DeleteRows(3, 5));
  // Five rows were asked for from row 3 on, but just one was there: the count is cut to what
  // exists.
  ASSERT_EQ(sheet->RowCount, 3);
  // A3 was the upper half of A3:A4; without A4 it gains the bottom edge and has all four.
  EXPECT_EQ(At(2, 0).Flags & 15, 15);
  for (int c = 0; c < sheet->ColCount; ++c)
    EXPECT_EQ(At(2, c).Flags & cfBottomRow, cfBottomRow) << c;
}

TEST_F(RowColChangeTest, AppendedRowsAreFramedNumericCells) {
  SetFormula("B4", "B2+B3");
  analysis::TRpfRowColChange change(*host->calc, *sheet);
  // After the last row, so the sheet grows from four rows to five and the new one carries the
  // outer frame.
  ASSERT_TRUE(change.InsertRows(3, false, 1));
  ASSERT_EQ(sheet->RowCount, 5);
  for (int c = 0; c < 4; ++c) {
    taskmodel::TCell &cell = At(4, c);
    ASSERT_TRUE(cell.IsMaincell()) << c;
    EXPECT_EQ(cell.MainCell()->DataCell()->DataType, taskmodel::dtNumeric);
    EXPECT_EQ(cell.Flags & analysis::pfOwnBottom, analysis::pfOwnBottom);
    EXPECT_EQ(cell.MainCell()->Borders[taskmodel::bdBottom].Width, 2);
  }
  EXPECT_EQ(At(4, 3).MainCell()->Borders[taskmodel::bdRight].Width, 2);
  // No reference moved, yet the text comes back with blanks around the operator: the formula is
  // rewritten all the same.
  EXPECT_EQ(sheet->DataCellByRef("B4")->FormulaZz, "B2 + B3");

  // Inserted before row 2: the formula moves down with its cells.
  ASSERT_TRUE(change.InsertRows(1, true, 2));
  // Two rows went in above row 2, so B4 = B2 + B3 moves to B6 and both references grow by two.
  EXPECT_EQ(sheet->DataCellByRef("B6")->FormulaZz, "B4 + B5");
  EXPECT_FALSE(change.InsertRows(-1, true, 1));
}

} // namespace
