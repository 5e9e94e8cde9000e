#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "designer/model/model_grid_lines.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/fs/path.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/temp_dir.h"

namespace designer::model::testing {
namespace {

using GridLines = ModelTest;

// Ten pixels a byte.
class LinesFixedMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 10 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 12; }
};

constexpr taskmodel::TLineRecord kPen{0, 3, 0};

// A 4 x 4 grid of 20 by 60 pixels at (5, 90): row r's top edge is at
// 70 + 20r, column c's left edge at 60c - 55. A line between two blocks is
// the top (left) line of the lower (right) one: the report keeps no
// bottom or right line inside the grid.
TEST_F(GridLines, TheLineToolActsOnEdgesOrCutsByWhereTheLineLies) {
  struct TCase {
    const char *name;
    std::function<void(TRPdatagrid &)> setup;
    taskmodel::TPoint from, to;
    int result, rows, cols;
    std::function<void(TRPdatagrid &)> check;
  };
  const auto untouched = [](TRPdatagrid &g) { EXPECT_EQ(g.Cell(2, 2)->TopLine().Width, 1); };
  const TCase cases[] = {
      {"a line of 9 pixels does nothing",
       nullptr,
       {70, 113},
       {79, 113},
       glNothing,
       4,
       4,
       untouched},
      {"a slanted line does nothing", nullptr, {70, 100}, {90, 120}, glNothing, 4, 4, untouched},
      {"a line beside the grid does nothing",
       nullptr,
       {70, 60},
       {120, 60},
       glNothing,
       4,
       4,
       untouched},
      {"10 pixels 3 below a row's top edge set the top lines of the blocks covered",
       nullptr,
       {70, 113},
       {80, 113},
       glBorders,
       4,
       4,
       [](TRPdatagrid &g) {
         EXPECT_EQ(g.Cell(2, 2)->TopLine(), kPen);
         EXPECT_EQ(g.Cell(2, 3)->TopLine().Width, 1);
         EXPECT_EQ(g.Cell(2, 1)->TopLine().Width, 1);
       }},
      {"3 above a row's bottom edge acts on the edge below it",
       nullptr,
       {130, 127},
       {180, 127},
       glBorders,
       4,
       4,
       [](TRPdatagrid &g) {
         EXPECT_EQ(g.Cell(3, 3)->TopLine(), kPen);
         EXPECT_EQ(g.Cell(2, 3)->TopLine().Width, 1);
       }},
      {"in the last row the edge is the grid's bottom",
       nullptr,
       {130, 167},
       {180, 167},
       glBorders,
       4,
       4,
       [](TRPdatagrid &g) { EXPECT_EQ(g.Cell(4, 3)->BottomLine(), kPen); }},
      {"a 22-pixel row cut 5 below its top gives two rows of 15",
       [](TRPdatagrid &g) { g.SetRowHeights(2, 2, 22); },
       {70, 115},
       {100, 115},
       glInserted,
       5,
       4,
       [](TRPdatagrid &g) {
         EXPECT_EQ(g.RowHeight(2), 15);
         EXPECT_EQ(g.RowHeight(3), 15);
         EXPECT_EQ(g.Cell(3, 2)->TopLine(), kPen);
         EXPECT_TRUE(g.Cell(3, 2)->IsMainCell());
         // Beside the cut the blocks run on through the new row.
         EXPECT_FALSE(g.Cell(3, 1)->IsMainCell());
         EXPECT_EQ(g.Cell(3, 1)->MainCell(), g.Cell(2, 1));
         std::string where;
         EXPECT_TRUE(g.EdgesValid(where)) << where;
       }},
      {"a column cut in its middle splits the width",
       nullptr,
       {95, 95},
       {95, 125},
       glInserted,
       4,
       5,
       [](TRPdatagrid &g) {
         EXPECT_EQ(g.ColWidth(2), 30);
         EXPECT_EQ(g.ColWidth(3), 30);
         EXPECT_EQ(g.Cell(1, 3)->LeftLine(), kPen);
         EXPECT_TRUE(g.Cell(1, 3)->IsMainCell());
         EXPECT_FALSE(g.Cell(4, 3)->IsMainCell());
         std::string where;
         EXPECT_TRUE(g.EdgesValid(where)) << where;
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TRpProject task;
    std::unique_ptr<TRPForm> sheet = task.NewSheet("B1", skBasic, 4, 4, 20, 60);
    TRPdatagrid &g = sheet->Grid();
    if (c.setup)
      c.setup(g);
    EXPECT_EQ(DrawGridLine(g, c.from, c.to, kPen), c.result);
    EXPECT_EQ(g.Rows(), c.rows);
    EXPECT_EQ(g.Cols(), c.cols);
    c.check(g);
  }
}

// Once the task's main data table exists no column is cut (the clerk is
// told why) and a block a line makes is an empty fixed cell, not a new
// data cell.
TEST_F(GridLines, UnderTheDatabaseLockNoColumnIsCutAndNewBlocksAreFixed) {
  TRpProject task;
  task.TaskFolder = fs::FromNative(dir.path().string()) + "\\";
  task.Header.UnitReportName = "XXB";
  std::filesystem::create_directories(dir.path() / "Data" / "Main");
  testsupport::WriteFileBytes(dir.path() / "Data" / "Main" / "XXB.dbf", "x");
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B1", skBasic, 4, 4, 20, 60);
  TRPdatagrid &g = sheet->Grid();
  ASSERT_FALSE(g.MayChangeStructure());
  EXPECT_EQ(DrawGridLine(g, {95, 95}, {95, 125}, kPen), glNothing);
  EXPECT_EQ(g.Cols(), 4);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(DbStructureBreakText), std::string::npos);
  MergeCells(g, 2, 3, 2, 2);
  const int ids = static_cast<int>(sheet->Report().DataCells.size());
  EXPECT_EQ(DrawGridLine(g, {70, 130}, {100, 130}, kPen), glBorders);
  EXPECT_TRUE(g.Cell(3, 2)->IsMainCell());
  EXPECT_TRUE(g.Cell(3, 2)->IsFixed());
  EXPECT_EQ(g.Cell(3, 2)->TopLine(), kPen);
  EXPECT_EQ(static_cast<int>(sheet->Report().DataCells.size()), ids);
}

// Along the top edge of row 3, under a block over B1:C2, a line stops at
// a vertical edge only where row 3 or row 2 has one.
TEST_F(GridLines, ALineAlongARowEdgeStopsOnlyAtEdgesOfTheTwoRows) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B1", skBasic, 4, 4, 20, 60);
  TRPdatagrid &g = sheet->Grid();
  MergeCells(g, 1, 2, 2, 3);
  int first = 0, last = 0;
  ASSERT_TRUE(SnapColumns(g, false, false, 3, 70, 90, first, last));
  EXPECT_EQ(first, 2); // row 3's own edges stop it
  EXPECT_EQ(last, 2);
  MergeCells(g, 3, 3, 2, 3);
  ASSERT_TRUE(SnapColumns(g, false, false, 3, 70, 90, first, last));
  EXPECT_EQ(first, 2); // neither row has an edge between B and C
  EXPECT_EQ(last, 3);
  // Raw, the columns of the ends only; extended, whole blocks of the row.
  ASSERT_TRUE(SnapColumns(g, true, false, 3, 70, 90, first, last));
  EXPECT_EQ(last, 2);
  ASSERT_TRUE(SnapColumns(g, false, true, 3, 70, 90, first, last));
  EXPECT_EQ(last, 3);
  EXPECT_FALSE(SnapColumns(g, false, false, 3, 400, 500, first, last)); // right of the grid
  ASSERT_TRUE(SnapColumns(g, true, false, 3, -50, 500, first, last));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 4);
  ASSERT_TRUE(SnapRows(g, true, false, 2, 95, 135, first, last));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
}

