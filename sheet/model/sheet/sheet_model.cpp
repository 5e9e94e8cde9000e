/*
 * Turns keys, typed text and mouse events on one report into a current cell, a selection, an
 * in-place edit, and copied or pasted text. The event methods move current_ and the selection, and
 * call BeginEdit and EndEdit, between which editText_ holds the typed text. BeginEdit opens an
 * undo operation that EndEdit closes, and current_ must not move while an edit is open. The
 * selection is kept twice, as Selected flags on cells and as one range in the report, so both have
 * to be updated together. Refusals are raised as exceptions, while follow-up work such as opening
 * a list or a document waits in request_ until TakeRequest collects it.
 */
#include "sheet/model/sheet/sheet_model.h"

#include <algorithm>

#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/checks.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/book/book_seams.h"
#include "sheet/model/sheet/check_group.h"
#include "sheet/model/sheet/document_cell.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "sheet/model/sheet/sheet_show_conditions.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/tables/report_link_steps.h"
#include "taskmodel/task_tools/code_cell_editing.h"
#include "taskmodel/text/number_text.h"
#include "taskmodel/undo/undo_framework.h"

namespace sheet::model {

namespace {

// Added to the scroll position by each MouseMove that finds the pointer at or past an edge, so the
// scrolling speed follows the rate of move events.
constexpr int kAutoScrollStep = 20;
inline constexpr const char *EntryUndoName = "录入数据";
inline constexpr const char *ChangeUndoName = "修改数据";
inline constexpr const char *PasteUndoName = "粘贴文字";
// Rows this low take no line of pasted text.
constexpr int kPasteMinRowHeight = 4;

// ClearSelection leaves -1, -1, 0, 0 as the range, which fails here, so this is also the test for
// "nothing selected in the grid".
bool IsValidRange(const taskmodel::TCellRange &r) {
  return r.Col >= 0 && r.Row >= 0 && r.RowSpan >= 1 && r.ColSpan >= 1;
}

// The comparisons are strict, so rectangles that only share an edge do not meet, and one without
// area misses a rectangle that starts at the same point.
bool RectsMeet(const taskmodel::TRect &a, const taskmodel::TRect &b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// from must not be empty, since an empty search text is found at every position and the loop would
// never end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text. Turning "\n" into "\r\n" needs this: in "a\nb"
  // the match at 1 is replaced and the search resumes at 3, while resuming at 1 would find the new
  // "\n" for ever.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

} // namespace

// Values fill the "%s" marks from left to right. Spare values are ignored and spare marks stay in
// the text.
std::string FillPlaceholders(std::string text, std::initializer_list<std::string> values) {
  std::size_t at = 0;
  for (const std::string &value : values) {
    at = text.find("%s", at);
    if (at == std::string::npos)
      break;
    text.replace(at, 2, value);
    // Skipping the inserted value keeps a "%s" inside a cell's own text from being taken for the
    // next mark.
    at += value.size();
  }
  return text;
}

void TSheetModel::CheckInvariants() const {
  // The flag and the pointer are set and cleared as a pair; code that changes one must change the
  // other before the method ends.
  SYS_ASSERT(editing_ == (editCell_ != nullptr));
  // The edited cell is always the current one, so a method that moves current_ has to call EndEdit
  // first.
  SYS_ASSERT(!editing_ || (report_ && editCell_ == current_ && editCell_->DataCell()));
}

void TSheetModel::Changed() {
  if (OnChanged)
    OnChanged();
}

void TSheetModel::SetReport(taskmodel::TReport *report) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  // The cell pointers belong to the report being left, so they are dropped before report_ is
  // replaced. A mouse drag begun on the old report ends here too, and its MouseUp then does
  // nothing.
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
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!report_)
    return;
  // The whole grid is walked rather than just the Selection range, because SelectRange can flag a
  // merged cell whose main position lies outside that range. Flags of head cells are not touched,
  // and MouseUp relies on this when it makes a head cell current.
  for (int r = 0; r < report_->RowCount; ++r)
    for (int c = 0; c < report_->ColCount; ++c)
      if (report_->IsMainCellAt(r, c))
        report_->CellAt(r, c)->MainCell()->Selected = false;
  report_->Selection = {-1, -1, 0, 0};
  // A plain SelectRange raises this twice, once through here, so it shows that the selection
  // changed, not how many selections were made.
  ++selectionSerial_;
}

void TSheetModel::SelectRange(const taskmodel::TCellRange &range, bool extend) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!report_)
    return;
  const taskmodel::TCellRange old = report_->Selection;
  if (!extend)
    ClearSelection();
  // Looking up the covering cell flags a merged cell even when the range takes in only part of it.
  // Positions that yield no main cell are passed over.
  for (int r = range.Row; r < range.Row + range.RowSpan; ++r)
    for (int c = range.Col; c < range.Col + range.ColSpan; ++c)
      if (taskmodel::TMainCell *main = report_->CoveringMainCellAt(r, c))
        main->Selected = true;
  // An extended selection is still stored as a single range, so it may hold cells that carry no
  // Selected flag. ClearCells and CopyText go by the range, while NoteHintText also looks at the
  // flags.
  report_->Selection =
      extend && IsValidRange(old) ? taskmodel::TReportGeometry::UnionRanges(old, range) : range;
  lastSelectExtended_ = extend;
  ++selectionSerial_;
  Changed();
  // The workbook follows the selection (its rulers), the main window its
  // statistic.
  if (report_->OnSelect)
    report_->OnSelect(*report_, report_->Selection);
  taskmodel::Messenger().NotifyReportChanged(report_);
}

