#include <gtest/gtest.h>

#include "designer/model/model_project.h"
#include "platform/rtl/exception.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/model/model_fixture.h"

namespace designer::model::testing {
namespace {

using DesignerGrid = ModelTest;

TEST(DesignerGridNames, NamesAndCapacity) {
  struct {
    int row, col;
    const char *name;
  } names[] = {{5, 28, "AB5"}, {1, 702, "ZZ1"}, {3, 1, "A3"}, {2, 26, "Z2"}, {1, 27, "AA1"}};
  for (const auto &n : names)
    EXPECT_EQ(CellNameOf(n.row, n.col), n.name);
  EXPECT_EQ(ColumnLetters(703), "");
  EXPECT_EQ(GridCapacity(300), 310);
  EXPECT_EQ(GridCapacity(254), 256);
  EXPECT_EQ(GridCapacity(255), 265);
}

TEST_F(DesignerGrid, NewGridBlocksSelectionAndPixels) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B0", skBasic, 4, 4, 20, 50);
  TRPdatagrid &grid = sheet->Grid();
  EXPECT_EQ(grid.RowCapacity(), 256);
  EXPECT_EQ(grid.Origin(), (taskmodel::TPoint{5, 90}));
  TRPCell &corner = *grid.Cell(1, 1);
  EXPECT_EQ(corner.Kind(), ckDataCell);
  EXPECT_EQ(corner.Data().DataKind(), 'N');
  EXPECT_EQ(corner.LeftLine().Width, 2);
  EXPECT_EQ(grid.Cell(2, 2)->LeftLine().Width, 1);
  EXPECT_EQ(corner.Layout().Font().Size, 11);
  EXPECT_NE(grid.Cell(1, 2)->Data().CellId(), corner.Data().CellId());

  MergeCells(grid, 2, 3, 2, 3);
  EXPECT_TRUE(grid.IsMainCell(2, 2));
  int mr, mc, fr, fc;
  grid.MergedBounds(3, 3, mr, mc, fr, fc);
  EXPECT_EQ((std::array{mr, mc, fr, fc}), (std::array{2, 2, 3, 3}));
  EXPECT_EQ(grid.CellRect(3, 3), (taskmodel::TRect{55, 110, 155, 150}));
  std::string where;
  EXPECT_TRUE(grid.EdgesValid(where));

  // A rectangle cutting the block collapses to the current cell.
  grid.SetCurrent(1, 1);
  grid.SetSelection(1, 2, 1, 2);
  EXPECT_FALSE(grid.HasBlockSelection());
  grid.SetSelection(1, 3, 1, 3);
  EXPECT_TRUE(grid.HasBlockSelection());
  // Dragging inside one block selects nothing more.
  grid.SetCurrent(2, 2);
  EXPECT_FALSE(grid.SelectByPixels({60, 115}, {140, 140}));
  EXPECT_EQ(grid.Sel(), (TSel{2, 2, 2, 2}));

  int row = 0, col = 0;
  EXPECT_TRUE(grid.CellAtPixel(10, 95, row, col));
  EXPECT_EQ((std::array{row, col}), (std::array{1, 1}));
  EXPECT_FALSE(grid.CellAtPixel(10, 110, row, col)) << "on the line between rows";
  EXPECT_FALSE(grid.CellAtPixel(1000, 95, row, col));

  int tr, tc;
  EXPECT_TRUE(grid.NextRight(2, 1, tr, tc));
  EXPECT_EQ((std::array{tr, tc}), (std::array{2, 2}));
  EXPECT_TRUE(grid.NextRight(2, 2, tr, tc));
  EXPECT_EQ((std::array{tr, tc}), (std::array{2, 4}));

