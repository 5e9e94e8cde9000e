/*
 * Checks the report itself: its geometry in stored units and pixels, merged blocks, cell
 * references, the lists built after loading, head cells, property texts, colours and the factory.
 * Most tests start from one small grid, set fields directly and then ask the report or its
 * Geometry() and Labels() helpers. After cells are set by hand, AfterLoad must run before the
 * lists of data, formula and key cells or the borders of merged blocks are read. Ranges are
 * written as left column, top row, number of rows and number of columns.
 */
#include "taskmodel/reports/missing_values.h"
#include "taskmodel/reports/report.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "tests/support/report_blocks.h"

namespace taskmodel {
namespace {

class FakeTask : public IReportTask {
public:
  std::string UnitReport = "UNITS";
  // Handed to the report as the task's balancing state; the test of IsBalancing sets it bit by
  // bit.
  int BalanceBits = 0;
  // Looked up by the upper-case form of the name, so keys have to be written that way.
  std::map<std::string, TReport *> Reports;
  std::string UnitReportName() const override { return UnitReport; }
  int BalanceStateBits() const override { return BalanceBits; }
  TReport *ReportByName(std::string_view name) const override {
    auto it = Reports.find(gbk::UpperCase(name));
    return it == Reports.end() ? nullptr : it->second;
  }
};

// Single-byte characters are 6 pixels wide, lines 12 high.
class FixedMeasure : public ITextMeasure {
public:
  // Counts bytes, so "TITLE" is 30 wide and a character of two bytes counts 12. The font is
  // ignored, so a large title font does not change the expected places.
  int TextWidth(const TCellFont &, std::string_view text) const override {
    return static_cast<int>(text.size()) * 6;
  }
  int TextHeight(const TCellFont &, std::string_view) const override { return 12; }
};

// The pointer is taken before the cell is moved into the report. It stays good afterwards, since
// the move hands over ownership and leaves the cell where it is.
THeadMainCell *AddHead(TReport &report, const std::string &name, TRect rect) {
  auto cell = std::make_unique<THeadCell>(&report);
  THeadMainCell *main = cell->HeadMainCell();
  main->Kind = ckText;
  main->Name = name;
  main->Rect = rect;
  report.Labels().AddHeadCell(std::move(cell));
  return main;
}

struct GridFixture {
  FakeTask task;
  TReport report{&task};
  // Rows are 20 high and columns 25 wide, so the default grid measures 100 by 60, and the expected
  // pixels below follow from that.
  GridFixture(int rows = 3, int cols = 4) {
    report.Name = "R1";
    report.SetGridSize(rows, cols, 20, 25);
    task.Reports["R1"] = &report;
  }
};

// Sizes are rounded, the offset of the grid is cut down: 25 x 1.5 = 37.5 gives 38, but 3 x 1.5 =
// 4.5 gives 4. Going back, 38 / 1.5 = 25.33 gives 25, so the stored width survives the round trip.
TEST(ReportGrid, ZoomRoundsHalfAwayAndFloorsOnlyTheOffset) {
  GridFixture f;
  f.report.ZoomX = 1.5f;
  f.report.ZoomY = 1.5f;
  EXPECT_EQ(f.report.Geometry().ColWidthPixels(0), 38); // 37.5
  f.report.Geometry().SetColWidthPixels(1, 38);
  EXPECT_EQ(f.report.ColWidths[1], 25);
  f.report.GridOriginX = 3;
  f.report.GridOriginY = 3;
  EXPECT_EQ(f.report.Geometry().GridOffsetPixels(), (TPoint{4, 4})); // 4.5 floored
  f.report.Geometry().SetGridOffset({5, 6});
  EXPECT_EQ(f.report.GridOriginX, 3); // 3.33
  EXPECT_EQ(f.report.GridOriginY, 4);
  EXPECT_EQ(f.report.Geometry().ColLeftPixels(2), 4 + 38 + 38);
  // Each column is rounded before adding, so four columns make 152 and not 4 x 37.5 = 150. The
  // offset is not part of the extent.
  EXPECT_EQ(f.report.Geometry().GridExtent(), (TPoint{4 * 38, 3 * 30}));
}

TEST(ReportGrid, HiddenLinesHaveNoWidth) {
  GridFixture f;
  f.report.ColHidden = {"", "", "T"}; // index i + 1 hides column i
  EXPECT_EQ(f.report.Geometry().ColWidthPixels(1), 0);
  EXPECT_EQ(f.report.Geometry().ColLeftPixels(2), f.report.Geometry().ColLeftPixels(1));
  // Pixel 26 would belong to column 1 if it were shown; with no width there it falls to column 2.
  EXPECT_EQ(f.report.Geometry().ColAtPixel(26), 2); // the hidden column is never hit
  f.report.RowHidden = {"", "T"};
  EXPECT_EQ(f.report.Geometry().RowHeightPixels(0), 0);
}

// A column owns the pixels after its left edge up to and including its right edge, so 25 is still
// column 0 and 26 is column 1. Before the grid the result is -1, behind it the number of columns,
// and a caller has to check both ends before using it as an index.
TEST(ReportGrid, PixelsMapToColumnsAndRows) {
  GridFixture f;
  struct Case {
    int x, col;
  } cases[] = {{0, -1}, {1, 0}, {25, 0}, {26, 1}, {100, 3}, {101, 4}};
  for (const Case &c : cases)
    EXPECT_EQ(f.report.Geometry().ColAtPixel(c.x), c.col) << c.x;
  f.report.GridOriginY = 10;
  EXPECT_EQ(f.report.Geometry().RowAtPixel(10), -1); // the margin above the grid
  EXPECT_EQ(f.report.Geometry().RowAtPixel(11), 0);
  // The point holds the column first and the row second. With the origin at 10, y 31 is 21 inside
  // the grid and so in row 1.
  EXPECT_EQ(f.report.Geometry().CellPosAtPixel({30, 31}), (TPoint{1, 1}));

  TCellRange range;
  ASSERT_TRUE(
      f.report.Geometry().PixelRectToRange({80, 45, 5, 15}, range)); // corners given backwards
  // Put in order, x runs from 5 to 80 and covers columns 0 to 3; y runs from 15 to 45, which is 5
  // to 35 inside the grid, rows 0 and 1.
  EXPECT_EQ(range, (TCellRange{0, 0, 2, 4}));
  EXPECT_FALSE(f.report.Geometry().PixelRectToRange({0, 0, 0, 5}, range)); // only the margins
}

TEST(ReportGrid, CellReferencesResolveAcrossReports) {
  FakeTask task;
  TReport first(&task), second(&task);
  first.Name = "R1";
  second.Name = "SHEET2";
  // Thirty columns, so that a name of two letters such as AA1, column 26 from zero, has a cell.
  first.SetGridSize(3, 30);
  second.SetGridSize(4, 4);
  task.Reports["SHEET2"] = &second;
  AddHead(first, "HH1", {0, 0, 10, 10});

  EXPECT_EQ(first.CellByRef("sheet2->b3"), second.CellAt(2, 1));
  EXPECT_EQ(first.CellByRef("AA1"), first.CellAt(0, 26));
  EXPECT_EQ(first.CellByRef("hh1"), first.Labels().HeadCellAt(0));
  // A reference that cannot be read, or that names a missing report or cell, gives null and does
  // not raise. D9 is well formed but lies below the three rows.
  for (const char *bad : {"->B3", "A->B->C3", "ABC1", "A", "B12345", "NOSUCH->A1", "", "D9"})
    EXPECT_EQ(first.CellByRef(bad), nullptr) << bad;
  EXPECT_EQ(first.SiblingReport(""), &first);
}

TEST(ReportGrid, MergedBlocksCoverTheirPositions) {
  GridFixture f;
  testsupport::MergeBlock(f.report, 0, 1, 2, 2);
  // Both lines are cleared by hand, so the style 5 expected below must have been put there by
  // AfterLoad.
  f.report.CellAt(0, 1)->MainCell()->Borders[bdRight].Style = 0;
  f.report.CellAt(0, 1)->MainCell()->Borders[bdBottom].Style = 0;
  f.report.AfterLoad();

  TMainCell *main = f.report.CellAt(0, 1)->MainCell();
  EXPECT_EQ(main->CellRange(), (TCellRange{1, 0, 2, 2}));
  EXPECT_EQ(f.report.CoveringMainCellAt(1, 2), main);
  EXPECT_FALSE(f.report.IsMainCellAt(1, 2));
  EXPECT_EQ(main->GetName(), "B1");
  EXPECT_EQ(main->FullName(), "R1->B1");
  EXPECT_EQ(main->PixelRect(), (TRect{25, 0, 75, 40}));
  // Inner lines belong to the neighbours.
  EXPECT_EQ(main->Borders[bdRight].Style, 5);
  EXPECT_EQ(main->Borders[bdBottom].Style, 5);

  // A range is aligned when it cuts through no merged block. Taking just the first cell of B1:C2
  // cuts it, while the whole block or the whole grid does not.
  EXPECT_TRUE(f.report.Geometry().IsBlockAligned({1, 0, 2, 2}));
  EXPECT_FALSE(f.report.Geometry().IsBlockAligned({1, 0, 1, 1}));
  EXPECT_TRUE(f.report.Geometry().IsBlockAligned({0, 0, 3, 4}));
  // The merged block counts as one cell, and a part of it does not.
  EXPECT_FALSE(f.report.Geometry().RangeNotOneCell({1, 0, 2, 2}));
  EXPECT_TRUE(f.report.Geometry().RangeNotOneCell({1, 0, 1, 1}));

  TCellRange range;
  // A rectangle without size still hits C2, and the range grows to the block B1:C2. The next one
  // touches A2 and B2 and grows to A1:C2, three columns and two rows, because the block pulls in
  // row 0.
  ASSERT_TRUE(f.report.Geometry().PixelRectToBlockRange({60, 30, 60, 30}, range));
  EXPECT_EQ(range, (TCellRange{1, 0, 2, 2}));
  ASSERT_TRUE(f.report.Geometry().PixelRectToBlockRange({20, 30, 30, 30}, range));
  EXPECT_EQ(range, (TCellRange{0, 0, 2, 3}));
  EXPECT_EQ(f.report.Geometry().MainCellAtPixel({70, 30}, false), main);
  EXPECT_EQ(f.report.Geometry().MainCellAtPixel({500, 30}, false), nullptr);

  // A cell is a main cell when it is both in the top row and in the left column of its block; one
  // flag alone is not enough.
  TCell *half = f.report.CellAt(2, 0);
  half->Flags = cfTopRow;
  EXPECT_FALSE(half->IsMaincell());
  half->Flags = cfLeftCol;
  EXPECT_FALSE(half->IsMaincell());
  half->Flags = cfTopRow | cfLeftCol;
  EXPECT_TRUE(half->IsMaincell());
}

TEST(ReportGrid, RangesUniteIntersectAndPaintInOrder) {
  // B2 together with D1:D2 gives columns 1 to 3 and rows 0 to 1, so the union also covers cells
  // that are in neither range.
  EXPECT_EQ(TReportGeometry::UnionRanges({1, 1, 1, 1}, {3, 0, 2, 1}), (TCellRange{1, 0, 2, 3}));
  EXPECT_EQ(TReportGeometry::UnionRanges({}, {}), (TCellRange{}));
  TCellRange common;
  EXPECT_TRUE(TReportGeometry::IntersectRanges({0, 0, 3, 3}, {2, 1, 5, 5}, common));
  EXPECT_EQ(common, (TCellRange{2, 1, 2, 1}));
  // The two cells touch at a corner and share no cell, which is not an intersection.
  EXPECT_FALSE(TReportGeometry::IntersectRanges({0, 0, 1, 1}, {1, 1, 1, 1}, common));

  GridFixture f(3, 3);
  testsupport::MergeBlock(f.report, 0, 0, 2, 1); // A1:A2
  f.report.AfterLoad();
  std::vector<std::string> names;
  // The order is row by row, and a merged block comes once, at its first row; A2 is covered by A1
  // and does not appear.
  for (TMainCell *cell : f.report.Geometry().MainCellsInPaintOrder({0, 0, 3, 3}))
    names.push_back(cell->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"A1", "B1", "C1", "B2", "C2", "A3", "B3", "C3"}));