void TSheetModel::SetCurrentCell(taskmodel::TMainCell *cell) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  // Stores the open edit before anything moves. If the cell refuses the value, the exception
  // leaves here with the current cell, the selection and the edit as they were.
  EndEdit(false);
  if (!report_)
    return;
  // ClearSelection and SelectRange handle grid cells only, so the head cells lose their flags
  // here.
  for (int i = 0; i < report_->Labels().HeadCellCount(); ++i)
    report_->Labels().HeadCellAt(i)->HeadMainCell()->Selected = false;
  // A head cell has no grid range to select: the grid selection is emptied and the head cell
  // carries just its flag, and only while it is visible.
  if (!cell || cell->IsHeadTailCell()) {
    ClearSelection();
    if (cell)
      cell->Selected = cell->IsVisible();
  } else {
    SelectRange(cell->CellRange(), false);
  }
  // checkFocus_ is the index of a button inside the current cell, so it means nothing for another
  // cell and starts again at 0.
  if (current_ != cell)
    checkFocus_ = 0;
  // The OnSelect callback and the messenger were already called inside SelectRange, while current_
  // was still the previous cell. The Changed call below is the first one made with the new cell in
  // place.
  current_ = cell;
  Changed();
}

void TSheetModel::SetCurrentCellByName(std::string_view name) {
  if (!report_)
    return;
  taskmodel::TCell *position = report_->CellByRef(name);
  taskmodel::TMainCell *cell = position ? position->LinkedMaincell() : nullptr;
  if (!cell)
    return;
  ScrollToCell(cell);
  SetCurrentCell(cell);
}

taskmodel::TCellRange TSheetModel::NavigationRange() const {
  return report_ ? report_->Geometry().ScrollRange() : taskmodel::TCellRange{};
}

bool TSheetModel::IsNavigable(int row, int col) const {
  // A merged cell counts only at its main position, so a walk stops on it once. The caller must
  // have made sure that report_ is set.
  if (!report_->IsMainCellAt(row, col))
    return false;
  taskmodel::TMainCell *main = report_->CellAt(row, col)->MainCell();
  if (!main || main->IsLabel() || !main->IsVisible())
    return false;
  const TSheetEditState state = host_.EditState();
  // In these two modes calculated cells are stops as well; otherwise the walk passes over a cell
  // with a formula that the report may calculate.
  if (state.QueryInput || state.RoundingBalance)
    return true;
  taskmodel::TDataCell *data = main->DataCell();
  const bool hasFormula = !data->FormulaZz.empty() || !data->FormulaHz.empty();
  return !(hasFormula && report_->MayCalculate(*data));
}

// Walks the navigation range as one ring of numbered positions and returns the first navigable
// cell, or null if there is none. Past the last position it goes on at the first, and the other
// way round.
taskmodel::TMainCell *TSheetModel::NextInWalk(bool columnMajor, bool forward) const {
  if (!report_)
    return nullptr;
  const taskmodel::TCellRange nav = NavigationRange();
  const int count = nav.RowSpan * nav.ColSpan;
  if (count <= 0)
    return nullptr;
  auto positionOf = [&](int index, int &row, int &col) {
    // Reverses the numbering used for start below. With 3 rows and 4 columns, row 0 and column 3
    // is number 3 by rows, and the next number, 4, gives row 1 and column 0. By columns it is
    // number 9, and the one before, 8, gives row 2 and column 2.
    if (columnMajor) {
      col = nav.Col + index / nav.RowSpan;
      row = nav.Row + index % nav.RowSpan;
    } else {
      row = nav.Row + index / nav.ColSpan;
      col = nav.Col + index % nav.ColSpan;
    }
  };
  // Without a current cell inside the range the walk begins at position 0 and tests that position
  // itself, in either direction. With one, it begins at the neighbour.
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
  // Running up to count brings the walk back to its start, so a current cell that is the only
  // navigable one is returned as its own successor.
  for (int i = inclusive ? 0 : 1; i <= count; ++i) {
    // In C++ the remainder of a negative number is negative, so count is added before the second
    // remainder. With 12 positions, one step back from 0 gives -1, then 11.
    const int index = ((start + step * i) % count + count) % count;
    int row = 0, col = 0;
    positionOf(index, row, col);
    if (IsNavigable(row, col))
      return report_->CellAt(row, col)->MainCell();
  }
  return nullptr;
}

