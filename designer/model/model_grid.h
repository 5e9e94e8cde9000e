// TRPdatagrid: the table part of a designer sheet over the runtime report's
// grid (its positions, row heights, column widths and origin), with the
// designer's current cell and selection. Rows and columns count from 1.
//
// Invariants: every position 1..Rows x 1..Cols holds a TRPCell whose Row
// and Col are its place; merged blocks are rectangles whose edge bits
// follow CellEdgeFlags, and the outer rows and columns carry the outer
// edge bits. A grid read from a file is checked for that (CheckEdges)
// before the sheet is used, and every scan is bounded by the grid besides,
// so damaged edges never walk outside it. The selection is the current
// cell or a rectangle whose outline follows block edges and which holds
// more than one block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/model_cell.h"
#include "taskmodel/model/model_stream.h"

namespace designer::model {

// The most columns a grid may have: the names run from A to ZZ.
inline constexpr int MaxGridCols = 702;
inline constexpr const char *GridTooWideText = "表格列数超过702列(ZZ列)，无法打开:";
inline constexpr const char *GridEdgesDamagedText = "表格的合并单元格标志已损坏:";
inline constexpr const char *ListStructureLockedText = "对清单列表的编辑不能破坏它的数据库结构";
inline constexpr const char *DbStructureBreakText =
    "已产生数据库的报表不能做破坏数据库结构的操作！";
inline constexpr const char *ParentCellLockedText = "不能删除或破坏父任务的变量表元！";
// The most rows a grid may have (the report file stores the count in two
// bytes).
inline constexpr int MaxGridRows = 65535;
inline constexpr const char *TooManyRowsText = "表格行数不能超过65535行！";
inline constexpr const char *TooManyColsText = "表格列数不能超过702列(ZZ列)！";

// Rows (or columns) a grid reserves: 256, or the count + 10 beyond 254.
int GridCapacity(int count);
// "A".."Z", "AA".."ZZ" for columns 1..702; empty beyond.
std::string ColumnLetters(int col);
std::string CellNameOf(int row, int col);

// The area of a block's text in its cell rectangle: one pixel in on every
// side, one more where the main cell's left or top line is 3 pixels wide
// or its right or bottom line 2 or 3, then one more at the top and left.
taskmodel::TRect BlockTextRect(const taskmodel::TRect &cellRect, const taskmodel::TMainCell *main);

struct TSel {
  int Top = 1, Bottom = 1, Left = 1, Right = 1;
  bool operator==(const TSel &) const = default;
};

class TRPdatagrid {
public:
  // Binds to the sheet's report as it stands (read from a file); raises
  // rtl::Exception with GridEdgesDamagedText or GridTooWideText and the
  // sheet code when the grid cannot be designed.
  explicit TRPdatagrid(TRPForm &sheet);
  // A new grid of single numeric cells over the sheet's (empty) report.
  TRPdatagrid(TRPForm &sheet, int rows, int cols, int rowHeight, int colWidth);
  ~TRPdatagrid();
  TRPdatagrid(const TRPdatagrid &) = delete;
  TRPdatagrid &operator=(const TRPdatagrid &) = delete;

  TRPForm &Sheet() const { return *sheet_; }
  int Rows() const;
  int Cols() const;
  // The rows and columns the grid reserves (GridCapacity, ten more each
  // time an insert uses the last spare one).
  int RowCapacity() const { return rowCapacity_; }
  int ColCapacity() const { return colCapacity_; }
  // nullptr outside 1..Rows x 1..Cols.
  TRPCell *Cell(int row, int col) const;
  taskmodel::TPoint Origin() const;
  int RowHeight(int row) const;
  int ColWidth(int col) const;

  // --- Blocks ---
  bool IsMainCell(int row, int col) const;
  void MainCellOf(int row, int col, int &mainRow, int &mainCol) const;
  void MergedBounds(int row, int col, int &mainRow, int &mainCol, int &farRow, int &farCol) const;
  void BlockFarCorner(int row, int col, int &farRow, int &farCol) const;
  bool IsBlockAligned(int top, int bottom, int left, int right) const;
  bool SpansSeveralBlocks(int top, int bottom, int left, int right) const;
  bool IsDataCell(int row, int col) const;
  int FirstDataRow() const;
  // Whether the edge bits form whole rectangular blocks and the outer
  // frame; the reason is left in `where` ("C3").
  bool EdgesValid(std::string &where) const;

  // --- Geometry (sheet pixels; right and bottom one past the last) ---
  taskmodel::TRect CellRect(int row, int col) const;
  taskmodel::TRect UnitRect(int row, int col) const;
  taskmodel::TRect TextRect(int row, int col) const;
  taskmodel::TRect GridRect() const;
  int TotalWidth() const;
  int TotalHeight() const;
  taskmodel::TRect AreaPixelRect(int top, int bottom, int left, int right) const;
  taskmodel::TRect SelectionPixelRect() const;
  taskmodel::TRect SelectionArea() const;
  bool CellAtPixel(int x, int y, int &row, int &col) const;
  void SetRowHeights(int first, int last, int height);
  void SetColWidths(int first, int last, int width);