  f.report.FixCols = 1;
  EXPECT_EQ(f.report.Geometry().ScrollRange(), (TCellRange{1, 0, 3, 2}));
}

TEST(ReportGrid, HeadCellsScaleAlignAndExtendTheSheet) {
  GridFixture f; // grid 100 x 60
  f.report.GridOriginX = 10;
  f.report.GridOriginY = 40;
  THeadMainCell *title = AddHead(f.report, "HH1", {0, 0, 40, 20});
  THeadMainCell *tail = AddHead(f.report, "HH2", {0, 120, 20, 130});
  // Far to the right and far down, so SheetExtent would grow to it if cells that are not visible
  // were counted.
  THeadMainCell *hidden = AddHead(f.report, "HH3", {0, 300, 500, 310});
  hidden->Visible = false;

  title->HoriAlignOption = 3;
  // Option 2 sets the right edge of the cell to that of the grid, 10 + 100 = 110, and option 3
  // centres it. The vertical place is not changed.
  tail->HoriAlignOption = 2;
  f.report.Labels().AlignHeadCells();
  EXPECT_EQ(title->Rect, (TRect{40, 0, 80, 20})); // 10 + (100 - 40) / 2
  EXPECT_EQ(tail->Rect, (TRect{90, 120, 110, 130}));
  EXPECT_EQ(f.report.Geometry().SheetExtent(), (TPoint{110, 130}));

  f.report.ZoomX = 1.5f;
  f.report.ZoomY = 0.5f;
  EXPECT_EQ(title->PixelRect(), (TRect{60, 0, 120, 10}));
  EXPECT_EQ(f.report.Geometry().HeadCellAtPixel({61, 5}), title);
  // With the zoom the cell spans y 150 to 155, so this point would hit it if it were visible.
  EXPECT_EQ(f.report.Geometry().HeadCellAtPixel({1, 155}), nullptr); // not visible
  EXPECT_EQ(f.report.Geometry().MainCellAtPixel({61, 5}, true), title);

  std::vector<THeadCell *> found;
  title->Focused = true;
  // The title begins at x 60 and ends at y 10, so the rectangle misses it by 2 pixels across and 1
  // down; the cell is found because it has the focus.
  f.report.Geometry().HeadCellsInPixelRect({0, 11, 58, 13}, found); // only the focus frame reaches
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->HeadMainCell(), title);
}

