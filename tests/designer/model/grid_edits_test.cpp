/*
 * Draws small sheets from one-line text pictures, edits them and compares what is left with
 * another picture. A test calls Sheet for a fresh task, Draw turns the picture into cell edges and
 * kinds, and Picture reads the grid back. In the table of edits the report also goes through
 * Bytes, so that the runtime's reader can load what was written and undo can be checked byte for
 * byte. The fixture's task owns the current sheet, so a new call of Sheet ends the references
 * taken from the one before. Undo steps live outside the task and have to be cleared between
 * cases.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "designer/model/model_cell_services.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet_undo.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/model/model_fixture.h"

namespace designer::model::testing {
namespace {

// A grid as rows of characters joined by "/": a block's main position
// shows its kind (N, C numeric or character data, F fixed), the other
// positions of a block "<" in its first row and "^" below it.
std::string Picture(const TRPdatagrid &grid) {
  std::string out;
  for (int r = 1; r <= grid.Rows(); ++r) {
    if (r > 1)
      out += '/';
    for (int c = 1; c <= grid.Cols(); ++c) {
      int mr, mc;
      // MainCellOf fills mr and mc with the block's main position; for a single cell that is r, c
      // itself. In "N</^^" all four positions yield 1, 1.
      grid.MainCellOf(r, c, mr, mc);
      const TRPCell &main = *grid.Cell(mr, mc);
      // A main cell that is not a data cell is drawn as F, whatever its kind, so a diagonal cell
      // would look like a fixed one here.
      if (mr == r && mc == c)
        out += main.Kind() == ckDataCell ? main.Data().DataKind() : 'F';
      else
        out += mr == r ? '<' : '^';
    }
  }
  return out;
}

// The same read from a report as the runtime's reader left it.
std::string ReportPicture(const taskmodel::TReport &report) {
  // Counts from 0, where the grid's own Rows and Cols loops count from 1.
  std::string out;
  for (int r = 0; r < report.RowCount; ++r) {
    if (r > 0)
      out += '/';
    for (int c = 0; c < report.ColCount; ++c) {
      const taskmodel::TCell &cell = *report.CellAt(r, c);
      if (cell.IsMaincell()) {
        const taskmodel::TMainCell &main = *cell.OwnMainCell;
        // A data cell without its Data record reads as C rather than failing, so a lost record
        // shows up as a difference in a picture that expects N.
        out += main.Kind == taskmodel::ckData
                   ? (main.Data && main.Data->DataType == taskmodel::dtNumeric ? 'N' : 'C')
                   : 'F';
      } else {
        // The first row of a block is told by the cfTopRow flag here, not by comparing positions
        // as Picture does, so the flags the reader sets are checked as well.
        out += (cell.Flags & taskmodel::cfTopRow) ? '<' : '^';
      }
    }
  }
  return out;
}

// Builds the picture's blocks and kinds on a blank sheet of its size.
void Draw(TRPdatagrid &grid, const std::string &picture) {
  // Works in a fixed order: split the picture, find each position's main position, write the
  // edges, let AfterLoad run, then set the kinds. Kinds are set on main cells, which are known
  // once the edges are in place.
  std::vector<std::string> rows;
  for (std::size_t start = 0;;) {
    const std::size_t slash = picture.find('/', start);
    // For the last row slash is npos; the count is then far larger than the rest of the string and
    // substr cuts it to what is there.
    rows.push_back(picture.substr(start, slash - start));
    if (slash == std::string::npos)
      break;
    start = slash + 1;
  }
  // Positions outside the picture count as N. The width is taken from the first row alone, so the
  // rows of a picture must be equally long.
  const auto at = [&](int r, int c) {
    return r >= 1 && c >= 1 && r <= static_cast<int>(rows.size()) &&
                   c <= static_cast<int>(rows[0].size())
               ? rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]
               : 'N';
  };
  // Each position's block by its main position.
  std::map<std::pair<int, int>, std::pair<int, int>> mainOf;
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c) {
      const char me = at(r, c);
      // The scan runs left to right and top to bottom, so the left and upper entries are already
      // final when they are copied. In "N</^^" position 2, 2 copies 1, 2, which had copied 1, 1. A
      // picture must not start a row with "<" or have "^" in its first row, as there is no entry
      // to copy from.
      mainOf[{r, c}] = me == '<'   ? mainOf[{r, c - 1}]
                       : me == '^' ? mainOf[{r - 1, c}]
                                   : std::pair{r, c};
    }
  const auto same = [&](int r, int c, int r2, int c2) {
    // A neighbour outside the grid is never in the same block, which gives the cells at the border
    // their outer edges.
    return r2 >= 1 && c2 >= 1 && r2 <= grid.Rows() && c2 <= grid.Cols() &&
           mainOf[{r, c}] == mainOf[{r2, c2}];
  };
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c)
      grid.Cell(r, c)->SetEdges(static_cast<std::uint8_t>(
          (same(r, c, r, c - 1) ? 0 : edLeft) | (same(r, c, r, c + 1) ? 0 : edRight) |
          (same(r, c, r - 1, c) ? 0 : edTop) | (same(r, c, r + 1, c) ? 0 : edBottom)));
  // Must follow the edges and precede the next loop, which asks each cell whether it is a main
  // cell.
  grid.Sheet().Report().AfterLoad();
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c) {
      TRPCell &cell = *grid.Cell(r, c);
      // Covered cells are passed over: their "<" and "^" are no kinds and must not reach
      // SetDataKind.
      if (!cell.IsMainCell())
        continue;
      const char me = at(r, c);
      if (me == 'F')
        cell.MakeFixed("t", false);
      else
        cell.SetDataKind(me, true);
    }
  std::string where;
  // A failed ASSERT leaves Draw only; the calling test goes on with the sheet as it is, its
  // failure already recorded.
  ASSERT_TRUE(grid.EdgesValid(where)) << picture << " at " << where;
}

// Holds one task at a time. Cells, grids and sheets handed out by Sheet belong to that task and
// end with the next call of Sheet or with the test.
class GridEdits : public ModelTest {
protected:
  // A blank task sheet; locked: the task's main data table exists.
  TRPForm &Sheet(const std::string &picture, bool locked, int kind = skBasic) {
    task = std::make_unique<TRpProject>();
    // The number goes up with each call, so an unlocked task does not find the data file that a
    // locked one left in its folder.
    task->TaskFolder =
        fs::FromNative((dir.path() / ("t" + std::to_string(++copies))).string()) + "\\";
    task->Header.UnitReportName = "XXB";
    if (locked) {
      // Uses the number raised just above without raising it again, so the file lands in this
      // task's own folder. Its name has to match UnitReportName.
      const auto data = dir.path() / ("t" + std::to_string(copies)) / "Data" / "Main";
      std::filesystem::create_directories(data);
      std::ofstream(data / "XXB.dbf") << "x";
    }
    // One row more than there are slashes: "NN/^N/^N" has two and makes three rows, and its width
    // of 2 comes from the text before the first slash.
    const int rows = static_cast<int>(std::count(picture.begin(), picture.end(), '/')) + 1;
    const int cols = static_cast<int>(picture.find('/') == std::string::npos ? picture.size()
                                                                             : picture.find('/'));
    std::unique_ptr<TRPForm> sheet = task->NewSheet("B1", kind, rows, cols);
    // The plain pointer is taken before the move, since the unique_ptr is empty afterwards. The
    // task owns the sheet from then on.
    TRPForm *raw = sheet.get();
    task->AddSheet(std::move(sheet));
    Draw(raw->Grid(), picture);
    // Boxes raised by an earlier sheet of the same test are dropped, so a test compares only what
    // its edits on this sheet bring up.
    boxes.clear();
    return *raw;
  }
  std::unique_ptr<TRpProject> task;
};

// The written report serves as a snapshot: comparing two of them covers all that a sheet's file
// keeps, such as formulas and line widths, which a picture does not show.
std::string Bytes(taskmodel::TReport &report) {
  rtl::TMemoryStream stream;
  taskmodel::WriteReportToStream(report, stream);
  // Built with an explicit size because the data is binary and may hold zero bytes; the copy
  // outlives the local stream.
  return std::string(static_cast<const char *>(stream.Memory()),
                     static_cast<std::size_t>(stream.Size()));
}

// Checks Draw and Picture against each other first, as the other tests here rest on them.
// "N<F/^^C" has a block of two by two beside two single cells of different kinds.
TEST_F(GridEdits, DrawnGridsReadBack) {
  for (const char *picture : {"NN/NN", "N</^^", "N<F/^^C", "NF/^C"}) {
    TRPForm &sheet = Sheet(picture, false);
    EXPECT_EQ(Picture(sheet.Grid()), picture);
  }
}

// One edit with its expected outcome. The result is what the edit returns, and it is independent
// of the box: an edit may be refused silently, or succeed in part and still show one.
struct TEditCase {
  const char *name;
  const char *before;
  bool locked;
  std::function<bool(TRPdatagrid &)> edit;
  bool result;
  const char *after;
  const char *box; // "" for none
  int kind = skBasic;
  // Run before the sheet's bytes are taken.
  std::function<void(TRPdatagrid &)> setup = nullptr;
};

// Runs each case on a sheet of its own and checks five things: the return value, the picture, the
// boxes, the grid as the runtime reads it, and undo.
TEST_F(GridEdits, StructureEditsTable) {
  // CombineRect takes left, top, right, bottom, while SetSelection takes first and last row, then
  // first and last column. JoinNeighbour takes row, column and a side, 2 for right and 4 for
  // below. Deleting 7 rows from row 3 of 5 is cut to rows 3 to 5, but 9 rows from row 1 would
  // leave none and is refused.
  const TEditCase cases[] = {
      {"delete all rows", "NN/NN", false, [](TRPdatagrid &g) { return g.DeleteRows(1, 2); }, false,
       "NN/NN", ""},
      {"delete past the end is cut", "N/N/N/N/N", false,
       [](TRPdatagrid &g) { return g.DeleteRows(3, 7); }, true, "N/N", ""},
      {"delete from 1 past the end", "N/N/N/N/N", false,
       [](TRPdatagrid &g) { return g.DeleteRows(1, 9); }, false, "N/N/N/N/N", ""},
      {"middle of a three-row block", "NN/^N/^N", false,
       [](TRPdatagrid &g) { return g.DeleteRows(2, 1); }, true, "NN/^N", ""},
      {"first row of a block", "N</^^/NN", false, [](TRPdatagrid &g) { return g.DeleteRows(1, 1); },
       true, "N</NN", ""},
      {"first row of a block, locked", "F</^^/FF", true,
       [](TRPdatagrid &g) { return g.DeleteRows(1, 1); }, true, "F</FF", ""},
      {"data row on a locked task", "FF/NN", true,
       [](TRPdatagrid &g) { return g.DeleteRows(2, 1); }, false, "FF/NN",
       "错误|已产生数据库的报表不能做破坏数据库结构的操作！"},
      {"row of the parent task", "FF/NN", false,
       [](TRPdatagrid &g) {
         // Both settings are needed for the refusal: the task is a child, and the limit lies far
         // above the ids of this small sheet, so its data cells count as the parent's.
         g.Sheet().Project()->RegInfo.IsInherited = true;
         g.Sheet().InheritedCellIdLimit = 1 << 30;
         return g.DeleteRows(2, 1);
       },
       false, "FF/NN", "错误|不能删除或破坏父任务的变量表元！"},
      {"fixed row on a locked task", "FF/NN", true,
       [](TRPdatagrid &g) { return g.DeleteRows(1, 1); }, true, "NN", ""},
      {"last column", "NNF/NNF", false, [](TRPdatagrid &g) { return g.DeleteCols(3, 1); }, true,
       "NN/NN", ""},
      {"row before 1", "NN", false, [](TRPdatagrid &g) { return g.InsertRow(1, true); }, true,
       "NN/NN", ""},
      {"row on a locked task", "NN", true, [](TRPdatagrid &g) { return g.InsertRow(1, false); },
       true, "NN/FF", ""},
      {"column on a locked task", "NN", true, [](TRPdatagrid &g) { return g.InsertCol(1, false); },
       false, "NN", "错误|已产生数据库的报表不能做破坏数据库结构的操作！"},
      {"row inside a block", "NN/^N", false, [](TRPdatagrid &g) { return g.InsertRow(1, false); },
       true, "NN/^N/^N", ""},
      {"row behind a block", "N</^^", false, [](TRPdatagrid &g) { return g.InsertRow(2, false); },
       true, "N</^^/N<", ""},
      {"column into a wide block", "N<<", false,
       [](TRPdatagrid &g) { return g.InsertCol(2, true); }, true, "N<<<", ""},
      {"variable-length rows are fixed", "FF/NN", false,
       [](TRPdatagrid &g) { return g.InsertRows(1, 2, false); }, true, "FF/FF/FF/NN", "",
       skVarLength},
      {"merge", "NN/NN", false, [](TRPdatagrid &g) { return g.CombineRect(1, 1, 2, 2); }, true,
       "N</^^", ""},
      {"merge a second data cell, locked", "NN/FF", true,
       [](TRPdatagrid &g) { return g.CombineRect(1, 1, 2, 1); }, false, "NN/FF",
       "错误|已产生数据库的报表不能做破坏数据库结构的操作！"},
      {"merge fixed cells, locked", "NN/FF", true,
       [](TRPdatagrid &g) { return g.CombineRect(1, 2, 2, 2); }, true, "NN/F<", ""},
      {"row merge", "N</NN", false,
       [](TRPdatagrid &g) {
         // Row merging gives one block per column over the selected rows. The old block A1:B1 is
         // broken up for it, and B1 becomes a data cell of its own.
         g.SetSelection(1, 2, 1, 2);
         return g.CombineRows();
       },
       true, "NN/^^", ""},
      {"row merge, locked", "N</FF", true,
       [](TRPdatagrid &g) {
         // As above, but B1, set free from the wide block, must not add a data cell to a locked
         // task and turns out fixed: "NF/^^".
         g.SetSelection(1, 2, 1, 2);
         return g.CombineRows();
       },
       true, "NF/^^", ""},
      {"column merge", "NN/NN", false,
       [](TRPdatagrid &g) {
         // The counterpart of the row merge: one block per row over the selected columns.
         g.SetSelection(1, 2, 1, 2);
         return g.CombineCols();
       },
       true, "N</N<", ""},
      {"split", "N</^^", false,
       [](TRPdatagrid &g) {
         // The current cell alone picks the block, no selection is needed. On an unlocked task the
         // three positions set free become data cells.
         g.SetCurrent(1, 1);
         return g.SplitBlock();
       },
       true, "NN/NN", ""},
      {"split, locked", "N</^^", true,
       [](TRPdatagrid &g) {
         // A1 keeps the block's data cell; the other three are fixed, since the lock allows no new
         // ones.
         g.SetCurrent(1, 1);
         return g.SplitBlock();
       },
       true, "NF/FF", ""},
      {"join the right neighbour", "NN/^^", false,
       [](TRPdatagrid &g) { return g.JoinNeighbour(1, 1, 2); }, true, "N</^^", ""},
      {"join a taller neighbour", "NN/N^", false,
       [](TRPdatagrid &g) { return g.JoinNeighbour(1, 1, 2); }, false, "NN/N^", ""},
      {"join below", "N</N<", false, [](TRPdatagrid &g) { return g.JoinNeighbour(1, 2, 4); }, true,
       "N</^^", ""},
      {"clear a fixed block, locked", "FF/NN", true,
       [](TRPdatagrid &g) {
         // Clearing would turn the fixed cells A1 and B1 into data cells, which the lock forbids.
         // The lower row has no formula here, so nothing is left to clear and the result is false.
         g.SetSelection(1, 2, 1, 2);
         taskmodel::TRect rect;
         return g.ClearSelection(rect);
       },
       false, "FF/NN", "错误|已产生数据库的报表不能做破坏数据库结构的操作！"},
      {"clear formulas, locked", "FF/NN", true,
       [](TRPdatagrid &g) {
         g.SetSelection(1, 2, 1, 2);
         taskmodel::TRect rect;
         const bool cleared = g.ClearSelection(rect);
         // The emptied formula is tested inside the edit because a picture cannot show it. The
         // call returns true although the box for the fixed row appears, so one selection can be
         // both partly refused and partly cleared.
         return cleared && ExpEmpty(g.Cell(2, 1)->Data().Formula());
       },
       true, "FF/NN", "错误|已产生数据库的报表不能做破坏数据库结构的操作！", skBasic,
       [](TRPdatagrid &g) {
         // Stored before the snapshot is taken, so undo has to bring this formula back too.
         g.Cell(2, 1)->Data().SetFormula({"B2", "N"});
       }},
      {"clear", "FC/NN", false,
       [](TRPdatagrid &g) {
         g.SetSelection(1, 2, 1, 2);
         taskmodel::TRect rect;
         return g.ClearSelection(rect);
       },
       true, "NN/NN", ""},
      {"make fixed", "NN", false,
       [](TRPdatagrid &g) {
         // Nothing is selected beforehand, so only the first cell of the new sheet becomes fixed.
         taskmodel::TRect rect;
         return g.MakeSelectionFixed(rect);
       },
       true, "FN", ""},
  };
  for (const TEditCase &c : cases) {
    SCOPED_TRACE(c.name);
    TRPForm &sheet = Sheet(c.before, c.locked, c.kind);
    // Comes before the snapshot: what setup does is part of the state that undo must restore, not
    // of the edit.
    if (c.setup)
      c.setup(sheet.Grid());
    const std::string before = Bytes(sheet.Report());
    // The edit is recorded between Begin and End, so that a single Undo below takes back all of
    // it, however many cells it touched.
    taskmodel::BeginUndoOperation("增加行");
    EXPECT_EQ(c.edit(sheet.Grid()), c.result);
    taskmodel::EndUndoOperation(true);
    EXPECT_EQ(Picture(sheet.Grid()), c.after);
    std::string where;
    EXPECT_TRUE(sheet.Grid().EdgesValid(where)) << where;
    const std::string box = boxes.empty() ? "" : boxes.front();
    EXPECT_EQ(box, c.box);
    EXPECT_LE(boxes.size(), 1u);
    // The runtime's reader reads the same grid.
    const std::string after = Bytes(sheet.Report());
    taskmodel::TReport read(nullptr);
    rtl::TMemoryStream stream;
    stream.Write(after.data(), static_cast<std::int64_t>(after.size()));
    // Writing leaves the stream at its end; without going back to 0 the reader would find nothing.
    stream.SetPosition(0);
    taskmodel::ReadReportFromStream(read, stream);
    EXPECT_EQ(ReportPicture(read), c.after);
    // A refused edit changes no byte; undo gives the bytes back.
    if (!c.result && std::string(c.box).size()) {
      // Reached for refusals that showed a box. Silent ones, such as deleting all rows, are held
      // by the picture alone.
      EXPECT_EQ(after, before);
    }
    // A refused edit may leave no step behind, and then there is nothing to take back.
    if (taskmodel::GetUndoFactory().UndoCount() > 0) {
      taskmodel::GetUndoFactory().Undo();
      EXPECT_EQ(Bytes(sheet.Report()), before);
      EXPECT_EQ(Picture(sheet.Grid()), c.before);
    }
    // A step left over would be counted in the next case and undone there in place of that case's
    // own edit.
    taskmodel::GetUndoFactory().Clear();
  }
}

TEST_F(GridEdits, NewLinesTakeTheSizeOfTheirLineAndTheOuterFrame) {
  TRPdatagrid &grid = Sheet("NN/NN", false).Grid();
  grid.SetRowHeights(1, 1, 30);
  // The new row goes behind row 1 and copies its 30 pixels; the old second row moves to 3 with its
  // 22.
  ASSERT_TRUE(grid.InsertRow(1, false));
  EXPECT_EQ((std::array{grid.RowHeight(1), grid.RowHeight(2), grid.RowHeight(3)}),
            (std::array{30, 30, 22}));
  // Now in front of row 1: the new row lies at the top and must take over the frame of width 2 on
  // its outer sides, while the line between its cells stays at 1.
  ASSERT_TRUE(grid.InsertRow(1, true));
  EXPECT_EQ(grid.Cell(1, 2)->TopLine().Width, 2);
  EXPECT_EQ(grid.Cell(1, 2)->RightLine().Width, 2);
  EXPECT_EQ(grid.Cell(1, 1)->LeftLine().Width, 2);
  EXPECT_EQ(grid.Cell(1, 1)->RightLine().Width, 1);
  grid.SetColWidths(2, 2, 90);
  // Two columns behind the second both copy its 90 pixels. The last of them is the new right
  // border, so cell 4, 4 is the corner checked below.
  ASSERT_TRUE(grid.InsertCols(2, 2, false));
  EXPECT_EQ((std::array{grid.ColWidth(2), grid.ColWidth(3), grid.ColWidth(4)}),
            (std::array{90, 90, 90}));
  EXPECT_EQ(grid.Cell(4, 4)->BottomLine().Width, 2);
  EXPECT_EQ(Picture(grid), "NNNN/NNNN/NNNN/NNNN");
}

TEST_F(GridEdits, GridsGrowNoFurtherThanTheirNames) {
  TRPdatagrid &grid = Sheet(std::string(MaxGridCols, 'N'), false).Grid();
  // The sheet starts with as many columns as allowed, so one more is refused with a box and the
  // width stays as it was.
  EXPECT_FALSE(grid.InsertCol(1, true));
  EXPECT_EQ(boxes, std::vector<std::string>{"错误|" + std::string(TooManyColsText)});
  EXPECT_EQ(grid.Cols(), MaxGridCols);
  // The arguments are left, top, right, bottom: left 2 lies beyond right 1, and such a rectangle
  // is refused rather than turned round.
  EXPECT_FALSE(grid.CombineRect(2, 1, 1, 1)) << "right of left";
}

TEST_F(GridEdits, LinesPastTheReserveAndDeletedLeaveEveryCellInItsPlace) {
  std::string picture = "NNN";
  // Ends with 254 rows, two short of the 256 reserved, so an insertion of three has to enlarge the
  // reserve.
  for (int r = 2; r <= 254; ++r)
    picture += "/NNN";
  TRPdatagrid &grid = Sheet(picture, false).Grid();
  EXPECT_EQ((std::array{grid.RowCapacity(), grid.ColCapacity()}), (std::array{256, 256}));
  // A marker whose way through the edits is followed. Three rows and two columns in front take it
  // from 200, 3 to 203, 5; ten rows and one column less bring it to 193, 4.
  grid.Cell(200, 3)->MakeFixed("甲", false);
  // The third row takes the last spare one: ten more are reserved.
  ASSERT_TRUE(grid.InsertRows(2, 3, true));
  ASSERT_TRUE(grid.InsertCols(1, 2, false));
  // 254 + 3 rows are 257, and the reserve grows from 256 to 266. The 5 columns still fit, so their
  // reserve is unchanged.
  EXPECT_EQ((std::array{grid.Rows(), grid.Cols(), grid.RowCapacity(), grid.ColCapacity()}),
            (std::array{257, 5, 266, 256}));
  ASSERT_TRUE(grid.DeleteRows(100, 10));
  ASSERT_TRUE(grid.DeleteCols(2, 1));
  ASSERT_EQ((std::array{grid.Rows(), grid.Cols()}), (std::array{247, 4}));
  EXPECT_EQ(grid.Cell(193, 4)->Text(), "甲");
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c) {
      const TRPCell *cell = grid.Cell(r, c);
      ASSERT_NE(cell, nullptr) << r << "," << c;
      // Row and Col count from 1 and Position from 0. Both must agree with the place the cell is
      // fetched from, or a shifted cell would answer for another position.
      ASSERT_EQ((std::array{cell->Row(), cell->Col(), cell->Position().Row + 1,
                            cell->Position().Col + 1}),
                (std::array{r, c, r, c}));
    }
  // The reserve holds more lines than are in use, but a position just past the last row or column
  // must still give no cell.
  EXPECT_EQ(grid.Cell(grid.Rows() + 1, 1), nullptr);
  EXPECT_EQ(grid.Cell(1, grid.Cols() + 1), nullptr);
  std::string where;
  EXPECT_TRUE(grid.EdgesValid(where)) << where;
}

// Takes a real task through an edit, a save and a load by the runtime, and follows one data cell
// by its id, which stays the same while its name changes.
TEST_F(GridEdits, EditedSheetOfATaskOpensInTheRuntime) {
  const std::string folder = DemoCopy();
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, folder));
  TRPForm &sheet = *task.SheetByName("LRB");
  TRPdatagrid &grid = sheet.Grid();
  const int rows = grid.Rows(), cols = grid.Cols();
  int dataRow = 0, dataCol = 0;
  // Searches from the bottom row up and stops at the first data cell, so the cell found lies low
  // in the sheet.
  for (int r = rows; r >= 1 && !dataRow; --r)
    for (int c = 1; c <= cols && !dataRow; ++c)
      if (grid.IsDataCell(r, c)) {
        dataRow = r;
        dataCol = c;
      }
  ASSERT_GT(dataRow, 0);
  const int id = grid.Cell(dataRow, dataCol)->Data().CellId();
  ASSERT_TRUE(grid.InsertRows(1, 2, true));
  // A task whose structure is locked refuses the column, which is accepted here. The width is
  // therefore compared with grid.Cols() below, not with cols + 1.
  ASSERT_TRUE(grid.InsertCol(cols, false) || !grid.MayChangeStructure());
  taskmodel::SaveReportToFile(sheet.Report(), task.SheetFileName("LRB"));

  taskmodel::TReportFileLoader loader;
  taskmodel::TTask runtime(&loader);
  runtime.OpenFolder(folder.substr(0, folder.size() - 1), true);
  // The cast gives null when the report is absent or of another class; the ASSERT then stops the
  // test before it is used.
  auto *read = dynamic_cast<taskmodel::TFileTaskReport *>(runtime.Reports().ReportByName("LRB"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Report().RowCount, rows + 2);
  EXPECT_EQ(read->Report().ColCount, grid.Cols());
  // The two rows put in at the top move the cell down by two. The extra column went behind the
  // last one and leaves its column alone.
  EXPECT_EQ(read->Report().CellNameById(std::to_string(id)), CellNameOf(dataRow + 2, dataCol));
}

TEST_F(GridEdits, AnalysisAreasFollowTheLines) {
  TRPdatagrid &grid = Sheet("NNN/NNN/NNN/NNN/NNN/NNN", false).Grid();
  auto &areas = grid.Sheet().Report().AnalysisAreas;
  // Rows 2-3, rows 5-6 and row 4 alone, all over columns 1-2.
  for (const taskmodel::TRect rect :
       {taskmodel::TRect{1, 2, 2, 3}, taskmodel::TRect{1, 5, 2, 6}, taskmodel::TRect{1, 4, 2, 4}})
    areas.emplace_back(std::make_unique<taskmodel::TFXQ>(&grid.Sheet().Report(), nullptr))
        ->FxqRect = rect;
  // Lists top and bottom row of the areas in the order they were added, so the expected lists also
  // show whether an area was dropped or reordered.
  const auto tops = [&] {
    std::vector<std::array<int, 2>> spans;
    for (const auto &area : areas)
      spans.push_back({area->FxqRect.Top, area->FxqRect.Bottom});
    return spans;
  };
  ASSERT_TRUE(grid.InsertRows(3, 2, true)); // inside the first, above the others
  // Rows 2-3 are stretched to 2-5 by the two lines put in before row 3; 5-6 and 4 lie below and
  // move down whole to 7-8 and 6.
  EXPECT_EQ(tops(), (std::vector<std::array<int, 2>>{{2, 5}, {7, 8}, {6, 6}}));
  ASSERT_TRUE(grid.DeleteRows(5, 2)); // the end of the first and the third
  // Deleting rows 5 and 6 cuts 2-5 back to 2-4, moves 7-8 up to 5-6, and removes the area that
  // held row 6 alone from the list.
  EXPECT_EQ(tops(), (std::vector<std::array<int, 2>>{{2, 4}, {5, 6}}));
  ASSERT_TRUE(grid.InsertCol(2, false));
  EXPECT_EQ(areas[0]->FxqRect.Right, 2) << "a column behind the area leaves it";
  ASSERT_TRUE(grid.InsertCol(1, false));
  EXPECT_EQ(areas[0]->FxqRect.Right, 3) << "a column inside widens it";
}

TEST_F(GridEdits, UndoPassesOverAClosedSheet) {
  taskmodel::GetUndoFactory().Clear();
  TRPForm &closed = Sheet("NN", false);
  taskmodel::BeginUndoOperation("增加行");
  ASSERT_TRUE(closed.Grid().InsertRow(1, true));
  taskmodel::EndUndoOperation(true);
  // From here on the name closed refers to a destroyed sheet and must not be used, while the undo
  // list still holds its step.
  TRPForm &open = Sheet("NNN", false); // the first task and its sheet are gone
  const std::string bytes = Bytes(open.Report());
  // Has to find that the step's sheet no longer exists and leave the open one as it is.
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(Bytes(open.Report()), bytes);
  taskmodel::GetUndoFactory().Clear();
}

TEST_F(GridEdits, TaggedFormulasFollowTheirCells) {
  TRPForm &sheet = Sheet("NN/NN", false);
  TRPdatagrid &grid = sheet.Grid();
  const std::string a1 = std::to_string(grid.Cell(1, 1)->Data().CellId());
  const std::string b1 = std::to_string(grid.Cell(1, 2)->Data().CellId());
  // A reference is stored as the cell's name, the character 6 and the cell's id. The id says which
  // cell is meant; the name in front is rewritten when the cell moves.
  grid.Cell(2, 2)->Data().SetFormula({"A1\x06" + a1 + "+B1\x06" + b1, "code"});
  sheet.Report().AfterLoad();
  // Another sheet names the cell through its sheet, in any case.
  std::unique_ptr<TRPForm> other = task->NewSheet("B2", skBasic, 1, 1);
  TRPCell &reader = *other->Grid().Cell(1, 1);
  reader.Data().SetFormula({"b1->A1\x06" + a1 + "*2", "code"});
  task->AddSheet(std::move(other));
  task->SheetByName("B2")->Report().AfterLoad();
  ASSERT_TRUE(grid.InsertRow(1, true));
  // The names go from row 1 to row 2 with their cells, the ids stay. The formula's own cell has
  // moved as well, from 2, 2 to 3, 2.
  EXPECT_EQ(grid.Cell(3, 2)->Data().Formula().zzexp, "A2\x06" + a1 + "+B2\x06" + b1);
  // A reference from another sheet is updated too, and the sheet name keeps the lower case it was
  // written in.
  EXPECT_EQ(reader.Data().Formula().zzexp, "b1->A2\x06" + a1 + "*2");
  ASSERT_TRUE(grid.DeleteCols(1, 1));
  // Column A took the first cell with it, so its term and the plus sign leave the formula. The
  // second cell slides from B2 to A2 and keeps its id.
  EXPECT_EQ(grid.Cell(3, 1)->Data().Formula().zzexp, "A2\x06" + b1) << "A2's cell is gone";
}

TEST(DesignerTemplates, ExpandDollar) {
  struct {
    const char *pattern;
    int number;
    // True writes the number in digits, false as column letters: 28 gives AB, and ($-1) then
    // stands for 27, AA. A well-formed offset loses its parentheses, and a $ inside quotes is left
    // alone.
    bool row;
    const char *out;
  } cases[] = {{"C$+($-1)", 5, true, "C5+4"},
               {"$3", 28, false, "AB3"},
               {"($-1)3", 28, false, "AA3"},
               {"\"$\"+$", 2, true, "\"$\"+2"},
               {"($x)", 5, true, "(5x)"},
               {"($+x)+1", 5, true, "(+1"},
               {"SUM(B$:($+2))", 3, true, "SUM(B3:5)"}};
  for (const auto &c : cases)
    EXPECT_EQ(ExpandDollar(c.pattern, c.number, c.row), c.out) << c.pattern;
}

TEST_F(GridEdits, FormulasStoredByTypeAndFilledAlongBlocks) {
  std::vector<std::string> compiled;
  TFormulaHooks hooks;
  // The code's first letter is its result type: "I" for these texts, "C"
  // for a quoted one.
  hooks.Compile = [&](TRPCell &cell, const std::string &text) {
    // Keeps a record of what is compiled for which cell, so the test can see how often and with
    // which text the compiler is called.
    compiled.push_back(cell.CellName() + "=" + text);
    return std::string(text.find('"') != std::string::npos ? "C" : "I") + "code";
  };
  SetFormulaKind(fkFormula);
  TRPForm &locked = Sheet("NN", true);
  TRPCell &cell = *locked.Grid().Cell(1, 1);
  // The code is handed in ready-made and starts with C, but the cell is numeric. A locked task
  // cannot change the cell's type, so the formula is refused.
  EXPECT_FALSE(SetFormula(cell, "\"x\"", "Ccode", false, hooks));
  EXPECT_EQ(boxes, std::vector<std::string>{"错误|任务已注册,公式返回值与表元数据类型不同!"});
  EXPECT_TRUE(SetFormula(cell, "B1", "Icode", false, hooks));
  EXPECT_EQ(cell.Data().DataKind(), 'N') << "an integer formula keeps an N cell";
  EXPECT_TRUE(cell.Data().Calculated());

  TRPForm &open = Sheet("N<N/NNN", false);
  TRPdatagrid &grid = open.Grid();
  // The same text on an unlocked task is accepted, and the cell changes to character data to match
  // the formula.
  EXPECT_TRUE(SetFormula(*grid.Cell(2, 3), "\"x\"", "Ccode", false, hooks));
  EXPECT_EQ(grid.Cell(2, 3)->Data().DataKind(), 'C');
  grid.SetSelection(1, 1, 1, 3);
  // The blocks lie along row 1, so the column varies and is written as $ in front of the fixed row
  // number.
  ASSERT_EQ(SelectionRef(grid), "$1");
  EXPECT_TRUE(FillFormula(grid, "$2+($+1)2", hooks));
  // One call for each block, at its main position: column 1 gives A2+B2, and column 3 gives C2+D2.
  // B1 is covered and gets none. The formulas set directly above brought their code along and are
  // not in the list.
  EXPECT_EQ(compiled, (std::vector<std::string>{"A1=A2+B2", "C1=C2+D2"}));
  EXPECT_EQ(grid.Cell(1, 3)->Data().Formula().zzexp, "C2+D2");
  // An empty template on one cell clears it and stops the command.
  grid.SetCurrent(1, 3);
  EXPECT_FALSE(FillFormula(grid, "", hooks));
  EXPECT_TRUE(ExpEmpty(grid.Cell(1, 3)->Data().Formula()));
  EXPECT_FALSE(grid.Cell(1, 3)->Data().Calculated());
}

TEST_F(GridEdits, PasteChecksAndSharedEdges) {
  TRPForm &sheet = Sheet("NN<N/NNNN/NNNN", false);
  TRPdatagrid &grid = sheet.Grid();
  // Rows 2 to 3 and columns 1 to 2: four single cells, hence two blocks each way.
  const TExchangeArea area = TExchangeArea::Of(grid, {2, 3, 1, 2});
  ASSERT_EQ((std::array{area.BlockRows, area.BlockCols}), (std::array{2, 2}));
  int right = 0, bottom = 0;
  // The target is given as column, then row. Two rows starting at row 3 do not fit into a grid of
  // three.
  EXPECT_FALSE(PasteTargetRange(grid, area, 1, 3, right, bottom));
  EXPECT_FALSE(PasteBlock(grid, area, 1, 3, 1, 2));
  EXPECT_EQ(boxes, (std::vector<std::string>{"粘贴越界错误|" + std::string(PasteTooSmallText),
                                             "粘贴|" + std::string(PasteUnlikeText)}));
  // Changed after the area was taken, yet the paste below carries the new text: the area reads the
  // cells at the time of pasting and holds no copy of them.
  grid.Cell(2, 1)->MakeFixed("甲", false);
  EXPECT_TRUE(PasteAt(grid, area, 3, 2));
  EXPECT_EQ(grid.Cell(2, 3)->Text(), "甲");
  EXPECT_EQ(Picture(grid), "NN<N/FNFN/NNNN");

  // A paste that overlaps its own source reads every source cell before
  // it is overwritten, whichever way it moves.
  struct Overlap {
    int fromCol, toCol;
    std::string after;
  };
  for (const Overlap &o : {Overlap{1, 2, "x|x|y||"}, Overlap{2, 1, "y|z|z||"}}) {
    // A new sheet for each direction, as the first paste has overwritten part of the row. This
    // also ends the sheet that grid and area refer to.
    TRPdatagrid &row = Sheet("NNNN", false).Grid();
    row.Cell(1, 1)->MakeFixed("x", false);
    row.Cell(1, 2)->MakeFixed("y", false);
    row.Cell(1, 3)->MakeFixed("z", false);
    const TExchangeArea two = TExchangeArea::Of(row, {1, 1, o.fromCol, o.fromCol + 1});
    EXPECT_TRUE(PasteAt(row, two, o.toCol, 1));
    std::string texts;
    for (int c = 1; c <= 4; ++c)
      texts += (row.Cell(1, c)->IsFixed() ? row.Cell(1, c)->Text() : "") + "|";
    EXPECT_EQ(texts, o.after) << o.fromCol << " -> " << o.toCol;
  }

  // A neighbour taller than the block shares no edge with it.
  TRPForm &edges = Sheet("NN/N^", false);
  TRPCell &top = *edges.Grid().Cell(1, 1);
  EXPECT_FALSE(EdgeFitsNeighbours(top, 2));
  EXPECT_FALSE(PushEdgeToNeighbours(top, 2));
  TRPForm &below = Sheet("N</NN", false);
  // The block A1:B1 has two cells below it; their top lines are made to differ so that no single
  // line can be taken from them.
  below.Grid().Cell(2, 1)->TopLine() = {0, 1, 0};
  below.Grid().Cell(2, 2)->TopLine() = {0, 2, 0};
  TRPCell &upper = *below.Grid().Cell(1, 1);
  EXPECT_FALSE(PullEdgeFromNeighbours(upper, 4));
  // When the neighbours disagree the bottom line is still written, as style 5 with width 0, and
  // the false result tells the caller about it.
  EXPECT_EQ(upper.BottomLine().Style, 5);
  EXPECT_EQ(upper.BottomLine().Width, 0);
  below.Grid().Cell(2, 2)->TopLine() = {0, 1, 0};
  EXPECT_TRUE(PullEdgeFromNeighbours(upper, 4));
  EXPECT_EQ(upper.BottomLine(), (taskmodel::TLineRecord{0, 1, 0}));

  // The first range reaches 3 in a sheet of two by two and gives false, although it starts at a
  // numeric cell; the second stays inside.
  EXPECT_FALSE(BlockHasNumericCells(below.Grid(), {1, 3, 1, 1}));
  EXPECT_TRUE(BlockHasNumericCells(below.Grid(), {1, 2, 1, 1}));

  std::vector<std::string> names;
  ExpressionCellRefs(*Sheet("NNN/NNN", false).Grid().Cell(1, 1),
                     {"A1", "+", "sum", "(", "B1", ":", "C2", ")", "@", "-", "1", "A2"}, names);
  // The range B1:C2 is spread out row by row, and names carry the sheet in front. The function
  // name sum is no reference, and the A2 behind the @ is not listed.
  EXPECT_EQ(names, (std::vector<std::string>{"B1->A1", "B1->B1", "B1->C1", "B1->B2", "B1->C2"}));

  // From the text: its tokens by the formula side; a text that does not
  // tokenise names nothing.
  TFormulaHooks hooks;
  hooks.Tokens = [](TRPCell &, const std::string &text, std::vector<std::string> &tokens) {
    if (text == "bad")
      return false;
    tokens = {text};
    return true;
  };
  TRPCell &first = *Sheet("NN", false).Grid().Cell(1, 1);
  // ExpressionCellRefs adds to the list it is given, so old names have to be removed first; the
  // second call below must leave the B1 of the first in place.
  names.clear();
  ExpressionCellRefs(first, "B1", names, hooks);
  ExpressionCellRefs(first, "bad", names, hooks);
  EXPECT_EQ(names, std::vector<std::string>{"B1->B1"});

  // The readable form, with the plain formula in front where they differ.
  first.Data().SetFormula({"B1\x06"
                           "7*2",
                           "N"});
  // Knows two texts and throws for others. The stored formula reaches it without the character 6
  // and the id 7, as B1*2.
  hooks.Describe = [](TRPCell &, const std::string &text) -> std::string {
    if (text == "B1*2")
      return "收入*2";
    if (text == "D1")
      return text;
    throw rtl::Exception("公式错误");
  };
  EXPECT_EQ(FormulaDisplayText(first, hooks), "A1=B1*2\r\nA1=收入*2");
  // The detail name replaces the cell's name in the readable line, while the plain line goes on
  // with A1.
  first.Data().Def()->DetailName = "利润";
  EXPECT_EQ(FormulaDisplayText(first, hooks), "A1=B1*2\r\n利润=收入*2");
  first.Data().SetFormula({"D1", "N"});
  EXPECT_EQ(FormulaDisplayText(first, hooks), "利润=D1") << "one line when the two agree";
  // This text makes the Describe hook above throw; the exception must not get out of
  // FormulaDisplayText.
  first.Data().SetFormula({"C1", "N"});
  EXPECT_EQ(FormulaDisplayText(first, hooks), "") << "an error reads as nothing";
}

TEST_F(GridEdits, FontPartsAlignmentAndTypeTexts) {
  TRPForm &sheet = Sheet("NCF", false);
  TRPCell &number = *sheet.Grid().Cell(1, 1);
  const taskmodel::TCellFont other{20, taskmodel::fsItalic, 0x0000FF, "黑体"};
  struct {
    // The parts are applied one after another to the same cell, so each expected font builds on
    // the row before and the order of the table matters. Part 2 adds bold although the other font
    // is italic, part 5 takes bold away and keeps the underline, and part 8 takes over the whole
    // font.
    int part;
    taskmodel::TCellFont want;
  } parts[] = {{0, {11, 0, 0, "黑体"}},
               {1, {20, 0, 0, "黑体"}},
               {2, {20, taskmodel::fsBold, 0, "黑体"}},
               {4, {20, taskmodel::fsBold | taskmodel::fsUnderline, 0, "黑体"}},
               {5, {20, taskmodel::fsUnderline, 0, "黑体"}},
               {9, {20, taskmodel::fsUnderline, 0x0000FF, "黑体"}},
               {10, {20, taskmodel::fsUnderline, 0x0000FF, "黑体"}},
               {8, other}};
  for (const auto &p : parts) {
    ApplyFontPart(number, other, p.part);
    EXPECT_EQ(number.Layout().Font(), p.want) << p.part;
  }
  // Expected alignment for the kinds in "NCF": numeric cells get 2, character cells 0, fixed cells
  // 1.
  const int aligned[] = {2, 0, 1};
  for (int c = 1; c <= 3; ++c) {
    SetDefaultAlignment(*sheet.Grid().Cell(1, c));
    EXPECT_EQ(sheet.Grid().Cell(1, c)->Layout().Horizontal(), aligned[c - 1]) << c;
  }
  EXPECT_TRUE(sheet.Grid().Cell(1, 3)->IsWrap());
  EXPECT_EQ(TypeTextOfLetter(number.Data(), 'I'), "整数(12)");
  EXPECT_TRUE(MayLinkPlanar(*sheet.Grid().Cell(1, 3)));
  EXPECT_FALSE(MayLinkPlanar(number));
  EXPECT_FALSE(IsPrintColorView(number));
  // The option is looked up at each call, so the same cell answers differently at once, without
  // being changed itself.
  task->Options().PrintColorState = true;
  EXPECT_TRUE(IsPrintColorView(number));
  EXPECT_EQ(DataFieldName(number.Data(), number), "A1");

  // Diagonal settings are one undo step of the sheet.
  const std::string before = Bytes(sheet.Report());
  taskmodel::BeginUndoOperation("斜线表元");
  sheet.Grid().SetCurrent(1, 2);
  sheet.Grid().SetBiasSel({{"项目", 0.1, 0.6}}, {{1, taskmodel::TLineRecord{0, 1, 0}}}, 1.0);
  taskmodel::EndUndoOperation(true);
  // Confirms that the data cell really became a diagonal one; otherwise the comparison after undo
  // would pass without anything having been undone.
  EXPECT_EQ(sheet.Grid().Cell(1, 2)->Kind(), ckBias);
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(Bytes(sheet.Report()), before);
}

} // namespace
} // namespace designer::model::testing
