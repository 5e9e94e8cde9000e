#include "designer/common/group_def_grid.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "designer/common/drawing.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "taskmodel/reports/report.h"

namespace {

using namespace designer::common;
using designer::model::TRPdatagrid;

// A block as "<main row>,<main col>-<far row>,<far col>".
std::string BlockOf(const TRPdatagrid &grid, int row, int col) {
  int mr, mc, fr, fc;
  grid.MergedBounds(row, col, mr, mc, fr, fc);
  return std::to_string(mr) + "," + std::to_string(mc) + "-" + std::to_string(fr) + "," +
         std::to_string(fc);
}

// The group head is laid out only on grids of more than two columns (and
// two rows to hold it) whose blocks do not cut across it; the sizes and the
// split head cell always.
TEST(GroupDefGrid, LaysOutHeadAndSplitCell) {
  struct Case {
    int rows, cols;
    bool crossingBlock; // rows 1-2 of columns 2-3 merged beforehand
    bool head;
  };
  const Case cases[] = {{4, 5, false, true},
                        {3, 3, false, true},
                        {3, 2, false, false},
                        {1, 4, false, false},
                        {3, 4, true, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.rows) + "x" + std::to_string(k.cols));
    designer::model::TRPForm sheet(nullptr, taskmodel::CreateReport(nullptr), k.rows, k.cols, 24,
                                   72);
    TRPdatagrid &grid = sheet.Grid();
    if (k.crossingBlock) {
      ASSERT_TRUE(grid.CombineRect(2, 1, 3, 2));
    }
    InitGroupDefGrid(grid);

    EXPECT_EQ(grid.RowHeight(1), 60);
    EXPECT_EQ(grid.ColWidth(1), 150);
    if (k.rows > 1) {
      EXPECT_EQ(grid.RowHeight(2), 24);
    }
    EXPECT_EQ(grid.ColWidth(2), 72);

    if (k.head) {
      EXPECT_EQ(BlockOf(grid, 2, 1), "1,1-2,1");
      EXPECT_EQ(BlockOf(grid, 1, k.cols), "1,2-1," + std::to_string(k.cols));
      EXPECT_EQ(grid.Cell(1, 2)->Kind(), designer::model::ckFixed);
      EXPECT_EQ(grid.Cell(1, 2)->Text(), "-");
      for (int c = 2; c <= k.cols; ++c) {
        EXPECT_EQ(BlockOf(grid, 2, c), "2," + std::to_string(c) + "-2," + std::to_string(c));
        EXPECT_EQ(grid.Cell(2, c)->Kind(), designer::model::ckFixed);
        EXPECT_EQ(grid.Cell(2, c)->Text(), "分组" + std::to_string(c - 1));
      }
      if (k.rows > 2) {
        EXPECT_EQ(BlockOf(grid, 3, 1), "3,1-3,1");
      }
    } else if (k.crossingBlock) {
      // The first column's block is made; the texts stay unwritten.
      EXPECT_EQ(BlockOf(grid, 2, 1), "1,1-2,1");
      EXPECT_EQ(BlockOf(grid, 1, 2), "1,2-2,3");
      EXPECT_EQ(grid.Cell(1, 2)->Kind(), designer::model::ckDataCell);
      EXPECT_EQ(grid.Cell(2, 4)->Kind(), designer::model::ckDataCell);
      EXPECT_EQ(BlockOf(grid, 1, 4), "1,4-1,4");
    } else {
      // Nothing merged, nothing written beyond the split cell.
      for (int r = 1; r <= k.rows; ++r)
        for (int c = 1; c <= k.cols; ++c) {
          EXPECT_EQ(BlockOf(grid, r, c), std::to_string(r) + "," + std::to_string(c) + "-" +
                                             std::to_string(r) + "," + std::to_string(c));
          if (r > 1 || c > 1) {
            EXPECT_EQ(grid.Cell(r, c)->Kind(), designer::model::ckDataCell);
          }
        }
    }

    const designer::model::TRPCell &head = *grid.Cell(1, 1);
    EXPECT_EQ(head.Kind(), designer::model::ckBias);
    const taskmodel::TMainCell &main = *head.Main();
    ASSERT_EQ(main.SlantLines.size(), 1u);
    // Top edge at its corner to the bottom edge at its corner.
    EXPECT_EQ(static_cast<std::uint16_t>(main.SlantLines[0].Position), BiasCode(1, 0, 3, 0));
    EXPECT_EQ(main.SlantLines[0].Line, (taskmodel::TLineRecord{0, 1, 0}));
    const taskmodel::TRect rect = grid.CellRect(1, 1);
    EXPECT_EQ(BiasEndPoint(1, 0, rect), (TPoint{rect.Left, rect.Top}));
    EXPECT_EQ(BiasEndPoint(3, 0, rect), (TPoint{rect.Right, rect.Bottom}));
    EXPECT_EQ(rect.Right - rect.Left, 150);
    ASSERT_EQ(main.SlantLabels.size(), 2u);
    EXPECT_EQ(main.SlantLabels[0], (taskmodel::TBiasLabelInfo{"组标识", 0.45, 0.175}));
    EXPECT_EQ(main.SlantLabels[1], (taskmodel::TBiasLabelInfo{"指标名", 0.22, 0.65}));
  }
}

} // namespace
