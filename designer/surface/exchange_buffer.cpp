/*
 * Moves cells and header objects between sheets through a buffer that owns its copies, and writes
 * clipboard text straight into cells. A copy empties the buffer first, then fills it with either
 * cells or objects, and ExchangeState tells the later paste which of the two to expect. Cell
 * pastes take one of two routes, chosen by the cmByStructure bit: PasteInto rebuilds the held
 * merged blocks at the target, while PasteStructureInto fills existing blocks whose merge marks
 * match. The sheet-level functions at the end add the undo step, the lock checks and the repaint
 * area around these methods, so commands should enter there.
 */
#include "designer/surface/exchange_buffer.h"

#include <algorithm>

#include "designer/common/design_boxes.h"
#include "designer/model/model_cell_services.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/surface/sheet_surface.h"
#include "designer/surface/structure_match.h"
#include "designer/surface/undo_kinds.h"
#include "lib/class/message_box_kinds.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::surface {

namespace {

// Holds the one retag callback for the whole program. It is empty until SetPasteRetag runs, so a
// caller must test it before the call, as RetagPasted does.
TPasteRetag &PasteRetagSlot() {
  static TPasteRetag retag;
  return retag;
}

void ShowPasteError(const std::string &text, const char *caption) {
  designer::common::ShowDesignerBox(text, caption, designer::common::BoxError);
}

void ShowPasteWarning(const std::string &text, const char *caption) {
  designer::common::AskTopmost(text, caption, lib::MB_OK | lib::MB_ICONWARNING);
}

// The mark is read from the main cell of the current block, so a current position on a covered
// cell still counts when its block is marked. A position without a cell counts as unmarked.
bool CurrentCellMarked(const model::TRPdatagrid &grid) {
  const model::TRPCell *cell = grid.Cell(grid.CurRow(), grid.CurCol());
  return cell && cell->MainCell()->Focused != 0;
}

// A cell of a floating analysis sheet that carries a floating indicator.
bool IsFloatingIndicatorCell(const model::TRPCell &cell) {
  if (cell.Sheet().SheetKind() != model::skFloatStat)
    return false;
  const taskmodel::TDataCell *def = cell.Data().Def();
  if (!def || !def->LinkedObject)
    return false;
  const std::uint8_t kind = def->LinkedObject->Kind;
  return kind == taskmodel::lkFloatZb || kind == taskmodel::lkSubNodeFloatZb ||
         kind == taskmodel::lkSubCodeFloatZb;
}

// Collects the edge bits of a region, indexed column first and from 0, whereas the grid is
// addressed row first. With left 3 and top 2, the cell at row 4, column 5 lands in Marks[2][2].
// Each position must hold a cell, as the pointer is used unchecked.
TInputCellsPro MarksOfRegion(const model::TRPdatagrid &grid, int left, int right, int top,
                             int bottom) {
  TInputCellsPro marks;
  marks.Marks.assign(static_cast<std::size_t>(right - left + 1),
                     std::vector<std::uint8_t>(static_cast<std::size_t>(bottom - top + 1)));
  for (int c = left; c <= right; ++c)
    for (int r = top; r <= bottom; ++r)
      marks.Marks[static_cast<std::size_t>(c - left)][static_cast<std::size_t>(r - top)] =
          grid.Cell(r, c)->Edges();
  return marks;
}

// Cuts at each separator and keeps empty parts, so "a", tab, tab, "b" gives three parts, and empty
// text gives one empty part. The separator must not be empty, or the search would never move on.
std::vector<std::string> SplitPastedText(const std::string &text, const std::string &by) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(by, start);
    // When nothing more is found, `at` is npos and the length is huge; substr cuts it to the rest
    // of the text, which makes the last part.
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos)
      return parts;
    start = at + by.size();
  }
}

} // namespace

void SetPasteRetag(TPasteRetag retag) {
  PasteRetagSlot() = std::move(retag);
}

TDataExChangeBuf::TDataExChangeBuf() = default;

// Clear has to run before the members are destroyed: data heads are freed through
// DeleteHeadObject, which needs the picture list, and pictures_ would otherwise be destroyed
// before objects_.
TDataExChangeBuf::~TDataExChangeBuf() {
  Clear();
}

