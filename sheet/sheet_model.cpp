/*
 * Turns keys, mouse gestures and clipboard text on a report sheet into changes of the current
 * cell, the selection and the cell values. Mouse points arrive in window coordinates and go
 * through geometry_ into logical ones before they are compared with cells. One cell at a time can
 * be edited in place, and moving away first stores its text through EndEdit. The host supplies the
 * editing modes, and refusals reach the caller as rtl::Exception. After a change OnChanged is
 * called, so that a view can follow.
 */
#include "sheet/sheet_model.h"

#include <algorithm>

#include "common/text/numeral_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_utils.h"
#include "platform/text/gbk.h"
#include "sheet/check_box_group.h"
#include "sheet/sheet_paint.h"

namespace sheet {

namespace {

constexpr int kAutoScrollStep = 20;
// Rows this low take no line of pasted text.
constexpr int kPasteMinRowHeight = 4;

// ClearSelection stores {-1, -1, 0, 0} for no selection, which fails this test.
bool IsValidRange(const shareapi::TCellRange &r) {
  return r.Col >= 0 && r.Row >= 0 && r.RowSpan >= 1 && r.ColSpan >= 1;
}

// Right and bottom edges are exclusive, so rectangles that share just an edge do not meet. A band
// from 0 to 0 would therefore miss a cell from 0 to 10, as 0 < 0 is false; that is why callers
// widen the band by one pixel.
bool RectsMeet(const shareapi::TRect &a, const shareapi::TRect &b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// "%s" placeholders filled in order.
std::string FillPlaceholders(std::string text, std::initializer_list<std::string> values) {
  std::size_t at = 0;
  for (const std::string &value : values) {
    at = text.find("%s", at);
    if (at == std::string::npos)
      break;
    text.replace(at, 2, value);
    // Moves past the inserted value, so a "%s" inside a cell's own text is not taken for the next
    // placeholder.
    at += value.size();
  }
  return text;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the replacement. When "\n" becomes "\r\n", resuming at the same
  // place would find the new "\n" again and never end. The searched text must not be empty.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

} // namespace

void TSheetModel::Changed() {
  if (OnChanged)
    OnChanged();
}

// An open edit is dropped without being stored. The cell pointers belong to the former report, so
// they are cleared before Changed lets a handler look at them.
void TSheetModel::SetReport(shareapi::TReport *report) {
  editing_ = false;
  editCell_ = nullptr;
  current_ = nullptr;
  capturing_ = draggingHead_ = false;
  report_ = report;
  geometry_.SetReport(report);
  Changed();
}

// --- Current cell and selection ------------------------------------------------------

void TSheetModel::ClearSelection() {
  if (!report_)
    return;
  // A merged block keeps its flag on its main cell, so other positions are skipped. Head cells are
  // not touched here, and the caller is the one to report the change.
  for (int r = 0; r < report_->RowCount; ++r)
    for (int c = 0; c < report_->ColCount; ++c)
      if (report_->IsMainCellAt(r, c))
        report_->CellAt(r, c)->MainCell()->Selected = false;
  report_->Selection = {-1, -1, 0, 0};
}

// With extend the earlier flags stay and Selection grows to a range that covers both parts.
// Selection is a single rectangle, so it can hold cells whose Selected flag is off, for example
// when two cells in opposite corners are picked.
void TSheetModel::SelectRange(const shareapi::TCellRange &range, bool extend) {
  if (!report_)
    return;
  const shareapi::TCellRange old = report_->Selection;
  if (!extend)
    ClearSelection();
  for (int r = range.Row; r < range.Row + range.RowSpan; ++r)
    for (int c = range.Col; c < range.Col + range.ColSpan; ++c)
      if (shareapi::TMainCell *main = report_->CoveringMainCellAt(r, c))
        main->Selected = true;
  report_->Selection =
      extend && IsValidRange(old) ? shareapi::TReport::UnionRanges(old, range) : range;
  Changed();
}

// EndEdit comes first because it may raise on a refused value; the current cell and the selection
// then stay where they were.
void TSheetModel::SetCurrentCell(shareapi::TMainCell *cell) {
  EndEdit(false);
  if (!report_)
    return;
  // Head cells lie outside the grid that ClearSelection walks, so their flags are cleared
  // separately.
  for (int i = 0; i < report_->HeadCellCount(); ++i)
    report_->HeadCellAt(i)->HeadMainCell()->Selected = false;
  if (!cell || cell->IsHeadTailCell()) {
    ClearSelection();
    // A hidden head cell can become current, but it is not marked as selected.
    if (cell)
      cell->Selected = cell->IsVisible();
  } else {
    SelectRange(cell->CellRange(), false);
  }
  current_ = cell;
  Changed();
}

void TSheetModel::SetCurrentCellByName(std::string_view name) {
  if (!report_)
    return;
  shareapi::TCell *position = report_->CellByRef(name);
  shareapi::TMainCell *cell = position ? position->LinkedMaincell() : nullptr;
  // A name that leads to no cell is ignored, and the current cell stays as it is.
  if (!cell)
    return;
  ScrollToCell(cell);
  SetCurrentCell(cell);
}

shareapi::TCellRange TSheetModel::NavigationRange() const {
  return report_ ? report_->ScrollRange() : shareapi::TCellRange{};
}

// Needs a report; NextInWalk has checked for one. Merged blocks count once, at their main cell,
// while labels and hidden cells are passed over.
bool TSheetModel::IsNavigable(int row, int col) const {
  if (!report_->IsMainCellAt(row, col))
    return false;
  shareapi::TMainCell *main = report_->CellAt(row, col)->MainCell();
  if (!main || main->IsLabel() || !main->IsVisible())
    return false;
  const TSheetEditState state = host_.EditState();
  // In these two modes cells with formulas are stops as well. Otherwise a cell with a formula that
  // the report may calculate is skipped, since its value is not typed in.
  if (state.QueryInput || state.RoundingBalance)
    return true;
  shareapi::TDataCell *data = main->DataCell();
  const bool hasFormula = !data->FormulaZz.empty() || !data->FormulaHz.empty();
  return !(hasFormula && report_->MayCalculate(*data));
}

shareapi::TMainCell *TSheetModel::NextInWalk(bool columnMajor, bool forward) const {
  if (!report_)
    return nullptr;
  const shareapi::TCellRange nav = NavigationRange();
  const int count = nav.RowSpan * nav.ColSpan;
  if (count <= 0)
    return nullptr;
  // Turns a running number into a grid position. With 3 rows and 4 columns, index 5 is row 1,
  // column 1 when walking by rows, and row 2, column 1 when walking by columns.
  auto positionOf = [&](int index, int &row, int &col) {
    if (columnMajor) {
      col = nav.Col + index / nav.RowSpan;
      row = nav.Row + index % nav.RowSpan;
    } else {
      row = nav.Row + index / nav.ColSpan;
      col = nav.Col + index % nav.ColSpan;
    }
  };
  // Without a current cell inside the range the walk starts at its first position and may return
  // that one. With a current cell it starts one step further on.
  int start = 0;
  bool inclusive = true;
  if (current_ && !current_->IsHeadTailCell()) {
    const int row = current_->HeadCell()->Row - nav.Row;
    const int col = current_->HeadCell()->Col - nav.Col;
    if (row >= 0 && row < nav.RowSpan && col >= 0 && col < nav.ColSpan) {
      start = columnMajor ? col * nav.RowSpan + row : row * nav.ColSpan + col;
      inclusive = false;
    }
  }
  const int step = forward ? 1 : -1;
  // Running up to and including count brings the walk back to its start, so a lone navigable cell
  // is returned as its own neighbour instead of null.
  for (int i = inclusive ? 0 : 1; i <= count; ++i) {
    // In C++ the remainder of a negative number is negative. One step back from 0 with 12 cells
    // gives -1 % 12 = -1, and adding 12 before the second remainder gives 11, the last cell.
    const int index = ((start + step * i) % count + count) % count;
    int row = 0, col = 0;
    positionOf(index, row, col);
    if (IsNavigable(row, col))
      return report_->CellAt(row, col)->MainCell();
  }
  return nullptr;
}

// Left and Right walk along the rows, Up and Down along the columns, and each passes into the next
// row or column at the end of its own.
shareapi::TMainCell *TSheetModel::NextCell(TSheetKey direction) const {
  switch (direction) {
  case TSheetKey::Right:
    return NextInWalk(false, true);
  case TSheetKey::Left:
    return NextInWalk(false, false);
  case TSheetKey::Down:
    return NextInWalk(true, true);
  case TSheetKey::Up:
    return NextInWalk(true, false);
  default:
    return nullptr;
  }
}

void TSheetModel::ScrollToCell(shareapi::TMainCell *cell) {
  if (cell)
    geometry_.ScrollRectIntoView(cell->PixelRect());
}

void TSheetModel::SelectAll() {
  if (editing_ || !report_)
    return;
  SelectRange(NavigationRange(), false);
}

// --- Keys ------------------------------------------------------------------------------

void TSheetModel::KeyDown(TSheetKey key) {
  // Keys are ignored while the mouse button is held, so a drag cannot have its current cell
  // changed underneath it.
  if (capturing_ || !report_)
    return;
  const bool moves = key == TSheetKey::Enter || key == TSheetKey::Tab || key == TSheetKey::Left ||
                     key == TSheetKey::Right || key == TSheetKey::Up || key == TSheetKey::Down;
  if (moves) {
    // Stores the open edit before moving. If the value is refused this raises, and the cursor
    // stays in the cell.
    EndEdit(false);
    if (report_->IsPlanar())
      return; // the row grid has its own keys
  }
  const TSheetEditState state = host_.EditState();
  shareapi::TMainCell *next = nullptr;
  switch (key) {
  case TSheetKey::Enter:
    // While a query is being entered, Enter completes it and does not move; the flag tells the
    // host whether the query was cancelled, so Escape below passes true.
    if (state.QueryInput) {
      host_.QueryInputFinished(false);
      return;
    }
    [[fallthrough]];
  case TSheetKey::Tab:
    next = NextCell(state.MoveDown ? TSheetKey::Down : TSheetKey::Right);
    break;
  case TSheetKey::Right:
  case TSheetKey::Left:
  case TSheetKey::Up:
  case TSheetKey::Down:
    next = NextCell(key);
    break;
  case TSheetKey::PageUp:
    geometry_.HandleScroll(scPageUp, TScrollBar::Vertical);
    Changed();
    return;
  case TSheetKey::PageDown:
    geometry_.HandleScroll(scPageDown, TScrollBar::Vertical);
    Changed();
    return;
  case TSheetKey::Escape:
    // Escape first abandons an open edit; a query is cancelled when no edit is open.
    if (editing_)
      EndEdit(true);
    else if (state.QueryInput)
      host_.QueryInputFinished(true);
    return;
  case TSheetKey::F2:
    if (current_)
      BeginEdit(current_);
    return;
  case TSheetKey::Delete:
    ClearCells();
    return;
  default:
    return;
  }
  if (next) {
    ScrollToCell(next);
    SetCurrentCell(next);
  }
}

void TSheetModel::TypeText(const std::string &text) {
  // Control characters do not start an edit. The cast matters: the lead byte of a GBK character is
  // above 127 and would be negative as a signed char, so Chinese input would be taken for a
  // control character.
  if (capturing_ || !current_ || text.empty() || static_cast<unsigned char>(text[0]) < 32)
    return;
  CheckEditable(nullptr);
  if (!CanEditCell(*report_, current_))
    return;
  if (BeginEdit(current_)) {
    // BeginEdit has loaded the cell's old text; the typed text replaces it, so typing overwrites
    // while F2 continues with the old value.
    editText_ = text;
    Changed();
  }
}

// --- Editing ----------------------------------------------------------------------------

void TSheetModel::CheckEditable(shareapi::TCell *position) const {
  // A null position stands for the current cell. The function returns quietly when editing is
  // allowed and raises with the refusal text when it is not, so callers put it ahead of any
  // change.
  if (!report_)
    return;
  if (!position && current_)
    position = current_->HeadCell();
  const std::string refusal =
      EditRefusal(host_.EditState(), host_.OriginOf(*report_), *report_, position);
  if (!refusal.empty())
    throw rtl::Exception(refusal);
}

bool TSheetModel::BeginEdit(shareapi::TMainCell *cell) {
  if (!cell || !report_)
    return false;
  // Labels skip these checks so that they end in a plain false. False means that no editor opens
  // here; an exception carries a message for the user. CheckEditable(nullptr) looks at the current
  // cell, so the cell passed in should already be the current one.
  if (!cell->IsLabel()) {
    CheckEditable(nullptr);
    if (host_.IsLockedByCondition(*report_, *cell))
      throw rtl::Exception(CellLockedText);
  }
  if (cell->IsLabel())
    return false;
  if (!cell->IsVisible())
    throw rtl::Exception(CellHiddenText);
  if (!CanEditCell(*report_, cell))
    return false;
  const TSheetEditState state = host_.EditState();
  shareapi::TDataCell *data = cell->DataCell();
  if (TCheckGroup::AcceptsCell(*data))
    return false; // its buttons take the input
  if (data->DataType == shareapi::dtDocument) {
    // Documents are never edited in place; they open as a copy elsewhere.
    if (state.QueryInput)
      throw rtl::Exception(OleInQueryText);
    return false;
  }
  // The starting text depends on the mode: the query text during query input, the adjusted value
  // while balancing a cell that takes part in it, and the plain value otherwise.
  if (state.QueryInput)
    editText_ = data->QueryText;
  else if (report_->IsBalancing() && data->NeedAdjust())
    editText_ = data->AdjustValue;
  else
    editText_ = data->Value();
  editCell_ = cell;
  editing_ = true;
  Changed();
  return true;
}

std::string TSheetModel::EndEdit(bool cancel) {
  if (!editing_)
    return {};
  shareapi::TMainCell *cell = editCell_;
  std::string warning;
  if (!cancel && cell) {
    shareapi::TDataCell *data = cell->DataCell();
    data->SetInput(editText_); // a refused value raises; the edit stays open
    // Out of range is a warning, not a refusal: the value is already stored, and the returned text
    // is the sole sign of it. Query text is not a value, so the range does not apply to it.
    if (!host_.EditState().QueryInput && !data->IsInRange())
      warning = FillPlaceholders(OutOfRangeWarningText, {data->Value(), data->RangeText()});
  }
  editing_ = false;
  editCell_ = nullptr;
  editText_.clear();
  Changed();
  return warning;
}

void TSheetModel::StoreValue(shareapi::TMainCell &cell, const std::string &text) {
  shareapi::TDataCell *data = cell.DataCell();
  if (!data)
    return;
  data->SetInput(text);
}

void TSheetModel::ClearCells() {
  if (!report_)
    return;
  // One check covers the whole operation and raises if editing is refused. Single cells that
  // cannot be edited are skipped silently in the loop below.
  CheckEditable(nullptr);
  const shareapi::TCellRange sel = report_->Selection;
  if (!IsValidRange(sel))
    return;
  // The selection is also held to the report's current size, so positions beyond the last row or
  // column are not asked for.
  for (int r = sel.Row; r < sel.Row + sel.RowSpan && r < report_->RowCount; ++r)
    for (int c = sel.Col; c < sel.Col + sel.ColSpan && c < report_->ColCount; ++c) {
      if (!report_->IsMainCellAt(r, c))
        continue;
      shareapi::TMainCell *main = report_->CellAt(r, c)->MainCell();
      if (CanEditCell(*report_, main))
        StoreValue(*main, std::string());
    }
  Changed();
}

// --- Mouse ---------------------------------------------------------------------------------

shareapi::TRect TSheetModel::DragBand() const {
  // Puts the corners in order whatever the direction of the drag: from (50, 40) to (20, 60) the
  // band is left 20, top 40, right 50, bottom 60.
  return {std::min(downLogical_.X, lastLogical_.X), std::min(downLogical_.Y, lastLogical_.Y),
          std::max(downLogical_.X, lastLogical_.X), std::max(downLogical_.Y, lastLogical_.Y)};
}

void TSheetModel::MouseDown(shareapi::TPoint point, bool ctrl) {
  if (!report_)
    return;
  capturing_ = true;
  // The starting point is kept in logical coordinates, so it stays on the same cell when the sheet
  // scrolls during the drag.
  downLogical_ = lastLogical_ = geometry_.ToLogical(point);
  shareapi::THeadMainCell *head = report_->HeadCellAtPixel(downLogical_);
  // Pressing on a head cell that is already selected begins to move the selected ones. With Ctrl
  // the press is left to MouseUp, which toggles the selection.
  draggingHead_ = head && head->Selected && !ctrl;
}

// Returns whether the sheet was scrolled. No test for a report is needed: capturing starts only
// with one, and SetReport ends it.
bool TSheetModel::MouseMove(shareapi::TPoint point) {
  if (!capturing_)
    return false;
  const shareapi::TPoint extent = geometry_.ScrollExtent();
  int moved = 0;
  auto autoScroll = [&](TScrollBar bar, int step) {
    const int position = geometry_.ScrollPos(bar) + step;
    moved |= geometry_.HandleScroll(scThumbPosition, bar, std::max(0, position));
  };
  // Scrolls sideways only if the content is wider than the window; the vertical case follows the
  // same pattern.
  if (extent.X > geometry_.ClientWidth()) {
    if (point.X >= geometry_.ClientWidth())
      autoScroll(TScrollBar::Horizontal, kAutoScrollStep);
    else if (point.X < 1)
      autoScroll(TScrollBar::Horizontal, -kAutoScrollStep);
  }
  if (extent.Y > geometry_.ClientHeight()) {
    if (point.Y >= geometry_.ClientHeight() - 1)
      autoScroll(TScrollBar::Vertical, kAutoScrollStep);
    else if (point.Y < 1)
      autoScroll(TScrollBar::Vertical, -kAutoScrollStep);
  }
  // Converted after scrolling, so that the point matches the new scroll position.
  lastLogical_ = geometry_.ToLogical(point);
  Changed();
  return moved != 0;
}

void TSheetModel::SelectHeadCellsInRect(const shareapi::TRect &band, bool ctrl) {
  // A click is a band without area; it still meets the cell under it.
  const shareapi::TRect probe{band.Left, band.Top, band.Right + 1, band.Bottom + 1};
  std::vector<shareapi::THeadCell *> met;
  report_->HeadCellsInPixelRect(probe, met);
  for (int i = 0; i < report_->HeadCellCount(); ++i) {
    shareapi::THeadCell *head = report_->HeadCellAt(i);
    shareapi::THeadMainCell *main = head->HeadMainCell();
    const bool meets = std::find(met.begin(), met.end(), head) != met.end();
    // Without Ctrl the band replaces the selection. With Ctrl the cells it meets are toggled and
    // the others keep their state. A hidden cell ends up unselected either way.
    if (meets)
      main->Selected = (ctrl ? !main->Selected : true) && main->IsVisible();
    else if (!ctrl)
      main->Selected = false;
  }
}

void TSheetModel::MoveSelectedHeadCells(int dx, int dy) {
  // The drag is measured in zoomed pixels while the cells are moved in unzoomed units: 30 pixels
  // at zoom 1.5 are 20 units.
  const int ux = static_cast<int>(RoundHalfAwayInt(dx / static_cast<double>(report_->ZoomX)));
  const int uy = static_cast<int>(RoundHalfAwayInt(dy / static_cast<double>(report_->ZoomY)));
  for (int i = 0; i < report_->HeadCellCount(); ++i) {
    shareapi::THeadMainCell *main = report_->HeadCellAt(i)->HeadMainCell();
    if (!main->Selected)
      continue;
    report_->OffsetHeadCell(*main, ux, uy);
    report_->DefinitionChanged = true;
  }
}

void TSheetModel::MouseUp(shareapi::TPoint point, bool ctrl, bool shift) {
  if (!capturing_ || !report_)
    return;
  const bool extend = ctrl || shift;
  shareapi::TMainCell *before = current_;
  // Cleared before anything that can raise, such as EndEdit below; otherwise the sheet would go on
  // dragging after the button is up.
  capturing_ = false;
  lastLogical_ = geometry_.ToLogical(point);
  const shareapi::TRect band = DragBand();
  if (draggingHead_) {
    draggingHead_ = false;
    MoveSelectedHeadCells(lastLogical_.X - downLogical_.X, lastLogical_.Y - downLogical_.Y);
    Changed();
    return;
  }
  SelectHeadCellsInRect(band, ctrl);
  EndEdit(false);

  // A selected head cell takes precedence over the grid. With Ctrl this may be one selected
  // earlier that lies outside the band.
  shareapi::THeadMainCell *selectedHead = nullptr;
  for (int i = 0; i < report_->HeadCellCount() && !selectedHead; ++i)
    if (report_->HeadCellAt(i)->HeadMainCell()->Selected)
      selectedHead = report_->HeadCellAt(i)->HeadMainCell();
  const shareapi::TRect grid =
      report_->RangePixelRect({0, 0, report_->RowCount, report_->ColCount});
  const shareapi::TRect probe{band.Left, band.Top, band.Right + 1, band.Bottom + 1};
  shareapi::TCellRange range;
  // The range is filled by the last test, so it may be used only after this branch has been
  // passed.
  if (selectedHead || !RectsMeet(probe, grid) || !report_->PixelRectToBlockRange(band, range)) {
    // No grid selection and no pick: the band missed the grid or took a
    // head cell.
    ClearSelection();
    current_ = selectedHead;
    Changed();
    return;
  }
  if (report_->RangeNotOneCell(range)) {
    SelectRange(range, extend);
    // A new range makes its top left cell current; an extended one keeps the current cell if there
    // is one.
    if (!extend || !current_)
      current_ = report_->CoveringMainCellAt(range.Row, range.Col);
  } else {
    shareapi::TMainCell *clicked = report_->CoveringMainCellAt(range.Row, range.Col);
    // A shift click spans from the current cell to the clicked one and leaves current_ alone, so
    // further shift clicks start from the same cell.
    if (shift && before && !before->IsHeadTailCell()) {
      const shareapi::TCellRange joined =
          report_->BlockRange(shareapi::TReport::UnionRanges(before->CellRange(), range));
      for (int r = joined.Row; r < joined.Row + joined.RowSpan; ++r)
        for (int c = joined.Col; c < joined.Col + joined.ColSpan; ++c) {
          shareapi::TMainCell *main = report_->CoveringMainCellAt(r, c);
          if (main && main->IsLabel())
            return; // a range over labels is no data range: the click does nothing
        }
      SelectRange(joined, false);
    } else {
      // Reached by a plain click or a Ctrl click, and by a shift click when no grid cell is
      // current to span from.
      SelectRange(range, extend);
      current_ = clicked;
      ClickCheckGroup(*clicked);
    }
    ScrollToCell(current_);
  }
  Changed();
  host_.CellsPicked(report_->Selection);
}

void TSheetModel::ClickCheckGroup(shareapi::TMainCell &cell) {
  // A check-box cell takes clicks on its buttons directly, never an editor.
  TCheckGroup group;
  if (cell.IsLabel() || !group.BindCell(*cell.DataCell()))
    return;
  LayoutCheckGroup(group, cell);
  const shareapi::TRect r = cell.PixelRect();
  // Button positions are counted from a point 3 pixels inside the cell's corner: a click at 120 in
  // a cell whose left edge is 100 gives 17.
  const int button = group.ButtonAt(lastLogical_.X - r.Left - 3, lastLogical_.Y - r.Top - 3);
  if (button < 0)
    return;
  // Checked once a button has been hit, so a click beside the buttons of a protected cell raises
  // no message.
  CheckEditable(cell.HeadCell());
  group.Click(button);
}

void TSheetModel::OpenCellAt(shareapi::TPoint point) {
  EndEdit(false);
  if (!report_)
    return;
  shareapi::TMainCell *cell = report_->MainCellAtPixel(geometry_.ToLogical(point), true);
  if (!cell)
    return;
  // Comes before BeginEdit, whose check for refusals looks at the current cell.
  SetCurrentCell(cell);
  BeginEdit(cell);
}

// --- Clipboard text --------------------------------------------------------------------------

std::string ClipboardField(const std::string &text) {
  // Quotes text so that PastedField can restore it. Line breaks inside a cell are shortened to
  // "\n", because PasteText takes "\r\n" as the end of a row. Text that already has quotes around
  // it gets a second pair, since pasting removes one.
  if (text.empty())
    return "\"\"";
  if (text.find("\r\n") != std::string::npos)
    return "\"" + ReplaceAll(text, "\r\n", "\n") + "\"";
  if (text.size() > 1 && text.front() == '"' && text.back() == '"')
    return "\"" + text + "\"";
  return text;
}

std::string PastedField(std::string_view field) {
  // Undoes ClipboardField: one pair of quotes goes and the inner line breaks become "\r\n" again.
  // A lone quote character is too short to be a pair and is kept.
  if (field.size() > 1 && field.front() == '"' && field.back() == '"')
    return ReplaceAll(std::string(field.substr(1, field.size() - 2)), "\n", "\r\n");
  return std::string(field);
}

std::string CellClipboardText(shareapi::TMainCell &cell) {
  // Raises for a document cell, so copying a range that contains one fails as a whole instead of
  // leaving a gap.
  if (!cell.IsLabel() && cell.DataCell()->DataType == shareapi::dtDocument)
    throw rtl::Exception(OleCopyRefusedText);
  return ClipboardField(CellDisplayText(cell));
}

std::string TSheetModel::CopyText() const {
  if (!report_)
    return {};
  // A current head cell is not part of the grid selection, so it is handled before Selection is
  // looked at.
  if (current_ && current_->IsHeadTailCell())
    return CellClipboardText(*current_);
  const shareapi::TCellRange sel = report_->Selection;
  if (!IsValidRange(sel))
    return {};
  if (!report_->RangeNotOneCell(sel))
    return CellClipboardText(*report_->CoveringMainCellAt(sel.Row, sel.Col));
  std::string text;
  for (int r = sel.Row; r < sel.Row + sel.RowSpan; ++r) {
    for (int c = sel.Col; c < sel.Col + sel.ColSpan; ++c) {
      // The tab is written even where a merged block covers the position, so later columns keep
      // their place: a block two columns wide holding A, followed by B, gives A, two tabs and B.
      if (c > sel.Col)
        text += '\t';
      if (report_->IsMainCellAt(r, c))
        text += CellClipboardText(*report_->CellAt(r, c)->MainCell());
    }
    text += "\r\n";
  }
  return text;
}

void TSheetModel::PasteText(const std::string &text) {
  if (!report_ || host_.OriginOf(*report_).PivotReport)
    return;
  // Pasting writes values as typing does, so the same refusals hold.
  CheckEditable(nullptr);
  // The selection gives just the starting corner. How far the paste reaches depends on the text
  // and on the size of the report.
  shareapi::TCellRange sel = report_->Selection;
  if (!IsValidRange(sel)) {
    if (!current_ || current_->IsHeadTailCell())
      return;
    sel = current_->CellRange();
  }
  std::size_t pos = 0;
  for (int row = sel.Row; pos < text.size() && row < report_->RowCount; ++row) {
    std::string line;
    // A row this low does not use up a line, so the text goes on in the next row that is high
    // enough.
    if (report_->RowHeightPixels(row) > kPasteMinRowHeight) {
      const std::size_t end = text.find("\r\n", pos);
      line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? text.size() : end + 2;
    }
    std::size_t at = 0;
    // The first column is visited even for an empty line, so an empty line empties its cell. For
    // "5", tab, "7" the position goes from 0 to 2 and then to 3, the length of the line, which
    // ends the row after two fields.
    for (int col = sel.Col; (col == sel.Col || at < line.size()) && col < report_->ColCount;
         ++col) {
      const std::size_t tab = line.find('\t', at);
      std::string field = PastedField(
          std::string_view(line).substr(at, tab == std::string::npos ? line.npos : tab - at));
      at = tab == std::string::npos ? line.size() : tab + 1;
      // The field has been consumed by now, so a position covered by a merged block uses up its
      // column, matching the way CopyText writes it.
      if (!report_->IsMainCellAt(row, col))
        continue;
      shareapi::TMainCell *main = report_->CellAt(row, col)->MainCell();
      if (!CanEditCell(*report_, main))
        continue;
      shareapi::TDataCell *data = main->DataCell();
      if (data->IsNumeric())
        field = rtl::Trim(field);
      // Keeps what stands before the first bracket, so "01(name)" is stored as the code "01"; text
      // without a bracket is kept whole.
      if (data->IsCodeCell())
        field = field.substr(0, gbk::Find(field, '('));
      std::string normalised;
      // A value the cell does not take empties it instead of stopping the paste.
      const bool accepted = data->ParseInput(field, normalised) && data->IsValidValue(normalised);
      StoreValue(*main, accepted ? normalised : std::string());
    }
  }
  Changed();
}

} // namespace sheet
