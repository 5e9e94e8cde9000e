// The structure edits of a grid. Rows and columns are handled by one code
// with the two directions exchanged: "along" is the direction lines are
// inserted or deleted in, "across" the other. Every edit checks all it
// must before the first change, records the sheet for undo, and ends with
// the report bound again (AfterLoad) and the tagged formulas renamed.
#include <algorithm>
#include <set>

#include "designer/model/formula_adjust.h"
#include "designer/model/fxq_rect_change.h"
#include "designer/model/model_formula_tags.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/sheet_formula_texts.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// The edge bits of one direction.
struct TAxis {
  // True when the lines run as rows: Near and Far are then top and bottom, and the sides are left
  // and right. False exchanges them, so one loop serves both directions.
  bool Rows;
  std::uint8_t Near() const { return Rows ? edTop : edLeft; }
  std::uint8_t Far() const { return Rows ? edBottom : edRight; }
  std::uint8_t SideNear() const { return Rows ? edLeft : edTop; }
  std::uint8_t SideFar() const { return Rows ? edRight : edBottom; }
  // Line i along, position j across.
  TRPCell *At(const TRPdatagrid &grid, int i, int j) const {
    // At(grid, 2, 3) is row 2, column 3 (C2) when Rows is true and row 3, column 2 (B3) when it is
    // false.
    return Rows ? grid.Cell(i, j) : grid.Cell(j, i);
  }
  int Count(const TRPdatagrid &grid) const { return Rows ? grid.Rows() : grid.Cols(); }
  int Across(const TRPdatagrid &grid) const { return Rows ? grid.Cols() : grid.Rows(); }
};

void AddEdges(TRPCell &cell, std::uint8_t bits) {
  // SetEdges replaces the whole set of bits, so the bits already there are read and kept.
  cell.SetEdges(static_cast<std::uint8_t>(cell.Edges() | bits));
}
void DropEdges(TRPCell &cell, std::uint8_t bits) {
  cell.SetEdges(static_cast<std::uint8_t>(cell.Edges() & ~bits));
}

// The boxes of refused cells, each text once.
class TRefusals {
public:
  // The set drops repeats, so a selection with twenty refused cells for one reason shows one box.
  void Add(const char *text) { texts_.insert(text); }
  bool Any() const { return !texts_.empty(); }
  void Show() const {
    for (const std::string &text : texts_)
      ShowErrorTopmost(text);
  }

private:
  std::set<std::string> texts_;
};

// A main data cell that may not be removed or absorbed: its box shown.
bool RefuseRemoval(const TRPdatagrid &grid, const TRPCell &cell) {
  // Covered positions and fixed cells never refuse. The box is shown here, so callers stop at the
  // first refusal and have to ask before they change anything.
  if (!cell.IsMainCell() || cell.Kind() != ckDataCell)
    return false;
  if (!grid.MayChangeStructure()) {
    ShowErrorTopmost(DbStructureBreakText);
    return true;
  }
  // Checked apart from the structure lock: a parent task's cell is refused even where the
  // structure may change, as on an analysis sheet.
  if (cell.IsParentTaskCell()) {
    ShowErrorTopmost(ParentCellLockedText);
    return true;
  }
  return false;
}

void ResetMainVersion(const TRPdatagrid &grid) {
  if (TRpProject *task = grid.Sheet().Project())
    task->ResetMainVersion();
}

} // namespace

bool TRPdatagrid::MayChangeStructure() const {
  // An analysis table is free whatever its task's state; a sheet without a task is free as well.
  if (sheet_->IsAnalysisTable())
    return true;
  const TRpProject *task = sheet_->Project();
  return !task || task->CanChangeDbStructure(false);
}

TSel TRPdatagrid::SelectionOrBlock() const {
  if (HasBlockSelection())
    return sel_;
  int mr, mc, fr, fc;
  MergedBounds(curRow_, curCol_, mr, mc, fr, fc);
  // MergedBounds gives main row, main column, far row, far column, but TSel is ordered top,
  // bottom, left, right. For the block B2:C4 the values 2, 2, 4, 3 become {2, 4, 2, 3}.
  return {mr, fr, mc, fc};
}