// Built on the first call and kept until the program exits, which is what lets a copy outlive the
// sheet it came from.
TDataExChangeBuf &ExchangeBuffer() {
  static TDataExChangeBuf buffer;
  return buffer;
}

int TDataExChangeBuf::Rows() const {
  return rows_;
}
int TDataExChangeBuf::Cols() const {
  return cols_;
}

const model::TRPCell *TDataExChangeBuf::Cell(int row, int col) const {
  return holder_ && row <= rows_ && col <= cols_ ? holder_->Grid().Cell(row, col) : nullptr;
}

// Counts blocks, not cells: a first row of one block two columns wide and two single cells gives
// 3, though cols_ is 4. Both counts are 0 when no cells are held, including when the holder exists
// only for copied objects.
void TDataExChangeBuf::BlockCounts(int &firstRowMains, int &firstColMains) const {
  firstRowMains = firstColMains = 0;
  if (!holder_ || rows_ == 0 || cols_ == 0)
    return;
  const model::TRPdatagrid &grid = holder_->Grid();
  for (int c = 1; c <= cols_; ++c)
    firstRowMains += grid.Cell(1, c)->IsMainCell() ? 1 : 0;
  for (int r = 1; r <= rows_; ++r)
    firstColMains += grid.Cell(r, 1)->IsMainCell() ? 1 : 0;
}

// Objects go before the holder, because the data heads were created on the holder's sheet.
// TakeData hands each head over to DeleteHeadObject, so the list no longer owns it when it is
// emptied. CopyMask is left alone: it is the user's setting and not part of the held content.
void TDataExChangeBuf::Clear() {
  for (THeadObject &object : objects_)
    if (object.Data())
      model::DeleteHeadObject(object.TakeData(), pictures_);
  objects_.clear();
  holder_.reset();
  heldMarks_ = {};
  rows_ = cols_ = 0;
  sourceSheet_.clear();
  ExchangeState = xsEmpty;
}

void TDataExChangeBuf::NewHolder(int rows, int cols) {
  holder_ = BuildNewSheet(nullptr, "", model::skBasic, rows, cols, 20, 60);
}

// Copies the block selection, or without one the whole merged block around the current cell. The
// source is read only after Clear, so the grid must not be the buffer's own. The copy mask already
// applies here: a part left out now is not held, and setting its bit before the paste cannot bring
// it back.
void TDataExChangeBuf::CopyFrom(const model::TRPdatagrid &grid) {
  Clear();
  model::TSel rect = grid.Sel();
  if (!grid.HasBlockSelection()) {
    int mr, mc, fr, fc;
    grid.MergedBounds(grid.CurRow(), grid.CurCol(), mr, mc, fr, fc);
    // TSel is filled in the order top, bottom, left, right, while MergedBounds returns first row,
    // first column, last row, last column.
    rect = {mr, fr, mc, fc};
  }
  rows_ = rect.Bottom - rect.Top + 1;
  cols_ = rect.Right - rect.Left + 1;
  NewHolder(rows_, cols_);
  model::TRPdatagrid &held = holder_->Grid();
  // Edges are set on every held cell first, so that the merged blocks exist before the second pass
  // asks which cells are main cells and copies the content of those alone.
  for (int r = 1; r <= rows_; ++r)
    for (int c = 1; c <= cols_; ++c)
      held.Cell(r, c)->SetEdges(grid.Cell(rect.Top + r - 1, rect.Left + c - 1)->Edges());
  holder_->Report().AfterLoad();
  for (int r = 1; r <= rows_; ++r)
    for (int c = 1; c <= cols_; ++c)
      if (held.Cell(r, c)->IsMainCell())
        model::CopyCellParts(*held.Cell(r, c), *grid.Cell(rect.Top + r - 1, rect.Left + c - 1),
                             CopyMask, false);
  // Kept from the held grid with the same layout that MarksOfRegion gives for a target, so
  // PasteStructureInto can compare the two directly.
  heldMarks_ = MarksOfRegion(held, 1, cols_, 1, rows_);
  sourceSheet_ = grid.Sheet().SheetCode();
  ExchangeState = xsCells;
}