taskmodel::TMainCell *TSheetModel::NextCell(TSheetKey direction) const {
  // Left and Right walk along rows, Up and Down along columns. Down from the last row therefore
  // goes on at the top of the next column, not in the same one.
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

void TSheetModel::ScrollToCell(taskmodel::TMainCell *cell) {
  if (cell)
    geometry_.ScrollRectIntoView(cell->PixelRect());
}

void TSheetModel::SelectAll() {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (editing_ || !report_)
    return;
  // A planar report hands the job to its row grid. If the host has no grid for it, the cell range
  // is selected instead.
  if (IPlanarGrid *grid = report_->IsPlanar() ? host_.PlanarGridOf(*report_) : nullptr) {
    grid->SelectAllRows();
    Changed();
    return;
  }
  SelectRange(NavigationRange(), false);
}

// --- Keys ------------------------------------------------------------------------------

bool TSheetModel::CheckGroupKey(TSheetKey key) {
  // Returns true when the key is used up, which makes KeyDown and TypeText stop. False leaves the
  // key to the sheet's ordinary handling.
  if (editing_ || !current_ || current_->IsHeadTailCell() || current_->IsLabel())
    return false;
  TCheckGroup group;
  if (!group.BindCell(*current_->DataCell()))
    return false;
  // Tab and BackTab are not listed, so they always leave a check group by way of KeyDown.
  static constexpr std::pair<TSheetKey, TGroupKey> groupKeys[] = {
      {TSheetKey::Enter, TGroupKey::Enter}, {TSheetKey::Space, TGroupKey::Space},
      {TSheetKey::Left, TGroupKey::Left},   {TSheetKey::Right, TGroupKey::Right},
      {TSheetKey::Up, TGroupKey::Up},       {TSheetKey::Down, TGroupKey::Down}};
  const auto found = std::find_if(std::begin(groupKeys), std::end(groupKeys),
                                  [key](const auto &pair) { return pair.first == key; });
  if (found == std::end(groupKeys))
    return false;
  const TGroupKey groupKey = found->second;
  // A group the user may not edit leaves its keys to the sheet.
  try {
    CheckEditable(current_->HeadCell());
  } catch (const rtl::Exception &) {
    return false;
  }
  if (!CanEditCell(*report_, current_))
    return false;
  // The group object lives only for this one key. Its focused button is loaded from checkFocus_
  // and written back after the key, which is how the focus lasts from one key to the next.
  LayoutCheckGroup(group, *current_);
  group.SetFocused(checkFocus_);
  std::string direction;
  const bool stays = group.KeyDown(groupKey, direction);
  checkFocus_ = group.Focused();
  if (stays) {
    Changed();
    return true;
  }
  // The group did not keep the key, so it leads to another cell. Any answer other than the four
  // names follows the user's MoveDown setting.
  const TSheetKey move = direction == "up"            ? TSheetKey::Up
                         : direction == "down"        ? TSheetKey::Down
                         : direction == "left"        ? TSheetKey::Left
                         : direction == "right"       ? TSheetKey::Right
                         : host_.EditState().MoveDown ? TSheetKey::Down
                                                      : TSheetKey::Right;
  if (taskmodel::TMainCell *next = NextCell(move)) {
    ScrollToCell(next);
    SetCurrentCell(next);
  }
  return true;
}

void TSheetModel::KeyDown(TSheetKey key) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (capturing_ || !report_)
    return;
  if (CheckGroupKey(key))
    return;
  // PageUp and PageDown are not among these, so scrolling by page leaves an open edit open.
  const bool moves = key == TSheetKey::Enter || key == TSheetKey::Tab ||
                     key == TSheetKey::BackTab || key == TSheetKey::Left ||
                     key == TSheetKey::Right || key == TSheetKey::Up || key == TSheetKey::Down;
  if (moves) {
    // A value the cell refuses raises here, before any move, so the user stays on the cell with
    // the edit still open.
    EndEdit(false);
    if (report_->IsPlanar())
      return; // the row grid has its own keys
  }
  const TSheetEditState state = host_.EditState();
  taskmodel::TMainCell *next = nullptr;
  switch (key) {
  case TSheetKey::Enter:
    if (state.QueryInput) {
      host_.QueryInputFinished(false);
      return;
    }
    [[fallthrough]];
  case TSheetKey::Tab:
    next = NextCell(state.MoveDown ? TSheetKey::Down : TSheetKey::Right);
    break;
  case TSheetKey::BackTab:
    next = NextCell(state.MoveDown ? TSheetKey::Up : TSheetKey::Left);
    break;
  case TSheetKey::Up:
  case TSheetKey::Down:
  case TSheetKey::PageUp:
  case TSheetKey::PageDown:
    // Over a linked report the keys move its shown rows instead.
    if (current_ && taskmodel::IsLinkCell(*current_)) {
      using taskmodel::TLinkStep;
      // Left, Right and Tab are handled in other cases, so they still walk off a linked cell.
      const TLinkStep step = key == TSheetKey::Up       ? TLinkStep::RowBack
                             : key == TSheetKey::Down   ? TLinkStep::RowForward
                             : key == TSheetKey::PageUp ? TLinkStep::PageBack
                                                        : TLinkStep::PageForward;
      // The key is used up even when no row moved; only the change notice depends on the result.
      if (ScrollLinkedCell(*current_, step))
        Changed();
      return;
    }
    // Pages scroll the view alone. The current cell stays where it is, even if it goes out of
    // sight.
    if (key == TSheetKey::PageUp || key == TSheetKey::PageDown) {
      geometry_.HandleScroll(key == TSheetKey::PageUp ? scPageUp : scPageDown,
                             TScrollBar::Vertical);
      Changed();
      return;
    }
    next = NextCell(key);
    break;
  case TSheetKey::Right:
  case TSheetKey::Left:
    next = NextCell(key);
    break;
  case TSheetKey::Escape:
    // An open edit takes the first Escape. Query input is cancelled only by an Escape that finds
    // no edit open.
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
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  // Characters below 32 are control codes, not text. The cast matters where char is signed: a byte
  // of a Chinese character would be negative and be dropped as a control code.
  if (capturing_ || !current_ || text.empty() || static_cast<unsigned char>(text[0]) < 32)
    return;
  // On a check group a space works the buttons; it counts as typed text only when the group does
  // not use it.
  if (text == " " && CheckGroupKey(TSheetKey::Space))
    return;
  CheckEditable(nullptr);
  if (!CanEditCell(*report_, current_))
    return;
  // BeginEdit loads the cell's present text, which the typed text then replaces. Where it returns
  // false, as for a check group or a document, the typed text is dropped.
  if (BeginEdit(current_)) {
    editText_ = text;
    Changed();
  }
}

// --- Editing ----------------------------------------------------------------------------

void TSheetModel::CheckEditable(taskmodel::TCell *position) const {
  if (!report_)
    return;
  // A null position stands for the current cell. With no current cell either, EditRefusal is asked
  // about the report alone.
  if (!position && current_)
    position = current_->HeadCell();
  const std::string refusal =
      EditRefusal(host_.EditState(), host_.OriginOf(*report_), *report_, position);
  if (!refusal.empty())
    throw rtl::Exception(refusal);
}

// Returns true only if an edit is now open; false means the cell takes no in-place edit, and a
// refusal the user should read is raised. The cell passed must be the current one, because
// CheckEditable(nullptr) tests current_ and the invariant ties editCell_ to it.
bool TSheetModel::BeginEdit(taskmodel::TMainCell *cell) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!cell || !report_)
    return false;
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
  taskmodel::TDataCell *data = cell->DataCell();
  if (TCheckGroup::AcceptsCell(*data))
    return false; // its buttons take the input
  if (data->DataType == taskmodel::dtDocument) {
    // Documents are never edited in place: an empty cell takes a file, a
    // full one opens as a copy elsewhere.
    if (state.QueryInput)
      throw rtl::Exception(OleInQueryText);
    // The caller finds the cell in TakeRequest. InsertDocument stays unset here, which tells this
    // request from the one made in SecondClick.
    request_.Document = cell;
    return false;
  }
  // Opened only after every early return and refusal above, since none of those would close it. It
  // stays open for the whole edit, until EndEdit commits or discards it.
  taskmodel::BeginUndoOperation(cell->GetName() + EntryUndoName);
  taskmodel::RecordUndoState(*cell);
  // The editor starts from the text that belongs to the mode: the query text, the adjustment in a
  // balancing report, or else the cell's value.
  if (state.QueryInput)
    editText_ = data->Extras().QueryText;
  else if (report_->IsBalancing() && data->NeedAdjust())
    editText_ = data->Extras().AdjustValue;
  else
    editText_ = EditorTextOf(*data);
  editCell_ = cell;
  editing_ = true;
  Changed();
  return true;
}