void TRPdatagrid::Rebind() {
  // The cells are bound first, because the report read anew may have fewer rows or columns than
  // the current cell assumes and the clamp needs the new bounds.
  Bind();
  ClampCurrent();
}

void TRPdatagrid::BeginStructureEdit() {
  RecordSheetUndo(*sheet_);
  TagTextsBeforeEdit(*sheet_);
}

void TRPdatagrid::BeginCellEdit(bool started) {
  // Each cell is recorded; the texts are tagged once, before the first.
  if (started)
    RecordSheetUndo(*sheet_);
  else
    BeginStructureEdit();
}

void TRPdatagrid::FinishStructureEdit() {
  sheet_->Report().AfterLoad();
  if (sheet_->CellIndexing())
    sheet_->RebuildCellIdIndex();
  sheet_->SetModified(true);
  AskAdjustFormulas(*sheet_);
}

// --- Lines of the report and the cells -------------------------------------

void TRPdatagrid::InsertLine(bool rows, int index, int sizeOf) {
  taskmodel::TReport &report = sheet_->Report();
  // The count before the insertion. With 256 reserved, an insert that finds 255 lines raises the
  // reserve to 266.
  const int count = rows ? Rows() : Cols();
  // sizeOf is a line number from before the insertion. The clamp keeps it within 1..count, and at
  // 1 for an empty grid, where the default size of 24 is used instead.
  const int reference = std::clamp(sizeOf, 1, std::max(count, 1));
  // The grid keeps one line to spare; ten more when it is used.
  if (rows && count >= rowCapacity_ - 1)
    rowCapacity_ += 10;
  else if (!rows && count >= colCapacity_ - 1)
    colCapacity_ += 10;
  auto &sizes = rows ? report.RowHeights : report.ColWidths;
  const std::int32_t size = sizes.empty() ? 24 : sizes[static_cast<std::size_t>(reference - 1)];
  sizes.insert(sizes.begin() + (index - 1), size);
  // "T" at i + 1 hides line i: the new line is shown.
  auto &hidden = rows ? report.RowHidden : report.ColHidden;
  // The hidden list may be shorter than the grid. When it ends before the new line no entry has to
  // move, and a missing entry stays missing.
  if (static_cast<int>(hidden.size()) > index)
    hidden.insert(hidden.begin() + index, std::string());
  // Positions are made through the report's cell store, while the unique_ptr placed in Positions
  // owns each one.
  const auto fresh = [&report] {
    return std::unique_ptr<taskmodel::TCell>(new (report.CellStore()) taskmodel::TCell(&report));
  };
  if (rows) {
    std::vector<std::unique_ptr<taskmodel::TCell>> line;
    for (int c = 0; c < report.ColCount; ++c)
      line.push_back(fresh());
    // Positions counts from 0 and cells_ from 1 with an unused index 0, hence index - 1 here and
    // index below.
    report.Positions.insert(report.Positions.begin() + (index - 1), std::move(line));
    // The counts are 16 bits wide; the limit check in InsertLines keeps this sum from wrapping
    // past 65535.
    report.RowCount = static_cast<std::uint16_t>(report.RowCount + 1);
    // The new row holds null cells until the loop at the end fills it, so nothing may read these
    // cells in between.
    cells_.emplace(cells_.begin() + index, static_cast<std::size_t>(Cols() + 1));
  } else {
    for (auto &line : report.Positions)
      line.insert(line.begin() + (index - 1), fresh());
    report.ColCount = static_cast<std::uint16_t>(report.ColCount + 1);
    // Row 0 is widened too, although it is not used, so that all lines keep Cols() + 1 places.
    for (auto &line : cells_)
      line.emplace(line.begin() + index);
  }
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Cols(); ++c) {
      auto &slot = cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      taskmodel::TCell &position =
          *report.Positions[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
      // Every position is numbered again, since all lines behind the new one have moved. After a
      // row is inserted at 3, the old row 3 has row_ 4 and its position has Row 3, as positions
      // count from 0.
      position.Row = r - 1;
      position.Col = c - 1;
      if ((rows ? r : c) == index) {
        // The new line starts without edge bits; InsertLineAt sets them from the neighbouring
        // line. Moved cells keep their TRPCell objects, only their numbers change.
        position.Flags = 0;
        slot = NewCell(position, r, c);
      } else {
        slot->row_ = r;
        slot->col_ = c;
      }
    }
}