// Copies selected or grouped objects in list order. rows_ and cols_ stay 0 even when a holder is
// made, so the cell methods see no held block. If nothing qualifies, the state stays xsEmpty from
// Clear.
bool TDataExChangeBuf::CopyObjects(const THeadObjects &objects) {
  Clear();
  for (int i = 0; i < objects.Count(); ++i) {
    const THeadObject &object = objects.At(i);
    if (!object.Selected() && !object.Grouped())
      continue;
    if (const model::TRPDataHead *data = object.Data()) {
      // Only data heads need a sheet to live on, so the holder is made for the first of them, with
      // a single cell; lines and frames do without it.
      if (!holder_)
        NewHolder(1, 1);
      auto copy = model::TRPDataHead::Create(object.Name, data->HeadKind(), data->Rect(), *holder_);
      copy->CopyFrom(*data, true);
      copy->SetName(object.Name);
      if (const model::TRPpicture *picture = data->Picture()) {
        // The picture goes into the buffer's own list, so the copy does not depend on the source
        // list. Release comes last, once the head has its picture.
        model::TRPpicture &own = pictures_.Add(picture->Graphic, picture->FileName);
        copy->SetPicture(&own, pictures_);
        pictures_.Release(own);
      }
      objects_.emplace_back(object.Name, std::move(copy));
    } else if (const model::TRPLine *line = object.Line()) {
      auto copy = std::make_unique<model::TRPLine>(*line);
      // The copied struct brings the source's selection marks along; they are cleared so that the
      // held line does not count as selected.
      copy->Selected = copy->MultiSelected = 0;
      objects_.emplace_back(object.Name, std::move(copy));
    } else if (const model::TRPRectFrame *frame = object.Frame()) {
      auto copy = std::make_unique<model::TRPRectFrame>(*frame);
      copy->Selected = copy->MultiSelected = 0;
      objects_.emplace_back(object.Name, std::move(copy));
    }
  }
  if (!objects_.empty()) {
    sourceSheet_ = objects.Sheet().SheetCode();
    ExchangeState = xsObjects;
  }
  return !objects_.empty();
}

// Does nothing without a callback, for cells that are not data cells, or when the paste stays on
// the sheet the copy came from, whose tags already fit.
void TDataExChangeBuf::RetagPasted(model::TRPCell &cell) const {
  if (PasteRetagSlot() && cell.Kind() == model::ckDataCell &&
      !rtl::SameText(sourceSheet_, cell.Sheet().SheetCode()))
    PasteRetagSlot()(sourceSheet_, cell);
}