// Closes the edit and returns a warning text, empty if there is nothing to say. Without an open
// edit it does nothing, so callers use it freely before moving on.
std::string TSheetModel::EndEdit(bool cancel) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!editing_)
    return {};
  taskmodel::TMainCell *cell = editCell_;
  std::string warning;
  if (!cancel && cell) {
    // The live text comes from the editor when a reader is attached; otherwise the text last kept
    // in editText_ is stored.
    if (OnReadEditor)
      editText_ = OnReadEditor();
    taskmodel::TDataCell *data = cell->DataCell();
    data->SetInput(editText_); // a refused value raises; the edit stays open
    taskmodel::EndUndoOperation(true);
    // A value out of range is a warning, not a refusal: it is already stored and its undo
    // operation closed by now.
    if (!host_.EditState().QueryInput && !data->IsInRange())
      warning = FillPlaceholders(OutOfRangeWarningText, {data->Value(), data->RangeText()});
  } else {
    taskmodel::EndUndoOperation(false);
  }
  // The edit state is cleared before CellsValueChanged, so host code called from there no longer
  // finds an edit open.
  editing_ = false;
  editCell_ = nullptr;
  editText_.clear();
  if (!cancel && cell)
    CellsValueChanged({cell});
  Changed();
  return warning;
}

lib::TEditorKind TSheetModel::EditorKindOf(taskmodel::TMainCell &cell) {
  if (cell.IsLabel())
    return lib::ekEdit;
  taskmodel::ICodeCellTask *task = host_.CodeCellTask();
  // Without a code cell task the editor is chosen with no dictionary.
  return taskmodel::EditorKindForCell(*cell.DataCell(), task ? task->CodeDictionary() : nullptr);
}

bool TSheetModel::ShowsDropDown(taskmodel::TMainCell &cell) {
  if (cell.IsLabel() || cell.IsHeadTailCell() || !report_)
    return false;
  taskmodel::TDataCell &data = *cell.DataCell();
  return !TCheckGroup::AcceptsCell(data) &&
         taskmodel::UsesPickEditor(EditorKindOf(cell), CanEditCell(*report_, &cell), data);
}

// Hands the request over once and resets it. BeginEdit, SecondClick and ClickCheckGroup only add
// to it, so a request not collected would be mixed with the next one.
TSheetRequest TSheetModel::TakeRequest() {
  TSheetRequest request = request_;
  request_ = {};
  return request;
}

std::string TSheetModel::EditorTextOf(taskmodel::TDataCell &data) const {
  const std::string value = data.Value();
  if (data.IsDateTime) {
    // Seconds are typed as minutes.seconds.
    if (!rtl::IsFloatText(value, rtl::TFloatSyntax::Plain))
      return "NULL";
    // The value is in seconds. 150 becomes 2 + 30 / 100.0, shown as 2.30. Rounding before the
    // split keeps the second part below 60: 119.6 turns into 120 and gives 2.00, not 1.60.
    const long long seconds = std::llround(rtl::LeadingFloat(value));
    return common::FormatNumberPlain(2, static_cast<double>(seconds / 60) + (seconds % 60) / 100.0);
  }
  std::string normalised;
  // A stored number that the cell would not accept as input is offered in a form built from its
  // leading number and Dec. An empty value stays empty rather than turning into 0.
  if (data.DataType == taskmodel::dtNumeric && !value.empty() &&
      !(data.ParseInput(value, normalised) && data.IsValidValue(normalised)))
    return common::FormatNumber(data.Dec, false, rtl::LeadingFloat(value));
  return value;
}

void TSheetModel::Undo() {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  // Storing the open edit first closes its undo operation, so the undo below works on finished
  // operations and can take back that very entry.
  EndEdit(false);
  taskmodel::GetUndoFactory().Undo();
  Changed();
}

void TSheetModel::Redo() {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  EndEdit(false);
  taskmodel::GetUndoFactory().Redo();
  Changed();
}