// The grid ends at 60 here, so a head cell at 70 is a tail cell in a variable-length table. In a
// fixed table the same cell counts as above the end.
TEST(ReportGrid, TailCellsOfVariableTablesLieBelowTheGridEnd) {
  GridFixture f;
  f.report.Kind = rkPlanar;
  THeadMainCell *head = AddHead(f.report, "HH1", {0, 0, 10, 10});
  THeadMainCell *tail = AddHead(f.report, "HH2", {0, 70, 10, 80});
  EXPECT_TRUE(head->IsAboveGridEnd());
  EXPECT_FALSE(tail->IsAboveGridEnd());
  f.report.Kind = rkFixed;
  EXPECT_TRUE(tail->IsAboveGridEnd());

  EXPECT_EQ(tail->RowOrderRect().Top, 70 + 4); // below the 3 rows
  THeadMainCell *inside = AddHead(f.report, "HH3", {0, 25, 10, 30});
  // The top moves by the number of its row counted from one: 25 lies in the second row, 20 to 40,
  // and gets 2. A cell below three rows gets 4.
  EXPECT_EQ(inside->RowOrderRect().Top, 25 + 2);
}

TEST(ReportCells, DataCellsAreListedByIdAfterLoading) {
  GridFixture f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      f.report.CellAt(r, c)->MainCell()->Kind = ckText;
  EXPECT_EQ(f.report.MaxCellNumber(), -1);
  f.report.AfterLoad();
  EXPECT_EQ(f.report.DataRowIndex(), -1);
  EXPECT_EQ(f.report.FirstDataRow, -1);

  // The ids run against the order of the cells B2, C2 and D2, so a list in grid order would fail
  // the checks below.
  int ids[] = {7, 3, 5};
  for (int i = 0; i < 3; ++i) {
    TMainCell *main = f.report.CellAt(1, i + 1)->MainCell();
    main->Kind = ckData;
    main->DataCell()->Id = ids[i];
  }
  f.report.CellAt(1, 1)->MainCell()->DataCell()->FormulaZz = "A1+1";
  f.report.AfterLoad();
  ASSERT_EQ(f.report.DataCells.size(), 3u);
  EXPECT_EQ(f.report.DataCells[0]->Id, 3);
  EXPECT_EQ(f.report.DataCells[2]->Id, 7);
  EXPECT_EQ(f.report.FormulaCells.size(), 1u);
  EXPECT_EQ(f.report.MaxCellId, 7);
  EXPECT_EQ(f.report.FirstDataRow, 1);
  EXPECT_EQ(f.report.DataRowIndex(), -1); // column A holds labels
  EXPECT_EQ(f.report.CellIdOf("C2"), 3);
  EXPECT_EQ(f.report.CellIdOf("A1"), -1);
  EXPECT_EQ(f.report.CellNameById("5"), "D2");

  TDataCell *cell = f.report.DataCellByRef("C2");
  // Input through SetInput also marks the record as changed, which the next check relies on.
  cell->SetInput("12");
  EXPECT_TRUE(f.report.RecordChanged);
  EXPECT_EQ(f.report.CellValueText("R1->C2"), "12");
  EXPECT_EQ(f.report.CellValueText("A1"), "");

  std::string name, detail;
  ASSERT_TRUE(f.report.MissingValue(name, detail));
  EXPECT_EQ(name, "D2");
  // A document cell is missing when its loaded document is empty.
  TDataCell *document = f.report.DataCellByRef("C2");
  document->DataType = dtDocument;
  document->DetailName = "附件";
  bool empty = true;
  // Takes the flag by reference, so changing it later changes the answer for the calls that
  // follow.
  const auto isEmpty = [&empty](TDataCell &) { return empty; };
  ASSERT_TRUE(f.report.MissingValue(name, detail, isEmpty));
  EXPECT_EQ(name + detail, "C2附件");
  // All of them at once, for one message that names each.
  const std::vector<std::pair<std::string, std::string>> all = MissingValues(f.report, isEmpty);
  // In order of ids these are C2, D2 and B2. The formula of B2 does not exempt it from being
  // missing, and C2 counts although it holds "12", since for a document the callback decides.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].first + all[0].second + all[1].first, "C2附件D2");
  empty = false;
  ASSERT_TRUE(f.report.MissingValue(name, detail, isEmpty));
  EXPECT_EQ(name, "D2");
  document->DataType = dtNumeric;

  // A cell turned into a label leaves no trace in the lists.
  f.report.CellAt(1, 2)->MainCell()->SetLabelText("x");
  EXPECT_EQ(f.report.DataCells.size(), 2u);
  EXPECT_EQ(f.report.DataCellByRef("C2"), nullptr);
}