void TRPdatagrid::RemoveLines(bool rows, int first, int count) {
  // first and count must already lie inside the grid, as DeleteLines ensures: the erasures below
  // do not clip them, apart from the one in the hidden list.
  taskmodel::TReport &report = sheet_->Report();
  auto &sizes = rows ? report.RowHeights : report.ColWidths;
  sizes.erase(sizes.begin() + (first - 1), sizes.begin() + (first - 1 + count));
  auto &hidden = rows ? report.RowHidden : report.ColHidden;
  // The hidden list may end inside or before the removed range, so the end of the erasure is cut
  // to its size.
  if (static_cast<int>(hidden.size()) > first)
    hidden.erase(hidden.begin() + first,
                 hidden.begin() + std::min<int>(first + count, static_cast<int>(hidden.size())));
  // The cells go before their positions.
  if (rows) {
    // Each TRPCell points to its position, so erasing the positions first would leave cells with
    // dangling pointers.
    cells_.erase(cells_.begin() + first, cells_.begin() + first + count);
    report.Positions.erase(report.Positions.begin() + (first - 1),
                           report.Positions.begin() + (first - 1 + count));
    report.RowCount = static_cast<std::uint16_t>(report.RowCount - count);
  } else {
    for (auto &line : cells_)
      line.erase(line.begin() + first, line.begin() + first + count);
    for (auto &line : report.Positions)
      line.erase(line.begin() + (first - 1), line.begin() + (first - 1 + count));
    report.ColCount = static_cast<std::uint16_t>(report.ColCount - count);
  }
  // Data cells of the removed positions are gone: the lists forget them.
  report.DataCells.clear();
  report.FormulaCells.clear();
  report.KeyCells.clear();
  report.MainKeyCellList.clear();
  // A plain pointer into the cells; it is dropped whether or not its cell was in the removed
  // lines.
  report.KeyCodeCell = nullptr;
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Cols(); ++c) {
      TRPCell &cell = *cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      cell.row_ = r;
      cell.col_ = c;
      cell.position_->Row = r - 1;
      cell.position_->Col = c - 1;
    }
}

// --- Deleting ----------------------------------------------------------------