void TSheetModel::MarkReturnedDataChanged() {
  const std::string userCell = host_.ReturnedUserCellName();
  const std::string dateCell = host_.ReturnedDateCellName();
  if (!report_ || !report_->Task || userCell.empty() || dateCell.empty())
    return;
  // When another report is open, the cells to mark are not in it, and the host makes the change in
  // the unit's record.
  if (!gbk::SameText(report_->Name, report_->Task->UnitReportName())) {
    host_.MarkReturnedDataInUnitRecord();
    return;
  }
  taskmodel::TCell *user = report_->CellByRef(userCell);
  taskmodel::TCell *date = report_->CellByRef(dateCell);
  taskmodel::TMainCell *userMain = user ? user->LinkedMaincell() : nullptr;
  taskmodel::TMainCell *dateMain = date ? date->LinkedMaincell() : nullptr;
  if (!userMain || !dateMain || userMain->IsLabel() || dateMain->IsLabel())
    return;
  // SetInput is called directly. Going through CellsValueChanged would call this method again.
  if (!userMain->DataCell()->Value().empty())
    dateMain->DataCell()->SetInput("1");
}

void TSheetModel::StoreValue(taskmodel::TMainCell &cell, const std::string &text) {
  taskmodel::TDataCell *data = cell.DataCell();
  if (!data)
    return;
  data->SetInput(text);
}

void TSheetModel::ClearCells() {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!report_)
    return;
  CheckEditable(nullptr);
  // Works on the range and not on the Selected flags, so an extended selection is cleared with
  // everything lying between its parts.
  const taskmodel::TCellRange sel = report_->Selection;
  if (!IsValidRange(sel))
    return;
  taskmodel::BeginUndoOperation(ChangeUndoName);
  std::vector<taskmodel::TMainCell *> cleared;
  for (int r = sel.Row; r < sel.Row + sel.RowSpan && r < report_->RowCount; ++r)
    for (int c = sel.Col; c < sel.Col + sel.ColSpan && c < report_->ColCount; ++c) {
      if (!report_->IsMainCellAt(r, c))
        continue;
      taskmodel::TMainCell *main = report_->CellAt(r, c)->MainCell();
      // Cells that may not be edited are passed over without a message; only a refusal of
      // CheckEditable above stops the whole clearing.
      if (!CanEditCell(*report_, main))
        continue;
      taskmodel::RecordUndoState(*main);
      StoreValue(*main, std::string());
      // The content of a document is held by the host's document object, so emptying the cell's
      // value is not enough.
      if (main->DataCell()->DataType == taskmodel::dtDocument)
        if (TDocumentCell *document = host_.DocumentOf(*main->DataCell()))
          document->Clear();
      cleared.push_back(main);
    }
  taskmodel::EndUndoOperation(true);
  // Reported once for all cleared cells, after the undo operation is closed, so the host is asked
  // to refresh once rather than for each cell.
  CellsValueChanged(cleared);
  Changed();
}

void TSheetModel::CellsValueChanged(const std::vector<taskmodel::TMainCell *> &cells) {
  if (cells.empty())
    return;
  MarkReturnedDataChanged();
  // Only the first report shown on the cells counts: posting and building
  // the tabs again serves every other one as well.
  if (taskmodel::TReport *shown = ReportShownByCells(cells))
    host_.ShowConditionInputChanged(*shown);
}

// --- Mouse ---------------------------------------------------------------------------------

taskmodel::TRect TSheetModel::DragBand() const {
  // Orders the corners so that a drag in any direction gives Left <= Right and Top <= Bottom. From
  // (80, 50) to (20, 90) the band is 20, 50, 80, 90.
  return {std::min(downLogical_.X, lastLogical_.X), std::min(downLogical_.Y, lastLogical_.Y),
          std::max(downLogical_.X, lastLogical_.X), std::max(downLogical_.Y, lastLogical_.Y)};
}

void TSheetModel::MouseDown(taskmodel::TPoint point, bool ctrl) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!report_)
    return;
  capturing_ = true;
  // Both points are kept in logical coordinates, so the start of the band stays on the same
  // content when MouseMove scrolls the view.
  downLogical_ = lastLogical_ = geometry_.ToLogical(point);
  taskmodel::THeadMainCell *head = report_->Geometry().HeadCellAtPixel(downLogical_);
  // Only a head cell that is already selected can be dragged. With Ctrl the press is left for
  // MouseUp, which toggles the flag.
  draggingHead_ = head && head->Selected && !ctrl;
}

// Returns true if the view was scrolled, not merely because the pointer moved.
bool TSheetModel::MouseMove(taskmodel::TPoint point) {
  if (!capturing_)
    return false;
  const taskmodel::TPoint extent = geometry_.ScrollExtent();
  int moved = 0;
  auto autoScroll = [&](TScrollBar bar, int step) {
    const int position = geometry_.ScrollPos(bar) + step;
    moved |= geometry_.HandleScroll(scThumbPosition, bar, std::max(0, position));
  };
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
  // Converted after the scrolling, so the end of the band matches what is now under the pointer.
  lastLogical_ = geometry_.ToLogical(point);
  Changed();
  return moved != 0;
}

void TSheetModel::SelectHeadCellsInRect(const taskmodel::TRect &band, bool ctrl) {
  // A click is a band without area; it still meets the cell under it.
  const taskmodel::TRect probe{band.Left, band.Top, band.Right + 1, band.Bottom + 1};
  std::vector<taskmodel::THeadCell *> met;
  report_->Geometry().HeadCellsInPixelRect(probe, met);
  for (int i = 0; i < report_->Labels().HeadCellCount(); ++i) {
    taskmodel::THeadCell *head = report_->Labels().HeadCellAt(i);
    taskmodel::THeadMainCell *main = head->HeadMainCell();
    const bool meets = std::find(met.begin(), met.end(), head) != met.end();
    // Ctrl toggles the cells hit and leaves the others alone; without it the cells hit become the
    // whole head selection. A hidden cell never gets the flag.
    if (meets)
      main->Selected = (ctrl ? !main->Selected : true) && main->IsVisible();
    else if (!ctrl)
      main->Selected = false;
  }
}