// The floating lines of a floating statistics sheet: one entry per cell
// heading floating rows, its row or, with the first area's conditions
// along the columns, its column; none without an area or on another kind.
TEST_F(GridLines, FloatLinesAreTheRowsOrColumnsOfFloatingIndicatorCells) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("F1", skFloatStat, 4, 3, 20, 60);
  TRPdatagrid &g = sheet->Grid();
  g.Cell(2, 3)->Data().Def()->LinkedObject = std::make_unique<taskmodel::TFloatZb>();
  g.Cell(4, 1)->Data().Def()->LinkedObject = std::make_unique<taskmodel::TSubCodeFloatZb>();
  g.Cell(3, 2)->Data().Def()->LinkedObject = std::make_unique<taskmodel::TZb>();
  EXPECT_TRUE(g.FloatLines().empty());
  sheet->Report().AnalysisAreas.push_back(
      std::make_unique<taskmodel::TFXQ>(&sheet->Report(), nullptr));
  EXPECT_EQ(g.FloatLines(), (std::vector<int>{2, 4}));
  sheet->Report().AnalysisAreas.front()->RowisCondition = false;
  EXPECT_EQ(g.FloatLines(), (std::vector<int>{3, 1}));
  EXPECT_TRUE(g.Cell(2, 3)->IsFloatIndicatorCell());
  EXPECT_FALSE(g.Cell(3, 2)->IsFloatIndicatorCell());
  std::unique_ptr<TRPForm> basic = task.NewSheet("B1", skBasic, 2, 2, 20, 60);
  basic->Grid().Cell(1, 1)->Data().Def()->LinkedObject = std::make_unique<taskmodel::TFloatZb>();
  EXPECT_FALSE(basic->Grid().Cell(1, 1)->IsFloatIndicatorCell());
}