bool TDataExChangeBuf::PasteInto(model::TRPdatagrid &grid) {
  const int top = grid.CurRow(), left = grid.CurCol();
  // Counts the room from the current cell to the grid's end, that cell included: in 10 columns,
  // starting at column 8 leaves 3, so a held block 4 wide is refused. This must stay ahead of the
  // undo record and the first change.
  if (grid.Cols() - left + 1 < cols_ || grid.Rows() - top + 1 < rows_ || !holder_) {
    ShowPasteError(PasteBoundText, PasteBoundCaption);
    return false;
  }
  model::RecordSheetUndo(grid.Sheet());
  // Blocks the paste reaches into are split whole first, so that the
  // held blocks and the cells around them make whole blocks again; their
  // covered cells become data cells as a new cell is.
  for (int r = top; r < top + rows_; ++r)
    for (int c = left; c < left + cols_; ++c) {
      // Once a block is split its cells are single, so later positions of the same block are
      // skipped here. The split covers the full block, not just the part under the paste: pasting
      // into rows 3 to 4 also splits rows 2, 5 and 6 of a block that spans rows 2 to 6.
      if (grid.Cell(r, c)->IsSingle())
        continue;
      int mr, mc, fr, fc;
      grid.MergedBounds(r, c, mr, mc, fr, fc);
      for (int br = mr; br <= fr; ++br)
        for (int bc = mc; bc <= fc; ++bc) {
          model::TRPCell &cell = *grid.Cell(br, bc);
          // Read before the edges are reset, while the cell still has its place in the old block.
          // Only formerly covered cells are restored; the main cell keeps its content.
          const bool wasMain = cell.IsMainCell();
          cell.SetEdges(model::edSingle);
          if (!wasMain)
            grid.RestoreCell(true, cell);
        }
    }
  const model::TRPdatagrid &held = holder_->Grid();
  for (int r = 1; r <= rows_; ++r)
    for (int c = 1; c <= cols_; ++c) {
      model::TRPCell &cell = *grid.Cell(top + r - 1, left + c - 1);
      const model::TRPCell &from = *held.Cell(r, c);
      if (from.IsMainCell())
        model::CopyCellParts(cell, from, CopyMask, true);
      else
        cell.SetEdges(from.Edges());
    }
  // Adds a bit and keeps those already set. The null test matters for pastes at the grid's border,
  // where there is no neighbour.
  const auto addEdge = [&](int r, int c, std::uint8_t edge) {
    if (model::TRPCell *cell = grid.Cell(r, c))
      cell->SetEdges(static_cast<std::uint8_t>(cell->Edges() | edge));
  };
  // The cells around the paste get the edge that faces it, so both sides of each shared border
  // agree. A paste into rows 3 to 4 sets the bottom edge on row 2 and the top edge on row 5.
  for (int c = left; c < left + cols_; ++c) {
    addEdge(top - 1, c, model::edBottom);
    addEdge(top + rows_, c, model::edTop);
  }
  for (int r = top; r < top + rows_; ++r) {
    addEdge(r, left - 1, model::edRight);
    addEdge(r, left + cols_, model::edLeft);
  }
  // Pasted formulas take the sheet's tags before the edit follows them.
  for (int r = top; r < top + rows_; ++r)
    for (int c = left; c < left + cols_; ++c)
      if (grid.IsMainCell(r, c))
        RetagPasted(*grid.Cell(r, c));
  grid.FinishStructureEdit();
  return true;
}

// Lets PasteTargetRange work out the right and bottom ends, then pastes into that region; if it
// fails, the second call is not made. Mind the argument orders: row comes before col in the first
// call, while the second takes left, right, bottom, top.
bool TDataExChangeBuf::PasteStructureAt(model::TRPdatagrid &grid, int col, int row) {
  model::TExchangeArea area;
  if (holder_)
    area = model::TExchangeArea::Of(holder_->Grid(), {1, rows_, 1, cols_});
  int right = col, bottom = row;
  return model::PasteTargetRange(grid, area, row, col, right, bottom) &&
         PasteStructureInto(grid, col, right, bottom, row);
}

bool TDataExChangeBuf::PasteStructureInto(model::TRPdatagrid &grid, int left, int right, int bottom,
                                          int top) {
  if (!holder_ || rows_ == 0 || cols_ == 0) {
    ShowPasteError(model::PasteEmptyAreaText, model::PasteCaption);
    return false;
  }
  const model::TRPdatagrid &held = holder_->Grid();
  const TDoWithCellsPro match(heldMarks_, MarksOfRegion(grid, left, right, top, bottom));
  // Both tests are needed: the marks have to match, and the region must not cut through a block of
  // the target grid.
  if (!match.Alike || !grid.IsBlockAligned(top, bottom, left, right)) {
    ShowPasteWarning(model::PasteUnlikeText, model::PasteCaption);
    return false;
  }
  // Lost cells only cause a warning, and the paste goes on with the pairs that did match. The
  // message text must contain "%d", since replace throws when find returns npos.
  if (match.Lost > 0) {
    std::string text = model::PasteSkippedText;
    text.replace(text.find("%d"), 2, std::to_string(match.Lost));
    ShowPasteWarning(text, model::PasteSkippedCaption);
  }
  std::vector<std::pair<const model::TRPCell *, model::TRPCell *>> pairs;
  pairs.reserve(match.Pairs.size());
  // Pairs count from 0. Held cells count from 1, hence the + 1, while target cells are offsets
  // from the region's corner: with top 5, TargetRow 2 is row 7.
  for (const TCellPair &pair : match.Pairs)
    pairs.emplace_back(held.Cell(pair.SourceRow + 1, pair.SourceCol + 1),
                       grid.Cell(top + pair.TargetRow, left + pair.TargetCol));
  // The mask drops cmByStructure, which chooses the paste route and names no part of a cell to
  // copy.
  model::PasteCellPairs(grid, pairs, CopyMask & DefaultCopyMask);
  for (const auto &pair : pairs)
    RetagPasted(*pair.second);
  return !pairs.empty();
}