void TSheetModel::MoveSelectedHeadCells(int dx, int dy) {
  // Turns pixels into the report's own units. With a zoom of 2, a move of 5 pixels is 2.5 and
  // becomes 3, and -5 becomes -3, so both directions behave alike.
  const int ux =
      static_cast<int>(common::RoundHalfAwayInt(dx / static_cast<double>(report_->ZoomX)));
  const int uy =
      static_cast<int>(common::RoundHalfAwayInt(dy / static_cast<double>(report_->ZoomY)));
  for (int i = 0; i < report_->Labels().HeadCellCount(); ++i) {
    taskmodel::THeadMainCell *main = report_->Labels().HeadCellAt(i)->HeadMainCell();
    if (!main->Selected)
      continue;
    report_->Geometry().OffsetHeadCell(*main, ux, uy);
    report_->DefinitionChanged = true;
  }
}

void TSheetModel::MouseUp(taskmodel::TPoint point, bool ctrl, bool shift) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!capturing_ || !report_)
    return;
  const bool extend = ctrl || shift;
  // Remembered before anything changes current_, because it serves as the anchor of a Shift click
  // and tells a second click from a first.
  taskmodel::TMainCell *before = current_;
  capturing_ = false;
  lastLogical_ = geometry_.ToLogical(point);
  const taskmodel::TRect band = DragBand();
  // A head drag ends here and leaves the current cell, the grid selection and an open edit
  // untouched.
  if (draggingHead_) {
    draggingHead_ = false;
    MoveSelectedHeadCells(lastLogical_.X - downLogical_.X, lastLogical_.Y - downLogical_.Y);
    Changed();
    return;
  }
  SelectHeadCellsInRect(band, ctrl);
  EndEdit(false);

  // This also finds a head cell selected earlier and kept by Ctrl, in which case the grid is not
  // picked even if the click was on it.
  taskmodel::THeadMainCell *selectedHead = nullptr;
  for (int i = 0; i < report_->Labels().HeadCellCount() && !selectedHead; ++i)
    if (report_->Labels().HeadCellAt(i)->HeadMainCell()->Selected)
      selectedHead = report_->Labels().HeadCellAt(i)->HeadMainCell();
  const taskmodel::TRect grid =
      report_->Geometry().RangePixelRect({0, 0, report_->RowCount, report_->ColCount});
  // Widened by one so that a click has an area. Otherwise a click on the grid's first pixel would
  // fail the strict test in RectsMeet.
  const taskmodel::TRect probe{band.Left, band.Top, band.Right + 1, band.Bottom + 1};
  taskmodel::TCellRange range;
  // The last condition does two jobs: it tests the band and fills range, so range may be used only
  // after this block.
  if (selectedHead || !RectsMeet(probe, grid) ||
      !report_->Geometry().PixelRectToBlockRange(band, range)) {
    // No grid selection and no pick: the band missed the grid or took a
    // head cell.
    ClearSelection();
    current_ = selectedHead;
    Changed();
    return;
  }
  if (report_->Geometry().RangeNotOneCell(range)) {
    SelectRange(range, extend);
    // The first cell of a dragged range becomes current, but an extending drag keeps the current
    // cell it already has.
    if (!extend || !current_)
      current_ = report_->CoveringMainCellAt(range.Row, range.Col);
  } else {
    taskmodel::TMainCell *clicked = report_->CoveringMainCellAt(range.Row, range.Col);
    // Shift stretches the selection from the current cell to the clicked one. current_ is left
    // alone, so another Shift click stretches from the same anchor.
    if (shift && before && !before->IsHeadTailCell()) {
      const taskmodel::TCellRange joined = report_->Geometry().BlockRange(
          taskmodel::TReportGeometry::UnionRanges(before->CellRange(), range));
      for (int r = joined.Row; r < joined.Row + joined.RowSpan; ++r)
        for (int c = joined.Col; c < joined.Col + joined.ColSpan; ++c) {
          taskmodel::TMainCell *main = report_->CoveringMainCellAt(r, c);
          if (main && main->IsLabel())
            return; // a range over labels is no data range: the click does nothing
        }
      SelectRange(joined, false);
    } else {
      SelectRange(range, extend);
      // The focus is reset before ClickCheckGroup runs, which then sets it to the button that was
      // hit.
      if (current_ != clicked)
        checkFocus_ = 0;
      current_ = clicked;
      ClickCheckGroup(*clicked);
    }
    ScrollToCell(current_);
    if (current_ == before && current_ && !current_->IsLabel())
      SecondClick(*current_);
  }
  Changed();
  host_.CellsPicked(report_->Selection);
}

void TSheetModel::SecondClick(taskmodel::TMainCell &cell) {
  // A second click on the current cell opens its list from the drop-down
  // button, or puts a new document in from the document's icon.
  const taskmodel::TRect r = cell.PixelRect();
  auto inside = [&](const taskmodel::TRect &box) {
    return lastLogical_.X >= box.Left && lastLogical_.X < box.Right && lastLogical_.Y >= box.Top &&
           lastLogical_.Y < box.Bottom;
  };
  if (ShowsDropDown(cell)) {
    // Runs before the button test, so a refusal is raised even when the second click misses the
    // button.
    CheckEditable(nullptr);
    // The list is requested only if an editor really opened, since BeginEdit may return false.
    if (inside(DropDownButtonRect(cell)) && BeginEdit(&cell))
      request_.DropDown = true;
  } else if (cell.DataCell()->DataType == taskmodel::dtDocument && !host_.EditState().QueryInput) {
    CheckEditable(nullptr);
    if (inside(DocumentIconRect(r))) {
      request_.Document = &cell;
      request_.InsertDocument = true;
    }
  }
}