  // --- Selection ---
  const TSel &Sel() const { return sel_; }
  int CurRow() const { return curRow_; }
  int CurCol() const { return curCol_; }
  void SetCurrent(int row, int col);
  bool HasBlockSelection() const;
  void CollapseSelection();
  void SetSelection(int top, int bottom, int left, int right);
  bool SelectByPixels(taskmodel::TPoint p1, taskmodel::TPoint p2);
  void ClampCurrent();
  int SelectionLineKind() const;
  // The rows (columns, when the sheet's first analysis area has its
  // conditions along the columns) of the floating-indicator cells, one
  // entry per cell; empty without analysis areas.
  std::vector<int> FloatLines() const;
  bool NextRight(int row, int col, int &toRow, int &toCol) const;
  bool NextDown(int row, int col, int &toRow, int &toCol) const;
  bool NextLeft(int row, int col, int &toRow, int &toCol) const;
  bool NextUp(int row, int col, int &toRow, int &toCol) const;
  std::uint8_t Highlight = 0;

  std::string CellNameAt(int row, int col) const { return CellNameOf(row, col); }
  // The layout of variable-length and list sheets. On a sheet whose list
  // structure is locked a data-row cell without a field number shows
  // ListStructureLockedText and raises rtl::ECancelException (the
  // command stops quietly).
  bool IsRecordLayout() const;

  // --- Structure edits (model_grid_edits.cpp) ---
  // Every check runs before the first change; a refusal shows its box and
  // changes nothing. The sheet is recorded for undo before it changes, and
  // afterwards the task's tagged formulas follow their cells.
  bool DeleteRows(int first, int count);
  bool DeleteCols(int first, int count);
  bool InsertRow(int at, bool before);
  bool InsertRows(int at, int count, bool before);
  bool InsertCol(int at, bool before);
  bool InsertCols(int at, int count, bool before);
  bool CombineRect(int left, int top, int right, int bottom);
  bool CombineAll();
  bool CombineRows();
  bool CombineCols();
  bool SplitBlock();
  // side 1 left, 2 right, 3 above, 4 below.
  bool JoinNeighbour(int row, int col, int side);
  void DissolveBlock(int row, int col);
  // Refused cells of a block are named in one box; false when nothing
  // changed. `repaint` is the area to paint again.
  bool ClearSelection(taskmodel::TRect &repaint);
  bool MakeSelectionFixed(taskmodel::TRect &repaint);
  void SetSchemeColorSel(std::int32_t color);
  // The diagonal lines and labels on the current cell or on every main
  // cell of the block selection.
  void SetBiasSel(const std::vector<taskmodel::TBiasLabelInfo> &labels,
                  const std::vector<taskmodel::TSlantLine> &lines, double scale);
  void ApplySchemeAll();
  void RestoreCell(bool allowData, TRPCell &cell);
  // An analysis sheet, or a task without its main data table.
  bool MayChangeStructure() const;
  // The block selection, else the block of the current cell.
  TSel SelectionOrBlock() const;
  // After the report was read anew (undo): the cells bound again.
  void Rebind();
  // After edge bits or lines changed: the report's blocks linked again,
  // the id index rebuilt, the sheet modified and tagged formulas followed.
  void FinishStructureEdit();
  // Before a structure edit: the sheet recorded for undo and the task's
  // check-formula and area texts that may name it tagged (FinishStructureEdit
  // has them follow); BeginCellEdit for one of several cells edited in turn.
  void BeginStructureEdit();
  void BeginCellEdit(bool started);

private:
  void Bind();
  // A cell over a position, made in the report's cell store.
  std::unique_ptr<TRPCell> NewCell(taskmodel::TCell &position, int row, int col);
  // Lines (rows, or columns when !rows) of the report and the cells; a
  // new line takes the height (width) of line sizeOf.
  void InsertLine(bool rows, int index, int sizeOf);
  void RemoveLines(bool rows, int first, int count);
  bool DeleteLines(bool rows, int first, int count);
  bool InsertLineAt(bool rows, int at, bool before);
  bool InsertLines(bool rows, int at, int count, bool before);
  bool CombineLines(bool rows);
  // From (row, col) by one step at a time to the first position of another
  // block: that block's main cell; false at the grid's edge.
  bool StepToOtherBlock(int row, int col, int dRow, int dCol, int &toRow, int &toCol) const;
  std::uint8_t EdgesAt(int row, int col) const;

  TRPForm *sheet_;
  // Rows() + 1 lines of Cols() + 1 cells; index 0 of both is not used.
  // The reserve is counted, not held: a sheet of a few columns would
  // otherwise carry 256 empty places in each of its rows.
  std::vector<std::vector<std::unique_ptr<TRPCell>>> cells_;
  int rowCapacity_ = 0;
  int colCapacity_ = 0;
  TSel sel_;
  int curRow_ = 1;
  int curCol_ = 1;
};

} // namespace designer::model
