// The headless sheet: one report shown for the task's current unit, with
// its geometry, the current cell and selection, what keys and the mouse do,
// the in-place edit (begin, store, cancel), clearing, and copy and paste of
// cell blocks as text. The Qt view only shows it and forwards input.
//
// State. The report keeps the selection (its range and the main cells'
// Selected flags); the model keeps the current cell, the drag in progress
// and the open edit. While an edit is open its text lives here (or in the
// view's editor, read back through OnReadEditor); ending it stores the
// text through the data cell's checked input, which raises and leaves the
// edit open when the value is refused. Recalculation follows from the data
// cell's own change notice to its report (the calculating report
// recomputes what depends on the cell), so the sheet never runs it a
// second time.
//
// Undo. An edit is one operation of the program's undo stacks, opened when
// the edit begins and committed when its value is stored (dropped when it
// is cancelled); clearing and pasting a block are one operation each.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "lib/class/editor_kinds.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_link_steps.h"
#include "sheet/model/sheet/sheet_edit_state.h"
#include "sheet/model/sheet/sheet_geometry.h"

namespace taskmodel {
class ICodeCellTask;
}

namespace sheet::model {

class TDocumentCell;
class IPlanarGrid;

inline constexpr const char *OleCopyRefusedText = "OLE表元不支持复制、粘贴、剪切!";

// What the sheet asks of the workbook and the task behind it.
class ISheetHost {
public:
  virtual ~ISheetHost() = default;
  virtual TSheetEditState EditState() const = 0;
  virtual TReportOrigin OriginOf(const taskmodel::TReport &report) const {
    (void)report;
    return {};
  }
  // The task's edit or display condition locks the cell.
  virtual bool IsLockedByCondition(taskmodel::TReport &report, taskmodel::TMainCell &cell) {
    (void)report;
    (void)cell;
    return false;
  }
  // Query input ended on the sheet (Enter finishes it, Esc drops it).
  virtual void QueryInputFinished(bool cleared) { (void)cleared; }
  // Tools that wait for a pick learn the marked range.
  virtual void CellsPicked(const taskmodel::TCellRange &range) { (void)range; }
  // The workbook finds or makes the linked report's sheet and shows it.
  virtual void OpenLinkedReport(taskmodel::TReport &linked) { (void)linked; }
  // The workbook's side of link cells; nullptr: their rows stay put.
  virtual taskmodel::ILinkWorkbook *LinkWorkbook() { return nullptr; }
  // The current unit's audit mark, kept in its unit-list record.
  virtual bool UnitAuditMark() const { return false; }
  virtual void SetUnitAuditMark(bool on) { (void)on; }
  // The cell names of the returned-data user and date on the unit-list
  // report; empty when the task has none.
  virtual std::string ReturnedUserCellName() const { return {}; }
  virtual std::string ReturnedDateCellName() const { return {}; }
  // Another report changed: the mark goes into the unit-list report's
  // current record through its table.
  virtual void MarkReturnedDataInUnitRecord() {}
  // The task's side of the in-cell editors (code groups); nullptr: none.
  virtual taskmodel::ICodeCellTask *CodeCellTask() { return nullptr; }
  // A value that another report's display condition reads changed: the
  // workbook posts at once, without the unit report's required-cell
  // check, and builds its tabs again.
  virtual void ShowConditionInputChanged(taskmodel::TReport &shown) { (void)shown; }
  // The rows of a variable-length report shown over its sheet; nullptr
  // when the report has none.
  virtual IPlanarGrid *PlanarGridOf(const taskmodel::TReport &report) {
    (void)report;
    return nullptr;
  }
  // The loaded document of a document cell in the current record.
  virtual TDocumentCell *DocumentOf(taskmodel::TDataCell &cell) {
    (void)cell;
    return nullptr;
  }
};

// What the view is asked to do after an input: open the current editor's
// list, or insert into or open a document cell.
struct TSheetRequest {
  bool DropDown = false;
  taskmodel::TMainCell *Document = nullptr;
  // Always insert a new document (a click on the icon) rather than open.
  bool InsertDocument = false;
  // A click ticked or unticked a check-box button.
  bool CheckClicked = false;
};

// Whether the audit-mark button shows and takes a double-click.
struct TAuditMarkState {
  bool Shown = false;
  bool Enabled = false;
  bool On = false;
};

enum class TSheetKey {
  Enter,
  Tab,
  BackTab, // Shift+Tab: back to the cell Tab came from
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Escape,
  F2,
  Delete,
  Space,
  Other
};

class TSheetModel {
public:
  explicit TSheetModel(ISheetHost &host) : host_(host) {}