void TSheetModel::ClickCheckGroup(taskmodel::TMainCell &cell) {
  // A check-box cell takes clicks on its buttons directly, never an editor.
  TCheckGroup group;
  if (cell.IsLabel() || !group.BindCell(*cell.DataCell()))
    return;
  LayoutCheckGroup(group, cell);
  const taskmodel::TRect r = cell.PixelRect();
  // Button positions count from a point 3 pixels inside the cell's corner. In a cell whose left
  // edge is at 100, a click at 110 is 7 for the group. A negative result means no button was hit.
  const int button = group.ButtonAt(lastLogical_.X - r.Left - 3, lastLogical_.Y - r.Top - 3);
  if (button < 0)
    return;
  // Raises before the focus or the value changes; by then the click has already made the cell
  // current.
  CheckEditable(cell.HeadCell());
  checkFocus_ = button;
  request_.CheckClicked = true;
  group.Click(button);
}

void TSheetModel::OpenCellAt(taskmodel::TPoint point) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  EndEdit(false);
  if (!report_)
    return;
  taskmodel::TMainCell *cell =
      report_->Geometry().MainCellAtPixel(geometry_.ToLogical(point), true);
  if (!cell)
    return;
  // A linked cell is never edited by opening it, even if its report cannot be found.
  if (cell->Link && cell->Link->IsLinked()) {
    if (taskmodel::TReport *linked = cell->Link->LinkedReport())
      host_.OpenLinkedReport(*linked);
    return;
  }
  SetCurrentCell(cell);
  BeginEdit(cell);
}

void TSheetModel::FitHeadLabels() {
  if (!report_)
    return;
  report_->Labels().FitLabelWidths(TSheetTextMeasure());
  report_->DefinitionChanged = true;
  Changed();
}

void TSheetModel::DeselectHiddenHeadCells() {
  if (!report_)
    return;
  for (int i = 0; i < report_->Labels().HeadCellCount(); ++i) {
    taskmodel::THeadMainCell *head = report_->Labels().HeadCellAt(i)->HeadMainCell();
    // MoveSelectedHeadCells looks only at the flag, so a hidden cell that kept it would be moved
    // along unseen.
    if (head->Selected && !head->IsVisible())
      head->Selected = false;
  }
  Changed();
}

taskmodel::TMainCell *TSheetModel::CellAt(taskmodel::TPoint point) const {
  return report_ ? report_->Geometry().MainCellAtPixel(geometry_.ToLogical(point), true) : nullptr;
}

void TSheetModel::ContextMenuAt(taskmodel::TPoint point) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (capturing_ || !report_)
    return;
  taskmodel::TMainCell *cell =
      report_->Geometry().MainCellAtPixel(geometry_.ToLogical(point), true);
  if (!cell)
    return;
  if (report_->IsPlanar() && !cell->IsLabel()) {
    // The row grid under the cell takes the click.
    ClearSelection();
    Changed();
    return;
  }
  // A click inside the selection keeps it, so the menu can act on all of it; a click elsewhere
  // selects that cell alone.
  if (!cell->Selected)
    SetCurrentCell(cell);
}

// --- Audit mark, notes, linked reports ----------------------------------------------------

TAuditMarkState TSheetModel::AuditMark() const {
  TAuditMarkState mark;
  // The mark belongs to the unit report alone, so others get the default state.
  if (!report_ || !report_->Task || !gbk::SameText(report_->Name, report_->Task->UnitReportName()))
    return mark;
  const TSheetEditState state = host_.EditState();
  const bool away = state.QueryInput || state.SelectiveTotalsView || state.RoundingBalance;
  mark.Shown = !away;
  // Enabled implies Shown. A protected or same-unit data set still shows the mark but does not let
  // it be changed.
  mark.Enabled = !away && !state.SameUnitDataSet && !state.Protected;
  mark.On = host_.UnitAuditMark();
  return mark;
}

void TSheetModel::ToggleAuditMark() {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!AuditMark().Enabled)
    return;
  host_.SetUnitAuditMark(!host_.UnitAuditMark());
  Changed();
}

std::string TSheetModel::NoteHintText(taskmodel::TMainCell **cell) const {
  // Cleared first, so every early return leaves the caller with null.
  if (cell)
    *cell = nullptr;
  const TSheetEditState state = host_.EditState();
  if (!report_ || !state.CellNotes || lastSelectExtended_)
    return {};
  const taskmodel::TCellRange sel = report_->Selection;
  if (!IsValidRange(sel))
    return {};
  taskmodel::TMainCell *only = nullptr;
  for (int r = sel.Row; r < sel.Row + sel.RowSpan && r < report_->RowCount; ++r)
    for (int c = sel.Col; c < sel.Col + sel.ColSpan && c < report_->ColCount; ++c)
      if (report_->IsMainCellAt(r, c) && report_->CellAt(r, c)->MainCell()->Selected) {
        // A note is shown for exactly one selected cell, so a second one ends the search.
        if (only)
          return {};
        only = report_->CellAt(r, c)->MainCell();
      }
  if (!only || only->IsLabel() || only->DataCell()->Extras().Note.Count() == 0)
    return {};
  if (cell)
    *cell = only;
  const std::string note = only->DataCell()->Extras().Note.Text();
  if (state.NoteLinefeedNum <= 0)
    return note;
  return NoteBalloonText(note, state.NoteLinefeedNum, true);
}