  std::unique_ptr<TRPForm> one = task.NewSheet("B1", skBasic, 1, 1);
  EXPECT_EQ(one->Grid().FirstDataRow(), 1);
  EXPECT_EQ(one->Grid().SelectionLineKind(), 0);
  EXPECT_TRUE(one->Grid().NextRight(1, 1, tr, tc));
  EXPECT_EQ((std::array{tr, tc}), (std::array{1, 1}));
}

// Edge bits of a 3 x 3 grid, one hex digit a position (left 8, right 4,
// top 2, bottom 1), rows split by '/'; the first broken place named is the
// one a block's walk meets, and a position inside no block only when every
// block is whole.
TEST_F(DesignerGrid, TheEdgeCheckNamesTheFirstBrokenPlace) {
  const struct {
    const char *edges;
    const char *where; // empty: valid
  } cases[] = {
      {"A6F/95F/FFF", ""},   // a 2 x 2 block
      {"FFF/F0F/FFF", "B2"}, // inside no block
      {"0FF/FA6/F91", "C3"}, // B2's block lacks its right edge at C3, found before A1
      {"FFF/F0F/F0F", "B2"}, // two inside no block: the first
      {"A6F/9FF/FFF", "B2"}, // a block starting inside another
      {"A22/911/FFF", "C1"}, // a block running out of the grid
      {"AE6/9D5/FFF", "B1"}, // a block's inner edges
  };
  TRpProject task;
  for (const auto &c : cases) {
    std::unique_ptr<TRPForm> sheet = task.NewSheet("B0", skBasic, 3, 3);
    TRPdatagrid &grid = sheet->Grid();
    for (int r = 1; r <= 3; ++r)
      for (int col = 1; col <= 3; ++col) {
        const char digit = c.edges[(r - 1) * 4 + (col - 1)];
        grid.Cell(r, col)->SetEdges(
            static_cast<std::uint8_t>(std::stoi(std::string(1, digit), nullptr, 16)));
      }
    std::string where;
    EXPECT_EQ(grid.EdgesValid(where), *c.where == 0) << c.edges;
    EXPECT_EQ(where, c.where) << c.edges;
  }
}

TEST_F(DesignerGrid, DamagedEdgesAreRefusedAndScansStayInside) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B0", skBasic, 3, 3);
  TRPdatagrid &grid = sheet->Grid();
  grid.Cell(2, 2)->SetEdges(0); // a cell inside no block
  std::string where;
  EXPECT_FALSE(grid.EdgesValid(where));
  EXPECT_EQ(where, "B2");
  grid.Cell(1, 1)->SetEdges(0);
  grid.Cell(1, 2)->SetEdges(0);
  int mr, mc, fr, fc;
  grid.MergedBounds(1, 2, mr, mc, fr, fc);
  EXPECT_GE(mr, 1);
  EXPECT_GE(mc, 1);
  EXPECT_LE(fr, 3);
  EXPECT_LE(fc, 3);
  // A report whose grid breaks the edges is refused as a sheet, with its
  // place; so is one wider than the names reach.
  std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(&task);
  report->Name = "BAD";
  report->SetGridSize(2, 2);
  report->CellAt(0, 1)->Flags = 4; // no top edge in the first row
  report->AfterLoad();
  try {
    TRPForm bad(&task, std::move(report));
    ADD_FAILURE() << "opened";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string(GridEdgesDamagedText) + "BAD->B1");
  }
  std::unique_ptr<taskmodel::TReport> wide = taskmodel::CreateReport(&task);
  wide->Name = "WIDE";
  wide->SetGridSize(1, 703);
  wide->AfterLoad();
  EXPECT_THROW(TRPForm(&task, std::move(wide)), rtl::Exception);
}

TEST_F(DesignerGrid, RecordLayout) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("V", skVarLength, 3, 2);
  TRPdatagrid &grid = sheet->Grid();
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 2; ++c)
      grid.Cell(r, c)->MakeFixed("标题", true);
  EXPECT_TRUE(grid.IsRecordLayout());
  grid.Cell(1, 2)->MakeDataCell();
  EXPECT_FALSE(grid.IsRecordLayout()) << "a data cell in a title row";
  grid.Cell(1, 2)->MakeFixed("", false);
  sheet->ListStructureLocked = true;
  EXPECT_THROW(grid.IsRecordLayout(), rtl::ECancelException);
  EXPECT_EQ(boxes.back(), std::string("错误|") + ListStructureLockedText);
}