// The old selection is cleared first, so that afterwards the group consists of the pasted objects.
// New objects are inserted from index 0 in their held order, ahead of those already in the list.
bool TDataExChangeBuf::PasteObjects(THeadObjects &objects, bool structureLocked,
                                    taskmodel::TRect &repaint) {
  repaint = UnionRect(repaint, objects.ClearObjectSelection());
  model::TRPForm &sheet = objects.Sheet();
  bool refused = false;
  int placed = 0;
  for (THeadObject &held : objects_) {
    // Moves the held object itself, not just its copy, so repeated pastes step away from each
    // other: the first lies 5 pixels from the source, the second 10. Objects refused below are
    // moved as well.
    held.MoveBy(ObjectPasteStep, ObjectPasteStep);
    if (const model::TRPDataHead *data = held.Data()) {
      if (structureLocked && data->HeadKind() == model::hkDataItem) {
        refused = true;
        continue;
      }
      // A data head gets a fresh name from the target's report; lines and frames keep the name
      // they were copied with.
      const std::string name = NewObjectName(sheet.Report());
      auto copy = model::TRPDataHead::Create(name, data->HeadKind(), data->Rect(), sheet);
      copy->CopyFrom(*data, true);
      copy->SetName(name);
      if (const model::TRPpicture *picture = data->Picture()) {
        taskmodel::TRPpicture graphic = picture->Graphic;
        // The picture is renamed from the target list's counter, so the pasted head does not share
        // a picture name with the source.
        graphic.Name = std::to_string(objects.PictureCounter++);
        model::TRPpicture &own = objects.Pictures.Add(graphic, picture->FileName);
        copy->SetPicture(&own, objects.Pictures);
        objects.Pictures.Release(own);
      }
      objects.Insert(THeadObject(name, std::move(copy)), placed);
    } else if (const model::TRPLine *line = held.Line()) {
      objects.Insert(THeadObject(held.Name, std::make_unique<model::TRPLine>(*line)), placed);
    } else if (const model::TRPRectFrame *frame = held.Frame()) {
      objects.Insert(THeadObject(held.Name, std::make_unique<model::TRPRectFrame>(*frame)), placed);
    }
    repaint = UnionRect(repaint, objects.AddToGroup(placed));
    // Counts only objects really inserted, so a refused one leaves no gap in the insert positions.
    ++placed;
  }
  if (refused)
    designer::common::ShowDbStructureLocked();
  return placed > 0;
}

bool PasteTargetHasParentCell(const TDataExChangeBuf &buffer, const model::TRPdatagrid &grid) {
  if (buffer.ExchangeState != xsCells)
    return false;
  model::TSel rect = grid.Sel();
  if (!grid.HasBlockSelection()) {
    int wide = 0, high = 0;
    buffer.BlockCounts(wide, high);
    // Clipped to the grid: with the current column 9 of 10 and a count of 4, the right end is
    // min(10, 12) = 10.
    rect = {grid.CurRow(), std::min(grid.Rows(), grid.CurRow() + high - 1), grid.CurCol(),
            std::min(grid.Cols(), grid.CurCol() + wide - 1)};
  }
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c)
      if (grid.IsMainCell(r, c) && grid.Cell(r, c)->IsParentTaskCell())
        return true;
  return false;
}

// The buffer is emptied even when nothing can be copied, so an earlier copy is lost and the caller
// gets xsEmpty.
std::uint8_t CopySheetSelection(TDataExChangeBuf &buffer, model::TRPForm &sheet,
                                const THeadObjects &objects, bool objectsSelected) {
  buffer.Clear();
  const model::TRPdatagrid &grid = sheet.Grid();
  const bool block = grid.HasBlockSelection(), marked = CurrentCellMarked(grid);
  if (!block && !marked && objectsSelected)
    buffer.CopyObjects(objects);
  else if (block || marked)
    buffer.CopyFrom(grid);
  return buffer.ExchangeState;
}

