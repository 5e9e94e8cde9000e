// The row grid: an editable grid of one table's records, shown a
// window-full at a time through the row buffer (TRpDataview). One cell is
// edited at a time; a row is written back when the user leaves it (up,
// down, page keys, a click on another row, the post message), and a row
// left empty is dropped instead. Rows are inserted, appended, deleted and
// selected (by record number, so a selection survives scrolling).
//
// This is the headless model; the Qt view (grid_row_view.h) only paints
// it and forwards keys and clicks. Subclasses (the variable-length table
// grid) supply columns, texts, validation and what saving and deleting
// also do, through the virtual operations below.
//
// States. Not editing / editing: BeginEditCell opens the edit, EndEdit
// stores or drops it; every move of the current cell ends it first. Row
// clean / modified: SetCellText marks the row, leaving it writes or drops
// it. A failed write shows its message and raises an exception with an
// empty message (the calling command stops silently); the row stays
// modified and current, so nothing typed is lost.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sheet/model/grids/rp_dataview.h"

namespace sheet::model {

class TCheckGroup;

inline constexpr const char *InvalidCellValueText =
    "无效的表元值!可能填写的代码不存在代码组中，请核实后重新填写!";
inline constexpr const char *ConfirmDeleteText = "确实要删除吗?";
inline constexpr const char *GridMessageCaption = "提示";
inline constexpr const char *GridConfirmCaption = "确认";

enum class TGridKey {
  Tab,
  Enter,
  Right,
  Left,
  Up,
  Down,
  Escape,
  PageUp,
  PageDown,
  Home,
  End,
  Insert,
  Delete,
  F2,
  Other
};

// What the grid asks of the person in front of it; the view shows boxes,
// tests answer from a script.
class IGridPrompts {
public:
  virtual ~IGridPrompts() = default;
  // A box with the caption and OK (a plain box without caption).
  virtual void ShowMessage(const std::string &text, const std::string &caption) = 0;
  // Yes (true) or No.
  virtual bool AskYesNo(const std::string &text, const std::string &caption) = 0;
};

class TMyDBGrid {
public:
  TMyDBGrid();
  virtual ~TMyDBGrid();
  TMyDBGrid(const TMyDBGrid &) = delete;
  TMyDBGrid &operator=(const TMyDBGrid &) = delete;

  void SetDataset(taskmodel::TRpDataset *table);
  taskmodel::TRpDataset *GetDataset() const { return dataview_.Dataset(); }
  TRpDataview &Dataview() { return dataview_; }
  void SetPrompts(IGridPrompts *prompts) { prompts_ = prompts; }
  // Called after every change that needs repainting.
  std::function<void()> OnChanged;
  // The text in the view's open editor, read when an edit ends (a view
  // whose editor does not report every change sets it).
  std::function<std::string()> OnReadEditor;

  // --- Rows and cells ----------------------------------------------------------------
  // Loaded rows, at least 1: an empty table still shows one empty row.
  int RowCount() const { return std::max(1, dataview_.Count()); }
  // The window holds this many whole rows (at least 1).
  void SetVisibleRows(int rows);
  int CurrentRow() const { return row_; }
  int CurrentColumn() const { return column_; }
  bool HasCurrentCell() const { return IsValidCell(row_, column_); }
  bool IsValidCell(int row, int column) const;
  long RecordNoOfRow(int row);
  void SetCurrentCell(int row, int column);
  // Ends the edit, then makes the cell current.
  void MoveTo(int row, int column);
  // Sets the text as typed: validated, normalised, stored in the buffer;
  // an empty grid gets a new row first. Raises InvalidCellValueText.
  void SetCellText(int row, int column, const std::string &text);
  bool RowModified() const { return rowModified_; }

  // --- Editing -----------------------------------------------------------------------
  virtual bool BeginEditCell(int row, int column);
  // Stores the editor's text unless cancelled. A refused text shows its
  // message, keeps the edit open and raises an empty-message exception.
  virtual bool EndEdit(bool cancel);
  bool Editing() const { return editing_; }
  const std::string &EditText() const { return editText_; }
  void SetEditText(const std::string &text) { editText_ = text; }