  void SetReport(taskmodel::TReport *report);
  taskmodel::TReport *Report() const { return report_; }
  ISheetHost &Host() const { return host_; }
  TSheetGeometry &Geometry() { return geometry_; }
  const TSheetGeometry &Geometry() const { return geometry_; }
  // Called after every change that needs repainting.
  std::function<void()> OnChanged;
  // The text in the view's open editor, read when an edit ends however it
  // is ended (a key, a click elsewhere, a command of the workbook).
  std::function<std::string()> OnReadEditor;

  // --- Current cell and selection ----------------------------------------------
  taskmodel::TMainCell *CurrentCell() const { return current_; }
  // Ends an open edit; the position's block becomes the selection (nullptr
  // or a head cell: none).
  void SetCurrentCell(taskmodel::TMainCell *cell);
  void SetCurrentCellByName(std::string_view name);
  void SelectRange(const taskmodel::TCellRange &range, bool extend);
  void ClearSelection();
  taskmodel::TCellRange NavigationRange() const;
  // The next cell a value can be typed into, walking the navigation range
  // from the current cell and wrapping; nullptr when there is none.
  taskmodel::TMainCell *NextCell(TSheetKey direction) const;
  void SelectAll();

  // --- Keys ------------------------------------------------------------------------
  // Raises the refusal of an edit (F2, Delete) or a value the open edit
  // cannot store (Enter, Tab, arrows).
  void KeyDown(TSheetKey key);
  // Typed characters (type-ahead as one text) start an edit holding them.
  void TypeText(const std::string &text);
  // The focused button of the current cell's check-box group.
  int CheckGroupFocus() const { return checkFocus_; }

  // --- Editing ---------------------------------------------------------------------
  // Raises the refusal; false when the cell silently takes no edit.
  bool BeginEdit(taskmodel::TMainCell *cell);
  bool IsEditing() const { return editing_; }
  const std::string &EditText() const { return editText_; }
  void SetEditText(const std::string &text) { editText_ = text; }
  // Stores the text (unless cancelled); a refused value raises and the
  // edit stays open. Answers the out-of-range warning, else empty.
  std::string EndEdit(bool cancel);
  // Raises the refusal of the sheet now (nullptr: the current cell).
  void CheckEditable(taskmodel::TCell *position) const;
  // Empties the editable data cells of the selection.
  void ClearCells();
  // The text the editor opens with for a data cell.
  std::string EditorTextOf(taskmodel::TDataCell &data) const;
  // The in-cell editor a data cell takes.
  lib::TEditorKind EditorKindOf(taskmodel::TMainCell &cell);
  // The current cell shows a drop-down button: a pick editor, editable, no
  // check-box group.
  bool ShowsDropDown(taskmodel::TMainCell &cell);
  // The request the last input left for the view; taking it clears it.
  TSheetRequest TakeRequest();
  // The recorded edits of the program's undo stacks, written back here.
  void Undo();
  void Redo();
  // After a stored value: the returned-data mark of the unit.
  void MarkReturnedDataChanged();