// The copy is made before any refusal, so on a locked structure the buffer still holds the cells
// or objects and they can be pasted elsewhere.
bool CutSheetSelection(TDataExChangeBuf &buffer, model::TRPForm &sheet, THeadObjects &objects,
                       bool objectsSelected, bool structureLocked, taskmodel::TRect &repaint) {
  const std::uint8_t state = CopySheetSelection(buffer, sheet, objects, objectsSelected);
  if (state == xsObjects) {
    taskmodel::BeginUndoOperation(UndoCutObjects);
    RecordSheetObjects(sheet);
    bool refused = false, changed = false;
    // Runs backwards because Remove shifts the later entries; the indexes still to be visited stay
    // valid.
    for (int i = objects.Count() - 1; i >= 0; --i) {
      const THeadObject &object = objects.At(i);
      if (!object.Selected() && !object.Grouped())
        continue;
      if (structureLocked && object.IsDataItem()) {
        refused = true;
        continue;
      }
      // The bounds must be taken before Remove, as `object` refers to the entry being deleted.
      repaint = UnionRect(repaint, object.Bounds());
      objects.Remove(i);
      changed = true;
    }
    taskmodel::EndUndoOperation(changed);
    if (refused)
      designer::common::ShowDbStructureLocked();
    return changed;
  }
  if (state != xsCells)
    return false;
  if (structureLocked) {
    designer::common::ShowDbStructureLocked();
    return false;
  }
  taskmodel::BeginUndoOperation("清除");
  const bool changed = sheet.Grid().ClearSelection(repaint);
  taskmodel::EndUndoOperation(changed);
  return changed;
}

bool PasteSheetSelection(TDataExChangeBuf &buffer, model::TRPForm &sheet, THeadObjects &objects,
                         bool structureLocked, bool cellEditing, taskmodel::TRect &repaint) {
  model::TRPdatagrid &grid = sheet.Grid();
  // Objects are handled before the lock test because a locked structure refuses only data items
  // among them; PasteObjects sorts those out one by one.
  if (buffer.ExchangeState == xsObjects) {
    taskmodel::BeginUndoOperation(UndoPasteObjects);
    RecordSheetObjects(sheet);
    const bool changed = buffer.PasteObjects(objects, structureLocked, repaint);
    taskmodel::EndUndoOperation(changed);
    return changed;
  }
  if (buffer.ExchangeState != xsCells)
    return false;
  // For cells the refusals stand ahead of BeginUndoOperation, so each early return leaves no undo
  // step open.
  if (structureLocked) {
    designer::common::ShowDbStructureLocked();
    return false;
  }
  if (PasteTargetHasParentCell(buffer, grid)) {
    designer::common::ShowParentCellLocked();
    return false;
  }
  const bool block = grid.HasBlockSelection(), marked = CurrentCellMarked(grid);
  taskmodel::BeginUndoOperation(UndoPasteCells);
  bool changed = false;
  // By structure, a marked current cell wins over a block selection. Otherwise a block selection
  // is refused with a box, and a marked cell takes the paste unless a cell is being edited, in
  // which case nothing happens.
  if (buffer.CopyMask & cmByStructure) {
    if (marked)
      changed = buffer.PasteStructureAt(grid, grid.CurCol(), grid.CurRow());
    else if (block)
      changed = buffer.PasteStructureInto(grid, grid.Sel().Left, grid.Sel().Right,
                                          grid.Sel().Bottom, grid.Sel().Top);
  } else if (block) {
    ShowPasteError(BlockStructurePasteText, CopyCaption);
  } else if (marked && !cellEditing) {
    changed = buffer.PasteInto(grid);
  }
  taskmodel::EndUndoOperation(changed);
  if (changed)
    repaint = UnionRect(repaint, grid.GridRect());
  return changed;
}

