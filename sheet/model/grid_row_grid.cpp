/*
 * Keeps the current cell, the open edit and the modified flag of one row in step with a window of
 * buffered records. Keys and clicks run as guarded commands: they first end the edit, which stores
 * its text in the buffer, and then write or drop the row when it is left. The current row is an
 * index into the loaded window, so saving, deleting and scrolling can shift it and it is clamped
 * afterwards. The selection holds record numbers instead and does not depend on the window.
 */
#include "sheet/model/grids/my_db_grid.h"

#include <utility>

#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "sheet/model/sheet/check_group.h"

namespace sheet::model {

TMyDBGrid::TMyDBGrid() = default;
TMyDBGrid::~TMyDBGrid() = default;

// An open edit and unsaved row changes are discarded without a write; call PostRow first to keep
// them.
void TMyDBGrid::SetDataset(taskmodel::TRpDataset *table) {
  dataview_.SetDataset(table);
  dataview_.SetCapacity(visibleRows_);
  editing_ = false;
  rowModified_ = false;
  selected_.clear();
  row_ = 0;
  column_ = 0;
  dataview_.First();
  Changed();
}

void TMyDBGrid::SetVisibleRows(int rows) {
  visibleRows_ = std::max(1, rows);
  dataview_.SetCapacity(visibleRows_);
  ClampCurrentRow();
  Changed();
}

bool TMyDBGrid::IsValidCell(int row, int column) const {
  return row >= 0 && row < RowCount() && column >= 0 &&
         column < const_cast<TMyDBGrid *>(this)->ColumnCount();
}

long TMyDBGrid::RecordNoOfRow(int row) {
  // The placeholder row of an empty table has no buffer record and gives -1, which the selection
  // methods refuse.
  return row >= 0 && row < dataview_.Count() ? dataview_.Record(row).RecNo : -1;
}

void TMyDBGrid::Changed() {
  if (OnChanged)
    OnChanged();
}

void TMyDBGrid::ShowMessage(const std::string &text) {
  // A vanished record is reported in a plain box, without caption.
  if (prompts_)
    prompts_->ShowMessage(text, text == RecordVanishedText ? "" : GridMessageCaption);
}

bool TMyDBGrid::AskYesNo(const std::string &text, const std::string &caption) {
  // Without prompts the answer is No, so nothing is deleted unconfirmed.
  return prompts_ && prompts_->AskYesNo(text, caption);
}

void TMyDBGrid::ClampCurrentRow() {
  // RowCount is at least 1, which keeps the upper bound at 0 or above, as std::clamp requires.
  row_ = std::clamp(row_, 0, RowCount() - 1);
}

void TMyDBGrid::SetCurrentCell(int row, int column) {
  if (row == row_ && column == column_)
    return;
  row_ = row;
  column_ = column;
  Changed();
}

void TMyDBGrid::MoveTo(int row, int column) {
  // Raises when the edited text is refused; the current cell then does not move.
  EndEdit(false);
  SetCurrentCell(row, column);
}

// --- Cell texts -----------------------------------------------------------------------

std::string TMyDBGrid::GetCellText(int row, int column) {
  if (row < 0 || row >= dataview_.Count())
    return std::string();
  const std::vector<std::string> &texts = dataview_.Record(row).Texts;
  return column >= 0 && column < static_cast<int>(texts.size())
             ? texts[static_cast<std::size_t>(column)]
             : std::string();
}

std::string TMyDBGrid::GetDisplayText(int row, int column) {
  return row < dataview_.Count() ? GetCellText(row, column) : std::string();
}

void TMyDBGrid::SetCellValue(int row, int column, const std::string &text) {
  if (row < 0 || row >= dataview_.Count())
    return;
  std::vector<std::string> &texts = dataview_.Record(row).Texts;
  if (column >= 0 && column < static_cast<int>(texts.size()))
    texts[static_cast<std::size_t>(column)] = text;
}

int TMyDBGrid::ColumnCount() {
  taskmodel::TRpDataset *table = GetDataset();
  // With no columns no cell is valid, so keys and clicks do nothing while the table is closed.
  return table && table->Active() ? table->FieldCount() : 0;
}

bool TMyDBGrid::CanEdit(int row, int column) {
  (void)row;
  (void)column;
  return true;
}

std::string TMyDBGrid::NormalizeText(int row, int column, const std::string &text) {
  (void)row;
  (void)column;
  return text;
}

bool TMyDBGrid::ValidateText(int row, int column, const std::string &text) {
  (void)row;
  (void)column;
  (void)text;
  return true;
}

void TMyDBGrid::CellTextChanged(int row, int column) {
  (void)row;
  (void)column;
}

void TMyDBGrid::RowInserted(int row) {
  (void)row;
}

bool TMyDBGrid::IsRowEmpty(int row) {
  return row < 0 || row >= dataview_.Count() || dataview_.Record(row).IsEmpty();
}

void TMyDBGrid::SetCellText(int row, int column, const std::string &text) {
  // Validation sees the text as typed; normalising comes after it.
  if (!ValidateText(row, column, text))
    throw rtl::Exception(InvalidCellValueText);
  const std::string normal = NormalizeText(row, column, text);
  // Retyping the same value leaves the row clean. This test also comes before the append below, so
  // empty text in an empty grid adds no row.
  if (normal == GetCellText(row, column))
    return;
  if (dataview_.Count() == 0) {
    dataview_.AppendBlank();
    // Runs before the typed text is stored, so values an override fills in do not overwrite it.
    RowInserted(row);
  }
  SetCellValue(row, column, normal);
  rowModified_ = true;
  CellTextChanged(row, column);
}

// --- Editing -------------------------------------------------------------------------------

bool TMyDBGrid::BeginEditCell(int row, int column) {
  // The cell becomes current even when it then turns out not to be editable.
  MoveTo(row, column);
  if (!CanEdit(row, column))
    return false;
  editText_ = GetCellText(row, column);
  editing_ = true;
  Changed();
  return true;
}

bool TMyDBGrid::EndEdit(bool cancel) {
  // Having no edit open counts as success, so commands can call this unconditionally.
  if (!editing_)
    return true;
  if (!cancel) {
    if (OnReadEditor)
      editText_ = OnReadEditor();
    try {
      SetCellText(row_, column_, editText_);
    } catch (const rtl::Exception &e) {
      // The edit stays open on the refused text; the command that wanted
      // to end it stops without a second message.
      if (!e.Message.empty())
        ShowMessage(e.Message);
      throw rtl::Exception(std::string());
    }
  }
  editing_ = false;
  Changed();
  return true;
}

// --- Rows ----------------------------------------------------------------------------------

bool TMyDBGrid::ReloadRowRecord(int row) {
  taskmodel::TRpDataset *table = GetDataset();
  if (!table || row < 0 || row >= dataview_.Count())
    return false;
  TRecord &record = dataview_.Record(row);
  // A new row has no stored record to read back.
  if (record.IsNew() || !table->GotoRecNo(record.RecNo) || !table->IsValidRecord())
    return false;
  record.Texts.clear();
  // Table fields count from 1 and the buffer from 0: field 1 lands in Texts[0].
  for (int i = 1; i <= table->FieldCount(); ++i)
    record.Texts.push_back(table->GetFieldTextAt(i));
  return true;
}

void TMyDBGrid::CancelRowChanges(int row) {
  if (row < 0 || row >= dataview_.Count())
    return;
  // A row that was never stored has nothing to return to, so cancelling removes it.
  if (dataview_.Record(row).IsNew())
    DeleteRow(row);
  else
    ReloadRowRecord(row);
  rowModified_ = false;
  Changed();
}

int TMyDBGrid::DeleteRow(int row) {
  dataview_.DeleteRow(row);
  if (taskmodel::TRpDataset *table = GetDataset(); table && table->Active())
    table->Flush();
  // Deleting the last of five rows leaves four, so index 4 becomes 3.
  ClampCurrentRow();
  return row_;
}

// Returns the row's index after the write, or a negative value, on which the callers keep their
// current row.
int TMyDBGrid::SaveRow(int row) {
  return dataview_.PostRow(row);
}

void TMyDBGrid::PostRow() {
  // Must come before the flag is tested: storing the editor's text is what may mark the row
  // modified.
  EndEdit(false);
  if (!rowModified_ || !HasCurrentCell())
    return;
  try {
    if (IsRowEmpty(row_)) {
      DeleteRow(row_);
    } else {
      const int row = SaveRow(row_);
      if (row >= 0)
        row_ = row;
    }
  } catch (const rtl::Exception &e) {
    // The row stays modified and current: nothing typed is lost.
    if (!e.Message.empty())
      ShowMessage(e.Message);
    throw rtl::Exception(std::string());
  }
  // Reached only when the write or the drop succeeded.
  rowModified_ = false;
  ClampCurrentRow();
  Changed();
}

bool TMyDBGrid::InsertRow(bool before) {
  // An empty current row refuses the insert, so blank rows do not pile up.
  if (!CanInsert() || IsReadOnly() || IsRowEmpty(row_))
    return false;
  EndEdit(false);
  if (rowModified_) {
    const int row = SaveRow(row_);
    if (row >= 0)
      row_ = row;
    rowModified_ = false;
  }
  // From row 3 the new row is 3 (before) or 4 (after). If 4 lies past the loaded rows, the blank
  // is appended and its real index taken.
  int row = before ? row_ : row_ + 1;
  if (row < dataview_.Count()) {
    dataview_.InsertBlank(row);
  } else {
    dataview_.AppendBlank();
    row = dataview_.Count() - 1;
  }
  MoveTo(row, 0);
  RowInserted(row);
  // Marks the blank row so that leaving it unfilled runs the empty-row check and drops it again.
  rowModified_ = true;
  Changed();
  return true;
}

bool TMyDBGrid::AppendAtEnd() {
  if (!CanInsert())
    return false;
  PostRow();
  dataview_.Last();
  // From the last record MoveDown finds nothing further to scroll to and appends the blank row. An
  // empty table already shows its placeholder row, so that one is used.
  row_ = RowCount() - 1;
  if (dataview_.Count() > 0)
    MoveDown();
  Changed();
  return true;
}

void TMyDBGrid::Refresh() {
  selected_.clear();
  dataview_.First();
  ClampCurrentRow();
  Changed();
}

void TMyDBGrid::MoveDown() {
  EndEdit(false);
  // Remembered now because the delete below puts another row, or none, at this index.
  const bool wasEmpty = IsRowEmpty(row_);
  if (wasEmpty && rowModified_) {
    DeleteRow(row_);
  } else if (rowModified_) {
    const int row = SaveRow(row_);
    if (row >= 0)
      row_ = row;
  }
  rowModified_ = false;
  ClampCurrentRow();
  if (row_ < dataview_.Count() - 1) {
    // Three cases follow: a loaded row below is simply entered; otherwise the window scrolls by
    // one and its bottom row becomes current; at the end of the table a blank row is added.
    MoveTo(row_ + 1, column_);
  } else if (dataview_.Scroll(1) > 0) {
    row_ = dataview_.Count() - 1;
  } else if (!wasEmpty && CanInsert()) {
    // Below the last record a new row is added, unless the row left was
    // empty (it would only be dropped again).
    dataview_.AppendBlank();
    rowModified_ = true;
    row_ = dataview_.Count() - 1;
    column_ = 0;
    RowInserted(row_);
  }
  Changed();
}

void TMyDBGrid::MoveUp() {
  EndEdit(false);
  if (rowModified_ && IsRowEmpty(row_)) {
    // No further move follows: when the dropped row was the last one, clamping has already put the
    // current row on the one above.
    DeleteRow(row_);
    rowModified_ = false;
    Changed();
    return;
  }
  if (rowModified_) {
    const int row = SaveRow(row_);
    if (row >= 0)
      row_ = row;
  }
  rowModified_ = false;
  ClampCurrentRow();
  // At the top of the window the index stays 0 and the records scroll beneath it instead.
  if (row_ > 0)
    MoveTo(row_ - 1, column_);
  else
    dataview_.Scroll(-1);
  Changed();
}

bool TMyDBGrid::ConfirmDeleteCurrentRow() {
  if (!HasCurrentCell() || !AskYesNo(ConfirmDeleteText, GridConfirmCaption))
    return false;
  // The edit is dropped, not ended through EndEdit, because its text belongs to the row being
  // deleted.
  editing_ = false;
  DeleteRow(row_);
  rowModified_ = false;
  Changed();
  return true;
}

// --- Input ---------------------------------------------------------------------------------

void TMyDBGrid::Guarded(const std::function<void()> &command) {
  // An exception abandons the rest of the command, so steps placed after a write run only if it
  // succeeded. Other exception types pass through.
  try {
    command();
  } catch (const rtl::Exception &e) {
    if (!lib::IsCancelException(e))
      ShowMessage(e.Message);
  }
}

bool TMyDBGrid::KeyDown(TGridKey key, bool ctrl) {
  if (!HasCurrentCell())
    return false;
  bool handled = true;
  Guarded([&] {
    const int lastColumn = ColumnCount() - 1;
    switch (key) {
    case TGridKey::Tab:
    case TGridKey::Enter:
    case TGridKey::Right:
      // Tab and Right stop at the last column. Enter goes on to a new line only from the last
      // loaded row, and only when that row is not empty.
      if (column_ < lastColumn)
        MoveTo(row_, column_ + 1);
      else if (key == TGridKey::Enter && row_ == RowCount() - 1 && !IsRowEmpty(row_))
        MoveDown();
      break;
    case TGridKey::Left:
      if (column_ > 0)
        MoveTo(row_, column_ - 1);
      break;
    case TGridKey::Escape:
      // The first Escape drops the edit, the next one the row's unsaved changes.
      if (editing_)
        EndEdit(true);
      else
        CancelRowChanges(row_);
      break;
    case TGridKey::PageUp:
      // Written before paging, since paging replaces the loaded rows; a failed write raises here
      // and the page stays.
      PostRow();
      row_ = 0;
      dataview_.PageUp();
      break;
    case TGridKey::PageDown:
      PostRow();
      dataview_.PageDown();
      // Set after paging, because the new window may hold a different number of rows.
      row_ = RowCount() - 1;
      break;
    case TGridKey::End:
      if (ctrl) {
        PostRow();
        dataview_.Last();
        row_ = RowCount() - 1;
      } else {
        MoveTo(row_, lastColumn);
      }
      break;
    case TGridKey::Home:
      if (ctrl) {
        PostRow();
        dataview_.First();
        row_ = 0;
      } else {
        MoveTo(row_, 0);
      }
      break;
    case TGridKey::Up:
      // The placeholder row of an empty table has no neighbour to move to.
      if (dataview_.Count() > 0)
        MoveUp();
      break;
    case TGridKey::Down:
      if (dataview_.Count() > 0)
        MoveDown();
      break;
    case TGridKey::Insert:
      InsertRow(true);
      break;
    case TGridKey::Delete:
      // Plain Delete empties the cell through SetCellText, so validation applies and the row is
      // only marked, not written. With Ctrl the whole row goes, after a question.
      if (ctrl)
        ConfirmDeleteCurrentRow();
      else if (CanEdit(row_, column_))
        SetCellText(row_, column_, std::string());
      break;
    case TGridKey::F2:
      BeginEditCell(row_, column_);
      break;
    case TGridKey::Other:
      handled = false;
      break;
    }
  });
  // Repaints even when the command failed; the key still counts as handled then, because Guarded
  // has already dealt with the exception.
  Changed();
  return handled;
}

void TMyDBGrid::TypeText(const std::string &text) {
  if (text.empty() || !HasCurrentCell())
    return;
  Guarded([&] {
    if (!CanEdit(row_, column_) || !BeginEditCell(row_, column_))
      return;
    // Set after BeginEditCell, which loads the old text: typing 5 over 12 gives 5, not 125.
    editText_ = text;
    Changed();
  });
}

void TMyDBGrid::GoToCell(int row, int column) {
  // Moving within the row only ends the edit; the row stays modified and unwritten.
  if (row != row_)
    PostRow();
  MoveTo(row, column);
}

void TMyDBGrid::ClickCell(int row, int column, bool ctrl) {
  if (!IsValidCell(row, column))
    return;
  Guarded([&] {
    GoToCell(row, column);
    // Ctrl toggles the clicked row in the selection; a plain click clears the selection.
    if (ctrl)
      SetRowSelected(row_, !IsRowSelected(row_));
    else
      ClearSelection();
  });
  Changed();
}

void TMyDBGrid::SelectAt(int row, int column) {
  if (!IsValidCell(row, column))
    return;
  Guarded([&] {
    GoToCell(row, column);
    if (!IsRowSelected(row_))
      ClearSelection();
  });
  Changed();
}

void TMyDBGrid::ClickCheckButton(int row, int column, int button) {
  TCheckGroup group;
  // Columns without a button group are left alone before anything is written or moved.
  if (!IsValidCell(row, column) || !BindCheckGroup(column, group))
    return;
  Guarded([&] {
    GoToCell(row, column);
    if (!CanEdit(row, column))
      return;
    // The group starts from the cell's present text, so the click flips one button and keeps the
    // other ticks.
    group.SetText(GetCellText(row, column));
    // A tick the group refuses raises before the row takes anything.
    group.Click(button);
    SetCellText(row, column, group.Value());
    // SetCellText does not mark the row when the value is unchanged; setting the flag here makes
    // PostRow process the row in either case.
    rowModified_ = true;
    PostRow();
  });
  Changed();
}

void TMyDBGrid::DoubleClickCell(int row, int column) {
  if (!IsValidCell(row, column))
    return;
  Guarded([&] {
    if (row != row_)
      PostRow();
    // The hook runs only when the edit really opened, not for a cell that refuses editing.
    if (BeginEditCell(row, column))
      EditorShown();
  });
}

// --- Selection -----------------------------------------------------------------------------

bool TMyDBGrid::IsRowSelected(int row) {
  const long recNo = RecordNoOfRow(row);
  return recNo > 0 && std::find(selected_.begin(), selected_.end(), recNo) != selected_.end();
}

bool TMyDBGrid::SetRowSelected(int row, bool selected) {
  const long recNo = RecordNoOfRow(row);
  if (recNo <= 0)
    return false;
  auto it = std::find(selected_.begin(), selected_.end(), recNo);
  // A record is added only once. The result is true even if the row already had the wanted state,
  // and false only for a row without a positive record number.
  if (selected && it == selected_.end())
    selected_.push_back(recNo);
  else if (!selected && it != selected_.end())
    selected_.erase(it);
  Changed();
  return true;
}

void TMyDBGrid::ClearSelection() {
  if (selected_.empty())
    return;
  selected_.clear();
  Changed();
}

void TMyDBGrid::SetSelectedRecords(std::vector<long> records) {
  // Taken as given: the numbers are not checked against the table or for duplicates.
  selected_ = std::move(records);
  Changed();
}

void TMyDBGrid::SelectCurrentRow() {
  SetRowSelected(row_, true);
}

} // namespace sheet::model