TEST(ReportCells, VariableTablesFindTheirKeyCells) {
  GridFixture f;
  f.report.Kind = rkPlanar;
  // Called for its effect alone, so that each cell of the row has a data object; the result is
  // dropped.
  for (int c = 0; c < 4; ++c)
    f.report.CellAt(1, c)->MainCell()->DataCell();
  f.report.D2HZCodeCellName = "A2";
  f.report.AuxKeyCells = "B2";
  f.report.MainKeyCells = "C2,D2";
  f.report.AfterLoad();
  EXPECT_EQ(f.report.DataRowIndex(), 0);
  ASSERT_EQ(f.report.KeyCells.size(), 3u);
  // MainKeyCells names two cells, C2 and D2. The third entry is the code cell A2, which is put in
  // front of them. KeyCellNames has the code cell first too, but is followed by the aux key and
  // not by the main keys.
  ASSERT_EQ(f.report.MainKeyCellList.size(), 3u);
  EXPECT_EQ(f.report.MainKeyCellList[0], f.report.DataCellByRef("A2"));
  EXPECT_EQ(f.report.KeyCellNames, (std::vector<std::string>{"A2", "B2"}));
  EXPECT_TRUE(f.report.HasPlanarSumRow());
}

TEST(ReportCells, NamesTitlesGroupsAndBalancing) {
  GridFixture f;
  AddHead(f.report, "HH1", {});
  AddHead(f.report, "HH3", {});
  // The lowest free number is taken, so the gap between HH1 and HH3 is filled first.
  EXPECT_EQ(f.report.Labels().NewHeadCellName(), "HH2");
  f.report.DetailName = "资产表";
  EXPECT_EQ(f.report.TitleByMode(1), "R1");
  EXPECT_EQ(f.report.TitleByMode(2), "资产表");
  EXPECT_EQ(f.report.DisplayTitle(false), "资产表");
  EXPECT_EQ(f.report.GroupName(), "基本报表");
  f.report.Kind = rkFormatCalc;
  // Emptied so that the name is worked out from the new kind and not from a stored one.
  f.report.Groupname.clear();
  EXPECT_EQ(f.report.GroupName(), "分析报表");

  f.task.BalanceBits = 1;
  EXPECT_FALSE(f.report.IsBalancing()); // bit 1 is for reports without table
  f.task.BalanceBits = 2;
  EXPECT_TRUE(f.report.IsBalancing());
  // Switches balancing off for this report although the task's bit is still set.
  f.report.NeedAdjust = false;
  EXPECT_FALSE(f.report.IsBalancing());
}