bool TRPdatagrid::DeleteLines(bool rows, int first, int count) {
  const TAxis axis{rows};
  const int total = axis.Count(*this);
  // At least one line has to remain: with 5 lines, first 1 and count 5 is refused.
  if (count < 1 || first < 1 || first > total || (count >= total && first == 1))
    return false;
  if (first + count - 1 > total)
    count = total - first + 1;
  // Only main data cells can refuse. For a data block A2:A4 on a locked task, deleting row 3
  // passes this check, while deleting row 2 is refused because it holds the main cell.
  for (int i = first; i < first + count; ++i)
    for (int j = 1; j <= axis.Across(*this); ++j)
      if (RefuseRemoval(*this, *axis.At(*this, i, j)))
        return false;
  BeginStructureEdit();
  RemoveLines(rows, first, count);
  AreasDeleteLines(sheet_->Report(), rows, first, count);
  // Counted after the removal. Line first is now the one that followed the deleted lines, and
  // first - 1 is the one before them.
  const int left = axis.Count(*this);
  const bool mayChange = MayChangeStructure();
  for (int j = 1; j <= axis.Across(*this); ++j) {
    if (first <= left) {
      TRPCell &now = *axis.At(*this, first, j);
      // Read before the edges change, to notice below that a covered position has become the main
      // cell of what is left of its block.
      const bool wasMain = now.IsMainCell();
      if (first > 1) {
        TRPCell &above = *axis.At(*this, first - 1, j);
        // An edge on either side of the seam is written to both sides, since each seam is stored
        // twice. For the block A2:A4, deleting row 3 finds no edge and leaves a block of two rows;
        // deleting row 2 finds the bottom edge of A1 and closes the seam.
        if ((above.Edges() & axis.Far()) || (now.Edges() & axis.Near())) {
          AddEdges(above, axis.Far());
          AddEdges(now, axis.Near());
        } else {
          DropEdges(above, axis.Far());
          DropEdges(now, axis.Near());
        }
      } else {
        // The first line was deleted, so the line now in its place takes over the outer edge.
        AddEdges(now, axis.Near());
      }
      // The old main cell went with the deleted lines, so its successor gets fresh content: a data
      // cell if the structure may change, an empty fixed cell if not.
      if (!wasMain && now.IsMainCell())
        RestoreCell(mayChange, now);
    } else {
      // The deleted lines were the last ones. The new last line takes the outer edge, which also
      // closes a block that reached into them.
      AddEdges(*axis.At(*this, left, j), axis.Far());
    }
  }
  FinishStructureEdit();
  // The current cell may have stood on a deleted line.
  ClampCurrent();
  return true;
}

bool TRPdatagrid::DeleteRows(int first, int count) {
  return DeleteLines(true, first, count);
}
bool TRPdatagrid::DeleteCols(int first, int count) {
  return DeleteLines(false, first, count);
}

// --- Inserting ---------------------------------------------------------------

bool TRPdatagrid::InsertLineAt(bool rows, int at, bool before) {
  const TAxis axis{rows};
  const int total = axis.Count(*this);
  if (at < 1 || at > total)
    return false;
  const bool mayChange = MayChangeStructure();
  if (!rows && !mayChange) {
    ShowErrorTopmost(DbStructureBreakText);
    return false;
  }
  const int kind = sheet_->SheetKind();
  // New columns always hold data cells, as a locked task has been refused above. New rows hold
  // fixed cells on variable-length and list query sheets and on a locked task.
  const bool data = !rows || (kind != skVarLength && kind != skListQuery && mayChange);
  const int index = before ? at : at + 1;
  InsertLine(rows, index, at);
  const int reference = before ? at + 1 : at;
  const int across = axis.Across(*this);
  for (int j = 1; j <= across; ++j) {
    TRPCell &cell = *axis.At(*this, index, j);
    const std::uint8_t ref = axis.At(*this, reference, j)->Edges();
    // The side edges are copied, so the new line is divided across just as its reference line is.
    std::uint8_t edges = ref & (axis.SideNear() | axis.SideFar());
    // At a block's border the new line gets both edges and forms blocks of its own. Inside a block
    // it gets neither and the block grows: a row inserted before row 3 of A2:A4 gives A2:A5.
    if ((before && (ref & axis.Near())) || (!before && (ref & axis.Far())))
      edges |= axis.Near() | axis.Far();
    cell.SetEdges(edges);
  }
  // Covered positions carry nothing; the new blocks' main cells are made.
  for (int j = 1; j <= across; ++j) {
    TRPCell &cell = *axis.At(*this, index, j);
    if (!cell.IsMainCell())
      continue;
    taskmodel::TMainCell &main = cell.EnsureMain();
    main.Font.Name = "宋体";
    main.Font.Size = 11;
    main.Borders.fill(SolidLine);
    if (data) {
      cell.SetKind(ckDataCell);
      cell.SetDataKind(kind == skInfoTable ? 'C' : 'N', true);
    } else {
      cell.SetKind(ckFixed);
      cell.SetSchemeColor(sheet_->Scheme().FixedColor);
      // True when a row is added behind the last one: with 5 rows and at = 5, index is 6.
      const bool lastRow = !before && index > total;
      cell.SetWrap(!(lastRow || (kind == skVarLength && index == axis.Count(*this))));
    }
    const int row = rows ? index : j, col = rows ? j : index;
    // Outer lines are 2 wide. A new row takes left and right ones at its ends, but a top or bottom
    // one only if it has become the first or last row; columns work the same way with the
    // directions exchanged.
    if (row == 1 && (rows ? before && at == 1 : true))
      main.Borders[taskmodel::bdTop].Width = 2;
    if (row == Rows() && (rows ? !before && at == total : true))
      main.Borders[taskmodel::bdBottom].Width = 2;
    if (col == 1 && (rows ? true : before && at == 1))
      main.Borders[taskmodel::bdLeft].Width = 2;
    if (col == Cols() && (rows ? true : !before && at == total))
      main.Borders[taskmodel::bdRight].Width = 2;
  }
  return true;
}