// Writes line n, field m to the cell n rows below and m columns right of the current one. The
// result tells whether a main cell was met, not whether it was changed: it is true even when every
// cell met was refused.
bool PasteClipboardText(model::TRPForm &sheet, const std::string &text, taskmodel::TRect &repaint) {
  if (rtl::Trim(text).empty())
    return false;
  model::TRPdatagrid &grid = sheet.Grid();
  if (!CurrentCellMarked(grid))
    return false;
  if (!grid.MayChangeStructure()) {
    designer::common::ShowDbStructureLocked();
    return false;
  }
  taskmodel::BeginUndoOperation(UndoPasteText);
  bool met = false, changed = false, parentMet = false, floatMet = false;
  const int top = grid.CurRow(), left = grid.CurCol();
  int bottom = top, right = left;
  const std::vector<std::string> lines = SplitPastedText(text, "\r\n");
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string> fields = SplitPastedText(lines[n], "\t");
    for (std::size_t m = 0; m < fields.size(); ++m) {
      const int r = top + static_cast<int>(n), c = left + static_cast<int>(m);
      // Fields that fall on covered cells or outside the grid are dropped, not moved on: if the
      // second column is covered, its field is lost and the third still goes to the third column.
      if (r > grid.Rows() || c > grid.Cols() || !grid.IsMainCell(r, c))
        continue;
      met = true;
      std::string field = fields[m];
      // The size test keeps a lone quote character, which would otherwise count as both the
      // opening and the closing one.
      if (field.size() > 1 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
      std::string value;
      // Lines were already split at CR LF, so an LF found here is a break inside the cell's text.
      for (const char ch : field)
        value += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      model::TRPCell &cell = *grid.Cell(r, c);
      if (cell.IsParentTaskCell()) {
        parentMet = true;
        continue;
      }
      if (IsFloatingIndicatorCell(cell)) {
        floatMet = true;
        continue;
      }
      cell.RecordUndo();
      cell.MakeFixed(value, false);
      changed = true;
      // Only stored cells widen the repaint area, which starts as the current cell alone.
      bottom = std::max(bottom, r);
      right = std::max(right, c);
    }
  }
  if (changed)
    grid.FinishStructureEdit();
  // What was stored stays one undo step even when some cells refused.
  taskmodel::EndUndoOperation(changed);
  // One box at most: when both kinds of refused cell were met, the parent-task message is shown.
  if (parentMet)
    designer::common::ShowErrorTopmost(ParentCellsFixedText);
  else if (floatMet)
    designer::common::ShowFloatCellFixedError();
  repaint = UnionRect(repaint, grid.AreaPixelRect(top, bottom, left, right));
  return met;
}

// --- The copy template's boxes ---------------------------------------------------------

TCopyMaskBoxes TCopyMaskBoxes::Of(std::int32_t mask) {
  // Bits 0 to 3 map straight to the first four boxes, but the fifth is the inverse of
  // cmByStructure. Mask 19 (16 + 2 + 1) checks boxes 0 and 1 and leaves box 4 clear, so All
  // becomes 1; mask 15 checks all five and All becomes 2.
  TCopyMaskBoxes boxes;
  for (int i = 0; i < 4; ++i)
    boxes.Boxes[i] = (mask & (1 << i)) != 0;
  boxes.Boxes[4] = (mask & cmByStructure) == 0;
  boxes.UpdateAll();
  return boxes;
}

// Reverses Of, with the same inversion of the fifth box. With every box clear the result is
// therefore 16 and not 0, and with every box checked it is 15.
std::int32_t TCopyMaskBoxes::Mask() const {
  std::int32_t mask = Boxes[4] ? 0 : cmByStructure;
  for (int i = 0; i < 4; ++i)
    mask |= Boxes[i] ? (1 << i) : 0;
  return mask;
}

// Must follow each change to a single box, because All is stored and not worked out when read.
void TCopyMaskBoxes::UpdateAll() {
  const auto on = std::count(std::begin(Boxes), std::end(Boxes), true);
  All = on == 5 ? 2 : on == 0 ? 0 : 1;
}

void TCopyMaskBoxes::SetAll(int state) {
  if (state == 1)
    return;
  std::fill(std::begin(Boxes), std::end(Boxes), state == 2);
  All = state;
}

} // namespace designer::surface