  // --- Commands ----------------------------------------------------------------------
  // Writes the current row when modified (or drops it when empty).
  void PostRow();
  bool InsertRow(bool before);
  bool AppendAtEnd();
  // Clears the selection and loads the rows again from the first record.
  virtual void Refresh();
  // True when the key was handled (Escape outside an edit may go on to the
  // main window).
  virtual bool KeyDown(TGridKey key, bool ctrl);
  // Typed characters (queued type-ahead as one text) open an edit.
  void TypeText(const std::string &text);
  // Mouse button released over a cell (row and column of the point).
  virtual void ClickCell(int row, int column, bool ctrl);
  void DoubleClickCell(int row, int column);
  // A right click over a cell: the row left is written, the cell becomes
  // current and the selection stays only when it holds that row, so that
  // the commands of the menu that follows work on it.
  void SelectAt(int row, int column);
  // A click on a button of a cell's check-box group: the row left is
  // written, the cell becomes current, the group's new value is set and
  // the row is written at once. Nothing where the cell may not be edited.
  void ClickCheckButton(int row, int column, int button);

  // --- Selection (record numbers) -------------------------------------------------------
  bool IsRowSelected(int row);
  void ClearSelection();
  void SelectCurrentRow();
  const std::vector<long> &SelectedRecords() const { return selected_; }
  // The records become the selection, in their order.
  void SetSelectedRecords(std::vector<long> records);

  // --- Operations subclasses change -----------------------------------------------------
  virtual bool IsReadOnly() { return false; }
  virtual void CancelRowChanges(int row);
  virtual std::string GetDisplayText(int row, int column);
  virtual std::string GetCellText(int row, int column);
  virtual void SetCellValue(int row, int column, const std::string &text);
  virtual int ColumnCount();
  virtual bool CanEdit(int row, int column);
  virtual std::string NormalizeText(int row, int column, const std::string &text);
  virtual bool ValidateText(int row, int column, const std::string &text);
  virtual void CellTextChanged(int row, int column);
  virtual void RowInserted(int row);
  virtual bool IsRowEmpty(int row);
  virtual bool SetRowSelected(int row, bool selected);
  virtual int DeleteRow(int row);
  virtual int SaveRow(int row);
  virtual bool ConfirmDeleteCurrentRow();
  virtual bool CanInsert() { return !IsReadOnly(); }
  // Binds the column's check-box group (a column whose cells are edited as
  // buttons, never with the editor); false for other columns.
  virtual bool BindCheckGroup(int column, TCheckGroup &group) {
    (void)column;
    (void)group;
    return false;
  }
  // The cell shows a drop-down button while it is current: its editor
  // picks from a list, a tree or a calendar.
  virtual bool ShowsDropDown(int row, int column) {
    (void)row;
    (void)column;
    return false;
  }
  // After an edit started from the mouse.
  virtual void EditorShown() {}
  // The note balloon of a cell after a click, cut into its lines; empty
  // when the cell shows none.
  virtual std::string NoteHintText(int row, int column) {
    (void)row;
    (void)column;
    return {};
  }

protected:
  void Changed();
  void ShowMessage(const std::string &text);
  bool AskYesNo(const std::string &text, const std::string &caption);
  void MoveDown();
  void MoveUp();
  // Runs a row command; a failure is shown and ends it silently.
  void Guarded(const std::function<void()> &command);
  void SetRowModified(bool modified) { rowModified_ = modified; }
  void SetCurrentRowIndex(int row) { row_ = row; }
  // The stored record read back into the row; false when it is gone.
  bool ReloadRowRecord(int row);
  // The current row inside the loaded rows (after rows went).
  void ClampCurrentRow();
  // The row left is written (when another), then the cell becomes current.
  void GoToCell(int row, int column);

private:
  TRpDataview dataview_;
  IGridPrompts *prompts_ = nullptr;
  int visibleRows_ = 1;
  std::vector<long> selected_;
  int row_ = 0;
  int column_ = 0;
  bool editing_ = false;
  std::string editText_;
  bool rowModified_ = false;
};

} // namespace sheet::model