  // --- Audit mark, notes, linked reports ---------------------------------------------
  TAuditMarkState AuditMark() const;
  // The double-click on the audit-mark button.
  void ToggleAuditMark();
  // The note of the single selected data cell (given back in `cell`), cut
  // into lines of the task's width; empty when no note shows.
  std::string NoteHintText(taskmodel::TMainCell **cell = nullptr) const;
  // Counts the changes of the selection: the note shows after each.
  int SelectionSerial() const { return selectionSerial_; }
  // Moves a linked report's shown rows through the workbook
  // (taskmodel::StepLinkCell); true when the first row changed.
  bool ScrollLinkedCell(taskmodel::TMainCell &cell, taskmodel::TLinkStep step);
  // A right click: the cell under the point becomes current unless it
  // is selected already.
  void ContextMenuAt(taskmodel::TPoint point);

  // --- Mouse (client points) ------------------------------------------------------------
  void MouseDown(taskmodel::TPoint point, bool ctrl);
  // Auto-scroll while dragging near the edges; true when it scrolled.
  bool MouseMove(taskmodel::TPoint point);
  void MouseUp(taskmodel::TPoint point, bool ctrl, bool shift);
  bool IsCapturing() const { return capturing_; }
  bool IsDraggingHeadCells() const { return draggingHead_; }
  // The drag's band in logical pixels, and how far the mouse moved.
  taskmodel::TRect DragBand() const;
  taskmodel::TPoint DragOffset() const {
    return {lastLogical_.X - downLogical_.X, lastLogical_.Y - downLogical_.Y};
  }
  // The double-click: the cell under the point becomes current and is
  // edited.
  void OpenCellAt(taskmodel::TPoint point);
  // Label head and tail cells take the width of their text.
  void FitHeadLabels();
  // Head and tail cells hidden now lose their selection.
  void DeselectHiddenHeadCells();
  // The main cell under a client point, head and tail cells first.
  taskmodel::TMainCell *CellAt(taskmodel::TPoint point) const;

  // --- Clipboard text ------------------------------------------------------------------
  // Without a range selection a variable-length table's rows are copied
  // and pasted by its grid.
  std::string CopyText() const;
  void PasteText(const std::string &text);

private:
  void Changed();
  // After a stored value: the returned-data mark, and the reports whose
  // display condition reads one of the cells.
  void CellsValueChanged(const std::vector<taskmodel::TMainCell *> &cells);
  void StoreValue(taskmodel::TMainCell &cell, const std::string &text);
  void SelectHeadCellsInRect(const taskmodel::TRect &band, bool ctrl);
  void MoveSelectedHeadCells(int dx, int dy);
  void ClickCheckGroup(taskmodel::TMainCell &cell);
  void SecondClick(taskmodel::TMainCell &cell);
  // Keys of a focused check-box group; false when it does not take them.
  bool CheckGroupKey(TSheetKey key);
  void ScrollToCell(taskmodel::TMainCell *cell);
  taskmodel::TMainCell *NextInWalk(bool columnMajor, bool forward) const;
  bool IsNavigable(int row, int col) const;

  ISheetHost &host_;
  taskmodel::TReport *report_ = nullptr;
  TSheetGeometry geometry_;
  taskmodel::TMainCell *current_ = nullptr;
  bool editing_ = false;
  taskmodel::TMainCell *editCell_ = nullptr;
  std::string editText_;
  bool capturing_ = false;
  bool draggingHead_ = false;
  bool lastSelectExtended_ = false;
  int checkFocus_ = 0;
  int selectionSerial_ = 0;
  TSheetRequest request_;
  taskmodel::TPoint downLogical_;
  taskmodel::TPoint lastLogical_;
};

// One cell's clipboard field: an empty text is "\"\"", CR LF becomes LF in
// a quoted text, a text already in quotes gets one more pair.
std::string CellClipboardText(taskmodel::TMainCell &cell);
std::string ClipboardField(const std::string &text);
// A pasted field back: outer quotes dropped and LF made CR LF.
std::string PastedField(std::string_view field);

// "%s" placeholders of a message filled in order.
std::string FillPlaceholders(std::string text, std::initializer_list<std::string> values);

} // namespace sheet::model