bool TSheetModel::ScrollLinkedCell(taskmodel::TMainCell &cell, taskmodel::TLinkStep step) {
  taskmodel::ILinkWorkbook *links = host_.LinkWorkbook();
  return links && taskmodel::StepLinkCell(cell, step, *links);
}

// --- Clipboard text --------------------------------------------------------------------------

std::string ClipboardField(const std::string &text) {
  // An empty cell is written as a pair of quotes, which PastedField reads back as empty text.
  if (text.empty())
    return "\"\"";
  // PasteText ends a row at "\r\n", so a line break inside a cell is written as a bare "\n" within
  // quotes. PastedField turns it back.
  if (text.find("\r\n") != std::string::npos)
    return "\"" + ReplaceAll(text, "\r\n", "\n") + "\"";
  // Text that already has quotes around it gets a second pair, because PastedField strips one.
  if (text.size() > 1 && text.front() == '"' && text.back() == '"')
    return "\"" + text + "\"";
  return text;
}

std::string PastedField(std::string_view field) {
  // The size test keeps a lone quote from being taken for both the opening and the closing one.
  if (field.size() > 1 && field.front() == '"' && field.back() == '"')
    return ReplaceAll(std::string(field.substr(1, field.size() - 2)), "\n", "\r\n");
  return std::string(field);
}

std::string CellClipboardText(taskmodel::TMainCell &cell) {
  // Raising here ends the whole copy, so a selection with a document cell in it yields no text.
  if (!cell.IsLabel() && cell.DataCell()->DataType == taskmodel::dtDocument)
    throw rtl::Exception(OleCopyRefusedText);
  return ClipboardField(CellDisplayText(cell));
}

std::string TSheetModel::CopyText() const {
  if (!report_)
    return {};
  if (current_ && current_->IsHeadTailCell())
    return CellClipboardText(*current_);
  const taskmodel::TCellRange sel = report_->Selection;
  if (!IsValidRange(sel)) {
    IPlanarGrid *grid = report_->IsPlanar() ? host_.PlanarGridOf(*report_) : nullptr;
    return grid ? grid->CopyRowsText() : std::string();
  }
  // A single cell is copied without a closing line break, unlike the rows below.
  if (!report_->Geometry().RangeNotOneCell(sel))
    return CellClipboardText(*report_->CoveringMainCellAt(sel.Row, sel.Col));
  std::string text;
  for (int r = sel.Row; r < sel.Row + sel.RowSpan; ++r) {
    for (int c = sel.Col; c < sel.Col + sel.ColSpan; ++c) {
      // The tab is written even for a position covered by a merged cell. It leaves an empty field
      // there, so later columns stay in line.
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
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!report_ || host_.OriginOf(*report_).PivotReport)
    return;
  taskmodel::TCellRange sel = report_->Selection;
  if (IPlanarGrid *grid =
          report_->IsPlanar() && !IsValidRange(sel) ? host_.PlanarGridOf(*report_) : nullptr) {
    grid->PasteRows(text);
    return;
  }
  // Pasting writes values as typing does, so the same refusals hold.
  CheckEditable(nullptr);
  // Only the top left corner of the range is used below. The text decides how far the paste
  // reaches, up to the edge of the report.
  if (!IsValidRange(sel)) {
    if (!current_ || current_->IsHeadTailCell())
      return;
    sel = current_->CellRange();
  }
  taskmodel::BeginUndoOperation(PasteUndoName);
  // A refused cell ends the paste; what was pasted before it stays undoable.
  struct CommitPaste {
    ~CommitPaste() { taskmodel::EndUndoOperation(true); }
  } commitPaste;
  std::size_t pos = 0;
  for (int row = sel.Row; pos < text.size() && row < report_->RowCount; ++row) {
    std::string line;
    // For a low row pos stays put, so the next taller row takes the waiting line.
    if (report_->Geometry().RowHeightPixels(row) > kPasteMinRowHeight) {
      const std::size_t end = text.find("\r\n", pos);
      line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      // Text after the last "\r\n" still counts as a line, but a closing "\r\n" puts pos at the
      // end and adds no further row.
      pos = end == std::string::npos ? text.size() : end + 2;
    }
    std::size_t at = 0;
    // The first column is visited even for an empty line, which is one empty field. After that the
    // end of the line stops the loop, so "5" followed by a tab fills one column, not two.
    for (int col = sel.Col; (col == sel.Col || at < line.size()) && col < report_->ColCount;
         ++col) {
      const std::size_t tab = line.find('\t', at);
      std::string field = PastedField(
          std::string_view(line).substr(at, tab == std::string::npos ? line.npos : tab - at));
      // Moved on before the checks below, so a covered or locked position uses up its field. This
      // matches the empty fields CopyText writes for covered positions.
      at = tab == std::string::npos ? line.size() : tab + 1;
      if (!report_->IsMainCellAt(row, col))
        continue;
      taskmodel::TMainCell *main = report_->CellAt(row, col)->MainCell();
      if (!CanEditCell(*report_, main))
        continue;
      taskmodel::TDataCell *data = main->DataCell();
      if (data->IsNumeric())
        field = rtl::Trim(field);
      if (data->IsCodeCell())
        field = field.substr(0, gbk::Find(field, '('));
      std::string normalised;
      // A value the cell does not take empties it instead of stopping the paste.
      const bool accepted = data->ParseInput(field, normalised) && data->IsValidValue(normalised);
      taskmodel::RecordUndoState(*main);
      StoreValue(*main, accepted ? normalised : std::string());
    }
  }
  Changed();
}

} // namespace sheet::model