TEST_F(DesignerGrid, CellConversions) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B0", skBasic, 2, 2);
  TRPCell &cell = *sheet->Grid().Cell(1, 1);
  const int id = cell.Data().CellId();

  cell.SetDataKind('*', true);
  EXPECT_EQ(cell.Kind(), ckDataCell);
  EXPECT_EQ(cell.Data().DataKind(), 'N');

  cell.SetDataKind('C', true);
  cell.Data().Def()->Len = 30;
  cell.Data().Reset(true);
  EXPECT_EQ(cell.Data().DataKind(), 'C');
  EXPECT_EQ(cell.Data().Size(), 30);
  EXPECT_EQ(cell.Data().TypeText(), "字符(30)");
  cell.Data().Reset(false);
  EXPECT_EQ(cell.Data().DataKind(), 'N');
  EXPECT_EQ(cell.Data().Size(), 12);

  // A data cell of the default letter keeps its id; a fixed cell gets a new one.
  cell.Data().SetFormula({"B1+1", "code"});
  cell.Data().SetIsCalc(true);
  cell.Data().SetCalcCondition({"B1>0", "c"});
  EXPECT_EQ(cell.DescribeKind(), "计算表元 浮点型[12,2]");
  cell.Data().SetIsCalc(false);
  EXPECT_TRUE(ExpEmpty(cell.Data().CalcCondition()));
  cell.MakeDataCell();
  EXPECT_EQ(cell.Data().CellId(), id);
  EXPECT_TRUE(ExpEmpty(cell.Data().Formula()));
  cell.MakeFixed("名称", true);
  EXPECT_EQ(cell.Kind(), ckFixed);
  EXPECT_EQ(cell.DescribeKind(), "固定表元");
  EXPECT_EQ(cell.Data().CellId(), -1);
  cell.MakeDataCell();
  EXPECT_EQ(cell.Kind(), ckDataCell);
  EXPECT_GT(cell.Data().CellId(), id);
  EXPECT_TRUE(cell.Text().empty());

  // Bias cells and back.
  cell.SetBias(skBasic, {{"项目", 0.1, 0.5}}, {taskmodel::TSlantLine{0x12, SolidLine}}, 1.0);
  EXPECT_EQ(cell.Kind(), ckBias);
  cell.SetBias(skBasic, {}, {}, 1.0);
  EXPECT_EQ(cell.Kind(), ckDataCell);
  EXPECT_EQ(cell.Data().DataKind(), 'N');

  // Copying a definition leaves the id; a cell that is no data cell gives false.
  TRPCell &other = *sheet->Grid().Cell(2, 2);
  other.SetDataKind('I', true);
  const int otherId = other.Data().CellId();
  EXPECT_TRUE(other.Data().Assign(cell.Data()));
  EXPECT_EQ(other.Data().CellId(), otherId);
  EXPECT_EQ(other.Data().DataKind(), 'N');
  sheet->Grid().Cell(1, 2)->MakeFixed("x", false);
  EXPECT_FALSE(other.Data().Assign(sheet->Grid().Cell(1, 2)->Data()));
  EXPECT_TRUE(other.Data().IsDefaultDef('N'));

  // Cells of a parent task keep their structure on an inherited task.
  EXPECT_FALSE(other.IsParentTaskCell());
  task.RegInfo.IsInherited = true;
  sheet->InheritedCellIdLimit = otherId;
  EXPECT_TRUE(other.IsParentTaskCell());
  task.RegInfo.IsInherited = false;
  other.Layout().SetPrintColor(0x123456);
  EXPECT_EQ(other.DisplayBkColor(true), 0x123456);
  EXPECT_EQ(other.DisplayBkColor(false), other.Layout().BkColor());

  // The layout's names.
  other.Layout().SetHorizontal(1);
  other.Layout().SetVertical(6);
  EXPECT_EQ(other.Layout().Horizontal(), 1);
  EXPECT_EQ(other.Layout().Vertical(), 6);
  EXPECT_FALSE(other.IsWrap());
}