TEST(ReportCells, TitleCellsAreMeasuredAndPlaced) {
  GridFixture f; // grid 100 x 60
  f.report.GridOriginX = 10;
  f.report.GridOriginY = 50;
  FixedMeasure measure;
  // A null font picks the default title font. The number here is not a HoriAlignOption: 2 centres
  // and 1 sets the cell to the right, while in that option 3 centres and 2 sets it to the right.
  THeadMainCell *above =
      f.report.Labels().AddTitleCell("TITLE", 2, nullptr, true, measure)->HeadMainCell();
  EXPECT_EQ(above->Name, "HH1");
  EXPECT_EQ(above->Rect, (TRect{45, 8, 75, 20})); // 10 + (100 - 30) / 2; 50 - 12 - 30
  EXPECT_EQ(above->Font.Name, DefaultTitleFontName);
  EXPECT_EQ(above->Font.Size, 24);
  THeadMainCell *below =
      f.report.Labels().AddTitleCell("P1", 1, nullptr, false, measure)->HeadMainCell();
  EXPECT_EQ(below->Rect, (TRect{93, 120, 105, 132})); // 100 + 10 - 12 - 5; 60 + 50 + 10

  f.report.Labels().FitLabelWidths(measure);
  EXPECT_EQ(above->Rect.Right - above->Rect.Left, 33); // 30 x 1.1
}