bool TRPdatagrid::InsertLines(bool rows, int at, int count, bool before) {
  if (count < 1 || at < 1 || at > (rows ? Rows() : Cols()))
    return false;
  if (!rows && !MayChangeStructure()) {
    ShowErrorTopmost(DbStructureBreakText);
    return false;
  }
  // Beyond these the counts and names would wrap.
  if ((rows ? Rows() : Cols()) + count > (rows ? MaxGridRows : MaxGridCols)) {
    ShowErrorTopmost(rows ? TooManyRowsText : TooManyColsText);
    return false;
  }
  BeginStructureEdit();
  bool ok = true;
  int inserted = 0;
  // The place stays the same for every turn. Inserting before, each new line pushes the previous
  // one on and copies it; inserting after, each copies the original line. Both give equal lines.
  for (; inserted < count && ok; ++inserted)
    ok = InsertLineAt(rows, at, before);
  // The loop counts a failed turn too: if the third insertion fails, inserted is 3 and the areas
  // are moved by 2.
  AreasInsertLines(sheet_->Report(), rows, at, before, inserted - (ok ? 0 : 1));
  FinishStructureEdit();
  ClampCurrent();
  return ok;
}

bool TRPdatagrid::InsertRow(int at, bool before) {
  return InsertLines(true, at, 1, before);
}
bool TRPdatagrid::InsertRows(int at, int count, bool before) {
  return InsertLines(true, at, count, before);
}
bool TRPdatagrid::InsertCol(int at, bool before) {
  return InsertLines(false, at, 1, before);
}
bool TRPdatagrid::InsertCols(int at, int count, bool before) {
  return InsertLines(false, at, count, before);
}

// --- Merging and splitting -----------------------------------------------------

bool TRPdatagrid::CombineRect(int left, int top, int right, int bottom) {
  // A rectangle that cuts a block would leave edges no block has.
  if (right < left || bottom < top || !IsBlockAligned(top, bottom, left, right))
    return false;
  bool absorbsData = false;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // The top left cell keeps its content as the main cell of the new block, so it needs no
      // permission.
      if (r == top && c == left)
        continue;
      if (RefuseRemoval(*this, *Cell(r, c)))
        return false;
      absorbsData = absorbsData || IsDataCell(r, c);
    }
  if (absorbsData)
    ResetMainVersion(*this);
  BeginStructureEdit();
  // All bits are written anew, which removes inner edges. B2:C3 gets left and top on B2, right and
  // top on C2, left and bottom on B3, right and bottom on C3.
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      Cell(r, c)->SetEdges(
          static_cast<std::uint8_t>((c == left ? edLeft : 0) | (c == right ? edRight : 0) |
                                    (r == top ? edTop : 0) | (r == bottom ? edBottom : 0)));
  FinishStructureEdit();
  SetCurrent(top, left);
  return true;
}

bool TRPdatagrid::CombineAll() {
  const TSel rect = SelectionOrBlock();
  return CombineRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
}

