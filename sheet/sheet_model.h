// The headless sheet: one report shown for the task's current unit, with
// its geometry, the current cell and selection, what keys and the mouse do,
// the in-place edit (begin, store, cancel), clearing, and copy and paste of
// cell blocks as text. The Qt view only shows it and forwards input.
//
// State. The report keeps the selection (its range and the main cells'
// Selected flags); the model keeps the current cell, the drag in progress
// and the open edit. While an edit is open its text lives here; ending it
// stores the text through the data cell's checked input, which raises and
// leaves the edit open when the value is refused. Recalculation follows
// from the data cell's own change notice to its report (the calculating
// report recomputes what depends on the cell), so the sheet never runs it
// a second time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "share/api/report.h"
#include "sheet/sheet_edit_rules.h"
#include "sheet/sheet_geometry.h"

namespace sheet {

inline constexpr const char *OleCopyRefusedText = "OLE表元不支持复制、粘贴、剪切!";

// What the sheet asks of the workbook and the task behind it.
class ISheetHost {
public:
  virtual ~ISheetHost() = default;
  virtual TSheetEditState EditState() const = 0;
  virtual TReportOrigin OriginOf(const shareapi::TReport &report) const {
    (void)report;
    return {};
  }
  // The task's edit or display condition locks the cell.
  virtual bool IsLockedByCondition(shareapi::TReport &report, shareapi::TMainCell &cell) {
    (void)report;
    (void)cell;
    return false;
  }
  // Query input ended on the sheet (Enter finishes it, Esc drops it).
  virtual void QueryInputFinished(bool cleared) { (void)cleared; }
  // Tools that wait for a pick learn the marked range.
  virtual void CellsPicked(const shareapi::TCellRange &range) { (void)range; }
};

enum class TSheetKey {
  Enter,
  Tab,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Escape,
  F2,
  Delete,
  Other
};

class TSheetModel {
public:
  explicit TSheetModel(ISheetHost &host) : host_(host) {}

  void SetReport(shareapi::TReport *report);
  shareapi::TReport *Report() const { return report_; }
  TSheetGeometry &Geometry() { return geometry_; }
  const TSheetGeometry &Geometry() const { return geometry_; }
  // Called after every change that needs repainting.
  std::function<void()> OnChanged;

  // --- Current cell and selection ----------------------------------------------
  shareapi::TMainCell *CurrentCell() const { return current_; }
  // Ends an open edit; the position's block becomes the selection (nullptr
  // or a head cell: none).
  void SetCurrentCell(shareapi::TMainCell *cell);
  void SetCurrentCellByName(std::string_view name);
  void SelectRange(const shareapi::TCellRange &range, bool extend);
  void ClearSelection();
  shareapi::TCellRange NavigationRange() const;
  // The next cell a value can be typed into, walking the navigation range
  // from the current cell and wrapping; nullptr when there is none.
  shareapi::TMainCell *NextCell(TSheetKey direction) const;
  void SelectAll();

  // --- Keys ------------------------------------------------------------------------
  // Raises the refusal of an edit (F2, Delete) or a value the open edit
  // cannot store (Enter, Tab, arrows).
  void KeyDown(TSheetKey key);
  // Typed characters (type-ahead as one text) start an edit holding them.
  void TypeText(const std::string &text);

  // --- Editing ---------------------------------------------------------------------
  // Raises the refusal; false when the cell silently takes no edit.
  bool BeginEdit(shareapi::TMainCell *cell);
  bool IsEditing() const { return editing_; }
  const std::string &EditText() const { return editText_; }
  void SetEditText(const std::string &text) { editText_ = text; }
  // Stores the text (unless cancelled); a refused value raises and the
  // edit stays open. Answers the out-of-range warning, else empty.
  std::string EndEdit(bool cancel);
  // Raises the refusal of the sheet now (nullptr: the current cell).
  void CheckEditable(shareapi::TCell *position) const;
  // Empties the editable data cells of the selection.
  void ClearCells();

  // --- Mouse (client points) ------------------------------------------------------------
  void MouseDown(shareapi::TPoint point, bool ctrl);
  // Auto-scroll while dragging near the edges; true when it scrolled.
  bool MouseMove(shareapi::TPoint point);
  void MouseUp(shareapi::TPoint point, bool ctrl, bool shift);
  bool IsCapturing() const { return capturing_; }
  bool IsDraggingHeadCells() const { return draggingHead_; }
  // The drag's band in logical pixels.
  shareapi::TRect DragBand() const;
  // The double-click: the cell under the point becomes current and is
  // edited.
  void OpenCellAt(shareapi::TPoint point);

  // --- Clipboard text ------------------------------------------------------------------
  std::string CopyText() const;
  void PasteText(const std::string &text);

private:
  void Changed();
  void StoreValue(shareapi::TMainCell &cell, const std::string &text);
  void SelectHeadCellsInRect(const shareapi::TRect &band, bool ctrl);
  void MoveSelectedHeadCells(int dx, int dy);
  void ClickCheckGroup(shareapi::TMainCell &cell);
  void ScrollToCell(shareapi::TMainCell *cell);
  shareapi::TMainCell *NextInWalk(bool columnMajor, bool forward) const;
  bool IsNavigable(int row, int col) const;

  ISheetHost &host_;
  shareapi::TReport *report_ = nullptr;
  TSheetGeometry geometry_;
  shareapi::TMainCell *current_ = nullptr;
  bool editing_ = false;
  shareapi::TMainCell *editCell_ = nullptr;
  std::string editText_;
  bool capturing_ = false;
  bool draggingHead_ = false;
  shareapi::TPoint downLogical_;
  shareapi::TPoint lastLogical_;
};

// One cell's clipboard field: an empty text is "\"\"", CR LF becomes LF in
// a quoted text, a text already in quotes gets one more pair.
std::string CellClipboardText(shareapi::TMainCell &cell);
std::string ClipboardField(const std::string &text);
// A pasted field back: outer quotes dropped and LF made CR LF.
std::string PastedField(std::string_view field);

} // namespace sheet