TEST(ReportCells, HeadCellPropertiesAreWrittenAndReadBack) {
  GridFixture f;
  THeadMainCell *cell = AddHead(f.report, "HH1", {});
  cell->HoriAlignOption = 2;
  // The literal is split because "\x01A1" would be read as one long hex escape. The semicolon
  // inside the text would end the entry early if it were written unprotected.
  cell->DisplayCondition = {"A1>0", std::string("L\x01") + "A1;x"};
  cell->BkColor = 255;
  cell->EditExpressions().FontColorHzExp = "red";
  cell->Props = "Keep=1";
  cell->WriteProperties();

  THeadMainCell *copy = AddHead(f.report, "HH2", {});
  copy->Props = cell->Props;
  copy->ReadProperties();
  EXPECT_EQ(copy->HoriAlignOption, 2);
  EXPECT_EQ(copy->DisplayCondition, cell->DisplayCondition);
  EXPECT_EQ(copy->BkColor, 255);
  // No print colour was set on the first cell, so this is the default and not a value that was
  // carried over.
  EXPECT_EQ(copy->PrintColor, 0xFFFFFF);
  EXPECT_EQ(copy->Expressions().FontColorHzExp, "red");
  EXPECT_EQ(copy->Props.str().substr(0, 7), "Keep=1;");

  // A blank value gives 0 and replaces the 2 read before, so it does not work like a missing
  // number that is skipped.
  copy->Props = "HoriAlignOption= ";
  copy->ReadProperties();
  EXPECT_EQ(copy->HoriAlignOption, 0);
}