bool TRPdatagrid::CombineLines(bool rows) {
  const TSel rect = SelectionOrBlock();
  // rows: every column of rect becomes one block over its rows.
  const TAxis axis{!rows};
  // With rows set, i runs over columns and j over rows: B2:D4 becomes B2:B4, C2:C4 and D2:D4.
  // Without it the result is B2:D2, B3:D3 and B4:D4.
  const int firstAlong = rows ? rect.Left : rect.Top, lastAlong = rows ? rect.Right : rect.Bottom;
  const int firstAcross = rows ? rect.Top : rect.Left, lastAcross = rows ? rect.Bottom : rect.Right;
  // The first position of each new block is left out, as its content survives; only the others are
  // absorbed.
  for (int i = firstAlong; i <= lastAlong; ++i)
    for (int j = firstAcross + 1; j <= lastAcross; ++j)
      if (RefuseRemoval(*this, *axis.At(*this, i, j)))
        return false;
  BeginStructureEdit();
  const bool mayChange = MayChangeStructure();
  for (int i = firstAlong; i <= lastAlong; ++i) {
    TRPCell &head = *axis.At(*this, i, firstAcross);
    if (head.IsMainCell())
      continue;
    // A head may be covered by a block that is about to be cut. When B2:C4 is combined by rows and
    // B2:C2 was merged, C2 has no content of its own and copies that of B2. The source is fetched
    // before the head gets its own edges.
    TRPCell &source = *head.MainCell();
    head.SetEdges(static_cast<std::uint8_t>(head.Edges() | axis.Near() | axis.SideNear()));
    head.EnsureMain();
    if (source.Kind() == ckDataCell && mayChange) {
      head.SetKind(ckDataCell);
      head.Data().Assign(source.Data());
    } else if (source.Kind() == ckDataCell) {
      // A locked task gets no new data cell.
      head.SetKind(ckFixed);
    } else {
      head.SetKind(source.Kind());
      head.EnsureMain().Text = source.Text();
    }
    head.SetWrap(source.IsWrap());
  }
  // Every position gets both edges along the axis, and only the ends get side edges: B2:B4 has
  // left and right on all three, top on B2 and bottom on B4.
  for (int i = firstAlong; i <= lastAlong; ++i)
    for (int j = firstAcross; j <= lastAcross; ++j)
      axis.At(*this, i, j)
          ->SetEdges(static_cast<std::uint8_t>(axis.Near() | axis.Far() |
                                               (j == firstAcross ? axis.SideNear() : 0) |
                                               (j == lastAcross ? axis.SideFar() : 0)));
  FinishStructureEdit();
  return true;
}

bool TRPdatagrid::CombineRows() {
  return CombineLines(true);
}
bool TRPdatagrid::CombineCols() {
  return CombineLines(false);
}

bool TRPdatagrid::SplitBlock() {
  const TSel rect = SelectionOrBlock();
  BeginStructureEdit();
  const bool mayChange = MayChangeStructure();
  bool split = false;
  bool dataMain = false;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c) {
      TRPCell &cell = *Cell(r, c);
      // A main cell keeps its content and only gets its four edges. The positions it covered are
      // filled below, each with a new id if it becomes a data cell.
      if (cell.IsMainCell()) {
        dataMain = dataMain || cell.Kind() == ckDataCell;
        cell.SetEdges(edSingle);
        continue;
      }
      split = true;
      cell.SetEdges(edSingle);
      if (mayChange) {
        cell.SetKind(ckDataCell);
        cell.AssignNewId();
      } else {
        cell.SetKind(ckFixed);
      }
      cell.ApplyScheme();
    }
  if (dataMain)
    ResetMainVersion(*this);
  FinishStructureEdit();
  SetCurrent(rect.Top, rect.Left);
  // False when the area held only single cells, so that nothing came apart.
  return split;
}