// A conversion recorded in the runtime's undo framework goes back whole.
TEST_F(DesignerGrid, ConversionsUndo) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B0", skBasic, 2, 2);
  TRPCell &cell = *sheet->Grid().Cell(2, 2);
  cell.SetDataKind('C', true);
  const int id = cell.Data().CellId();
  taskmodel::TundoFactory &undo = taskmodel::GetUndoFactory();
  undo.Clear();
  taskmodel::BeginUndoOperation("表元属性");
  cell.RecordUndo();
  cell.MakeFixed("名称", true);
  undo.Commit();
  EXPECT_EQ(cell.Kind(), ckFixed);
  undo.Undo();
  EXPECT_EQ(cell.Kind(), ckDataCell);
  EXPECT_EQ(cell.Data().DataKind(), 'C');
  EXPECT_EQ(cell.Data().CellId(), id);
  EXPECT_TRUE(cell.Text().empty());
  undo.Clear();
}

TEST(DesignerCutlines, Dragging) {
  TCutlines cuts;
  cuts.Rows.MaxGap = 100;
  cuts.AddRowCut(100);
  cuts.AddRowCut(200);
  cuts.AddRowCut(250);
  // Upward past the page: stops 30 pixels after the cut before; the cuts
  // after it follow, and the last page, grown too long, splits.
  cuts.MoveRowCut(1, -90);
  EXPECT_EQ(cuts.Rows.Entries[1], 30);
  EXPECT_EQ(cuts.Rows.Entries[2], 130);
  EXPECT_EQ(cuts.Rows.Count, 5);
  // The last cut upward adds a page ending at the sheet's height.
  cuts.MoveRowCut(4, -20);
  EXPECT_EQ(cuts.Rows.Count, 6);
  EXPECT_EQ(cuts.Rows.Last(), 250);
  EXPECT_EQ(cuts.Rows.Entries[4], 230);
  // Downward onto the last cut merges with it.
  cuts.MoveRowCut(4, 500);
  EXPECT_EQ(cuts.Rows.Last(), 250);
  EXPECT_EQ(cuts.Rows.Count, 5);
  cuts.MoveRowCut(5, 40);
  EXPECT_EQ(cuts.Rows.Count, 5) << "a positive drag of the last cut does nothing";
  cuts.MoveRowCut(0, 10);
  EXPECT_EQ(cuts.Rows.Entries[0], 0);
  // A long sheet needs more than 21 entries, and splitting off the end
  // again and again adds one each time.
  TCutlines full;
  constexpr int Long = 40;
  for (int i = 1; i < Long; ++i)
    EXPECT_TRUE(full.AddColCut(i * 40));
  full.Cols.MaxGap = 1000;
  full.MoveColCut(Long - 1, -10);
  EXPECT_EQ(full.Cols.Count, Long + 1);
  EXPECT_EQ(full.Cols.Last(), (Long - 1) * 40);
  EXPECT_EQ(full.Cols.Entries[Long - 1], (Long - 1) * 40 - 10);
  full.Clear();
  EXPECT_EQ(full.Cols.Count, 1);
  EXPECT_EQ(full.Cols.Last(), 0);
}

TEST(DesignerPrintDefaults, NewSheetsAndModes) {
  taskmodel::TPrintOption option;
  ApplyDesignerPrintDefaults(option);
  EXPECT_EQ(DesignPrintMode(option), pmFillArea);
  EXPECT_FALSE(option.AutoFit);
  EXPECT_TRUE(option.AlwaysHead);
  EXPECT_EQ(option.Margins, (taskmodel::TRect{10, 15, 10, 15}));
  EXPECT_EQ(option.PrintRate, 100);
  option.FillScreen = false;
  option.AutoFit = false;
  EXPECT_EQ(DesignPrintMode(option), pmByScale);
}

} // namespace
} // namespace designer::model::testing