TEST(ReportCells, EachCellReadsItsOwnPropertyText) {
  // Cells mostly repeat a few texts. Texts of one length that differ in a
  // byte, and a text seen again after many others, still read as their own.
  GridFixture f;
  TMainCell *cell = f.report.CellAt(0, 0)->MainCell();
  TMainCell *other = f.report.CellAt(1, 1)->MainCell();
  const auto text = [](int i) {
    return "bkColor=" + std::to_string(100 + i) + ";fontColorExp=x" + std::to_string(i);
  };
  // Text 0 comes back after one other text and again after ten others, and text 1 is read twice in
  // a row at the end. Texts 0 to 9 have the same length, so length alone cannot tell them apart.
  const int order[] = {0, 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 11, 1, 1};
  for (int i : order) {
    SCOPED_TRACE(i);
    // Two cells read the same text one after the other, and both must get the full result.
    for (TMainCell *each : {cell, other}) {
      each->Props = text(i);
      each->ReadProperties();
      EXPECT_EQ(each->BkColor, 100 + i);
      EXPECT_EQ(each->Expressions().FontColorExp, "x" + std::to_string(i));
      EXPECT_EQ(each->Props.str(), text(i));
    }
  }
}

TEST(ReportCells, ExpressionResultsGiveColours) {
  struct Case {
    const char *text;
    bool isColor;
    // Red is in the lowest byte, so "#0080ff" becomes 0xFF8000. The small number 5 comes back with
    // the top bit set, which needs the cast to a signed value, while 28 stays as it is. A colour
    // name needs its "cl" in front.
    std::int32_t color;
  } cases[] = {
      {"#FF0000", true, 0x0000FF},
      {"#0080ff", true, 0xFF8000},
      {"#FF00", false, 0},
      {"#GG0000", false, 0},
      {"5", true, static_cast<std::int32_t>(0x80000005)},
      {"28", true, 28},
      {"clred", true, 0x0000FF},
      {"clWhite", true, 0xFFFFFF},
      {"red", false, 0},
      {"", false, 0},
  };
  for (const Case &c : cases) {
    std::int32_t color = 0;
    EXPECT_EQ(ColorOfText(c.text, color), c.isColor) << c.text;
    // The colour is compared just for texts that name one; after a false result its content is
    // left open.
    if (c.isColor) {
      EXPECT_EQ(color, c.color) << c.text;
    }
  }
}

// Adds nothing to TReport; its type alone tells the test which factory made the report.
class CalculatingReport : public TReport {
public:
  using TReport::TReport;
};

TEST(ReportFactory, TheRegisteredFactoryMakesTheReports) {
  FakeTask task;
  std::unique_ptr<TReport> plain = CreateReport(&task);
  EXPECT_EQ(typeid(*plain), typeid(TReport));
  // Replaces the factory for all later calls of CreateReport and not just for this test. The task
  // given to CreateReport must reach the report that the factory makes.
  SetReportFactory([](IReportTask *t) { return std::make_unique<CalculatingReport>(t); });
  std::unique_ptr<TReport> report = CreateReport(&task);
  EXPECT_EQ(typeid(*report), typeid(CalculatingReport));
  EXPECT_EQ(report->Task, &task);
  // Takes the factory away again, so tests that run later in the same process get plain reports.
  SetReportFactory(nullptr);
}

} // namespace
} // namespace taskmodel