bool TRPdatagrid::JoinNeighbour(int row, int col, int side) {
  if (side < 1 || side > 4 || !Cell(row, col))
    return false;
  // Sides 1 and 2 join across a column seam: lines along are columns.
  const TAxis axis{side >= 3};
  const bool towardNear = side == 1 || side == 3;
  int mr, mc, fr, fc;
  MergedBounds(row, col, mr, mc, fr, fc);
  // The given position itself has to lie on the block's border towards that side, not just belong
  // to the block; otherwise its edge bit is missing and the join is refused.
  const int at = axis.Rows ? row : col;
  const std::uint8_t edges = Cell(row, col)->Edges();
  if (towardNear ? (at <= 1 || !(edges & axis.Near()))
                 : (at >= axis.Count(*this) || !(edges & axis.Far())))
    return false;
  const int mainAlong = axis.Rows ? mr : mc, farAlong = axis.Rows ? fr : fc;
  const int firstAcross = axis.Rows ? mc : mr, lastAcross = axis.Rows ? fc : fr;
  // inner is the block's own line at the seam and outer the neighbour's. For B2:C3 and side 2 they
  // are columns 3 and 4, compared over rows 2 to 3.
  const int inner = towardNear ? mainAlong : farAlong;
  const int outer = towardNear ? mainAlong - 1 : farAlong + 1;
  for (int j = firstAcross; j <= lastAcross; ++j) {
    // Both blocks must have the same extent across, or the union would not be a rectangle. Next to
    // B2:C3, a neighbour D2:D4 fails at row 3, where C3 has a bottom edge and D3 has none.
    const std::uint8_t bits = j == firstAcross ? axis.SideNear() | axis.SideFar() : axis.SideFar();
    if ((axis.At(*this, inner, j)->Edges() & bits) != (axis.At(*this, outer, j)->Edges() & bits))
      return false;
  }
  // Joining absorbs the block on the far side of the seam.
  TRPCell &absorbed = *axis.At(*this, std::max(inner, outer), firstAcross);
  // For sides 1 and 3 the absorbed block is the one given by row and col, since the left or upper
  // block keeps its main cell.
  if (RefuseRemoval(*this, absorbed))
    return false;
  BeginStructureEdit();
  for (int j = firstAcross; j <= lastAcross; ++j) {
    // Only the two edges at the seam go; the outer edges of both blocks already form the frame of
    // the joined one.
    DropEdges(*axis.At(*this, std::min(inner, outer), j), axis.Far());
    DropEdges(*axis.At(*this, std::max(inner, outer), j), axis.Near());
  }
  FinishStructureEdit();
  return true;
}

void TRPdatagrid::DissolveBlock(int row, int col) {
  if (!Cell(row, col))
    return;
  int mr, mc, fr, fc;
  MergedBounds(row, col, mr, mc, fr, fc);
  BeginStructureEdit();
  for (int r = mr; r <= fr; ++r)
    for (int c = mc; c <= fc; ++c) {
      TRPCell &cell = *Cell(r, c);
      // Read before SetEdges, which turns every position into a main cell.
      const bool wasMain = cell.IsMainCell();
      cell.SetEdges(edSingle);
      // The freed positions always become empty fixed cells, whereas SplitBlock makes data cells
      // where the structure may change.
      if (!wasMain)
        RestoreCell(false, cell);
    }
  FinishStructureEdit();
}

void TRPdatagrid::RestoreCell(bool allowData, TRPCell &cell) {
  if (allowData) {
    cell.SetKind(ckDataCell);
    cell.SetDataKind(cell.DefaultKindLetter(), true);
    // A restored data cell is a new one, so it must not go on under an old id.
    cell.AssignNewId();
  } else {
    cell.MakeFixed(std::string(), true);
  }
  cell.ApplyScheme();
}

// --- Content of the selection ----------------------------------------------------