TEST_F(GridLines, LongTextsSpreadOverTheEmptyCellsOnly) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B1", skBasic, 2, 4, 20, 60);
  TRPdatagrid &g = sheet->Grid();
  g.Cell(1, 1)->MakeFixed("ABCDEFGHIJKLMNO", false); // 150 pixels
  g.Cell(1, 2)->MakeFixed("X", false);
  g.Cell(2, 1)->MakeFixed("  ABCDEFGHIJKLMNO  ", false);
  AutoSpanTexts(g, LinesFixedMeasure());
  EXPECT_TRUE(g.Cell(1, 1)->IsSingle()); // a fixed cell follows
  EXPECT_EQ(g.Cell(2, 1)->Edges(), edLeft | edTop | edBottom);
  EXPECT_EQ(g.Cell(2, 2)->Edges(), edTop | edBottom);
  EXPECT_EQ(g.Cell(2, 3)->Edges(), edRight | edTop | edBottom);
  EXPECT_TRUE(g.Cell(2, 4)->IsSingle());
  EXPECT_EQ(g.Cell(2, 3)->MainCell(), g.Cell(2, 1));
}

TEST_F(GridLines, TheFirstRecordLayoutHasItsDataRowLastOrBeforeTheTotalRow) {
  struct {
    int rows;
    bool withTotal;
    int dataRow;
  } cases[] = {{1, true, 1}, {3, true, 2}, {3, false, 3}};
  for (const auto &c : cases) {
    TRpProject task;
    std::unique_ptr<TRPForm> sheet = task.NewSheet("B1", skVarLength, c.rows, 2, 20, 60);
    TRPdatagrid &g = sheet->Grid();
    g.Cell(1, 1)->MakeFixed("序号", false);
    InitRecordLayout(g, c.withTotal);
    for (int r = 1; r <= c.rows; ++r) {
      SCOPED_TRACE("rows " + std::to_string(c.rows) + ", row " + std::to_string(r));
      EXPECT_EQ(g.Cell(r, 2)->IsFixed(), r != c.dataRow);
      if (r == c.dataRow)
        continue;
      EXPECT_EQ(g.Cell(r, 2)->Layout().Horizontal(), 1);
      EXPECT_EQ(g.Cell(r, 2)->Layout().Vertical(), 5);
      EXPECT_EQ(g.Cell(r, 2)->IsWrap(), !(c.withTotal && r == c.rows));
    }
  }
}

} // namespace
} // namespace designer::model::testing