bool TRPdatagrid::ClearSelection(taskmodel::TRect &repaint) {
  const bool block = HasBlockSelection();
  const TSel rect = block ? sel_ : TSel{curRow_, curRow_, curCol_, curCol_};
  repaint = block ? SelectionPixelRect() : CellRect(curRow_, curCol_);
  const bool mayChange = MayChangeStructure();
  TRefusals refusals;
  bool changed = false;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c) {
      // Without a block selection the current position may be covered, so its main cell is taken.
      // In a block selection covered positions are skipped, and each block is handled once.
      TRPCell &cell = *(block ? Cell(r, c) : Cell(r, c)->MainCell());
      if (block && !cell.IsMainCell())
        continue;
      // A data cell of the default kind is cleared even on a locked task:
      // its formulas go, its structure stays. One with nothing to clear is
      // passed over.
      const char letter = cell.DefaultKindLetter();
      const bool cleared = cell.Kind() == ckDataCell && cell.Data().DataKind() == letter &&
                           cell.Data().IsDefaultDef(letter);
      if (cleared && !cell.Data().Calculated() && cell.Text().empty() &&
          ExpEmpty(cell.Data().DefaultValue()) && ExpEmpty(cell.Data().CalcCondition()))
        continue;
      // Refused cells are skipped and the others still cleared, so the result can be true although
      // boxes were shown.
      if (!cleared && !mayChange) {
        refusals.Add(DbStructureBreakText);
        continue;
      }
      if (!cleared && cell.IsParentTaskCell()) {
        refusals.Add(ParentCellLockedText);
        continue;
      }
      // changed is still false for the first cell, which makes BeginCellEdit tag the formula texts
      // once; later cells are only recorded.
      BeginCellEdit(changed);
      cell.MakeDataCell();
      changed = true;
    }
  refusals.Show();
  if (changed)
    FinishStructureEdit();
  return changed;
}

bool TRPdatagrid::MakeSelectionFixed(taskmodel::TRect &repaint) {
  const bool block = HasBlockSelection();
  repaint = block ? SelectionPixelRect() : CellRect(curRow_, curCol_);
  // On a locked task the whole command is refused here, whereas ClearSelection decides cell by
  // cell. The repaint area is already set by then.
  if (!MayChangeStructure()) {
    ShowErrorTopmost(DbStructureBreakText);
    return false;
  }
  const TSel rect = block ? sel_ : TSel{curRow_, curRow_, curCol_, curCol_};
  TRefusals refusals;
  bool changed = false;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c) {
      TRPCell &cell = *Cell(r, c)->MainCell();
      if ((block && !Cell(r, c)->IsMainCell()) || cell.Kind() == ckFixed)
        continue;
      if (cell.IsParentTaskCell()) {
        refusals.Add(ParentCellLockedText);
        continue;
      }
      BeginCellEdit(changed);
      // The text is handed over, so a data cell keeps what it shows when it becomes fixed.
      cell.MakeFixed(cell.Text(), true);
      changed = true;
    }
  refusals.Show();
  if (changed)
    FinishStructureEdit();
  return changed;
}

void TRPdatagrid::SetSchemeColorSel(std::int32_t color) {
  // Cells are recorded one by one: the colours change no structure.
  AttachSheetUndo(*sheet_);
  const TSel rect = HasBlockSelection() ? sel_ : TSel{curRow_, curRow_, curCol_, curCol_};
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c)
      if (TRPCell *cell = Cell(r, c); cell && cell->IsMainCell()) {
        // Recorded before the change, so that undo holds the old colour. No edges change, so
        // FinishStructureEdit is not needed.
        cell->RecordUndo();
        cell->SetSchemeColor(color);
      }
}

void TRPdatagrid::SetBiasSel(const std::vector<taskmodel::TBiasLabelInfo> &labels,
                             const std::vector<taskmodel::TSlantLine> &lines, double scale) {
  AttachSheetUndo(*sheet_);
  const TSel rect = HasBlockSelection() ? sel_ : TSel{curRow_, curRow_, curCol_, curCol_};
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c)
      if (TRPCell *cell = HasBlockSelection() ? Cell(r, c) : Cell(r, c)->MainCell();
          cell && cell->IsMainCell()) {
        cell->RecordUndo();
        cell->SetBias(sheet_->SheetKind(), labels, lines, scale);
      }
}

void TRPdatagrid::ApplySchemeAll() {
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Cols(); ++c)
      if (IsMainCell(r, c))
        Cell(r, c)->ApplyScheme();
}

} // namespace designer::model
