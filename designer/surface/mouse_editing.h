// TSurfaceMouse: what the mouse does on a sheet's design surface, without
// a window. The window hands it plain presses, moves, releases and double
// clicks in client pixels; it changes the sheet, its header and footer
// objects and the surface's edit state, opens and commits the undo
// operations, and answers what the window must do next (repaint, cursor,
// grab, scroll, the header text editor, a dialog, a pick).
//
// States (TSheetSurface::EditState): the tools 1, 2, 4, 5, 6 place new
// objects; 9 and 12 draw and erase table lines; a press starts the drags
// 10, 11 (rubber bands over the grid and outside it), 14 (resize), 15
// (move) and 16 (group move), which end at the release; 17, 24 and 26 are
// the picking dialogs' states, in which a release tells the message hub
// the cells picked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/surface/head_object_list.h"
#include "designer/surface/mouse_zones.h"
#include "designer/surface/sheet_surface.h"
#include "taskmodel/cells/sheet_cell.h"

namespace designer::surface {

// Descriptions of the undo steps the mouse opens.
inline constexpr const char *UndoResizeObject = "改变表头大小";
inline constexpr const char *UndoMoveObject = "改变表头位置";
inline constexpr const char *UndoMoveObjects = "改变多个表头位置";
inline constexpr const char *UndoDrawTableLine = "画表格线";
inline constexpr const char *UndoEraseTableLine = "表格线";
inline constexpr const char *UndoAlignObjects = "对象排列";
inline constexpr const char *UndoTypeHeadText = "表头编辑文字:键入";
// The header tools open "增加表头:" + the tool's name.
inline constexpr const char *UndoAddObjectPrefix = "增加表头:";
inline constexpr const char *LineObjectName = "LL";

// What the frame around the surface has switched on.
struct TFrameSwitches {
  // A formula or check-formula dialog, or another picking dialog, is open.
  bool FormulaDefining = false;
  bool CheckFormulaOpen = false;
  bool DialogPicking = false;
  // The data item tool places a virtual item "@NAME@".
  bool VirtualDataItem = false;
  // The program runs as another copy's cell picker.
  bool CellPickingMode = false;
  // A double click on a formula cell defines its formula.
  bool DoubleClickDefinesFormula = false;
  bool Busy = false;
  // The in-place cell editor is open.
  bool CellEditorOpen = false;
  taskmodel::TLineRecord TableLineStyle{0, 1, 0};
  taskmodel::TCellFont LayoutFont{9, 0, 0, "宋体"};
};

// The frame's formula and check-formula dialogs open now, as each sheet's
// mouse reads them at a press (TFrameSwitches). A scope counts one dialog
// of its kind while it is open.
struct TOpenPickDialogs {
  int Formula = 0;
  int CheckFormula = 0;
};
const TOpenPickDialogs &OpenPickDialogs();
class TPickDialogScope {
public:
  enum TKind : std::uint8_t { Formula, CheckFormula };
  explicit TPickDialogScope(TKind kind);
  ~TPickDialogScope();
  TPickDialogScope(const TPickDialogScope &) = delete;
  TPickDialogScope &operator=(const TPickDialogScope &) = delete;

private:
  TKind kind_;
};

struct TMousePress {
  taskmodel::TPoint Client;
  bool Right = false;
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
};

// What the window does after an event.
struct TMouseAnswer {
  // Sheet pixels; RepaintAll paints the whole client area.
  taskmodel::TRect Repaint = NoRect;
  bool RepaintAll = false;
  bool SetCursor = false;
  TCursor Cursor = TCursor::Default;
  // Keep the mouse on the surface (drags) or let it go.
  bool Grab = false;
  bool Release = false;
  taskmodel::TPoint ScrollBy{0, 0};
  // The header text editor on the selected object: shown with its text,
  // shown empty with the caret at the start, committed.
  bool OpenLabelEditor = false;
  bool OpenLabelEditorEmpty = false;
  bool PassPressToLabelEditor = false;
  bool CommitLabelEditor = false;
  // The cell editor's edit is posted.
  bool PostCellEdit = false;
  bool PopupMenu = false;
  // A double click: the in-place editor on a cell, the formula dialog.
  bool CellEditRequested = false;
  int EditRow = 0, EditCol = 0;
  bool DefineFormula = false;
  // The property dialog of the object at this index (a double click), or
  // the picture dialog of the picture object just placed at index 0
  // (PicturePlaced tells the mouse how it ended).
  int ObjectDialog = -1;
  bool NewPicture = false;
  // A dialog that a later part of the program brings: the text to show.
  std::string MissingPart;
  // The task's formulas may need adjusting after cells were split.
  bool AdjustFormulas = false;
};

// An outline the window draws over the sheet while a drag lasts (sheet
// pixels).
struct TOutline {
  enum TKind : std::uint8_t { Rect, Line, Highlight } Kind = Rect;
  taskmodel::TRect At;
};

class TSurfaceMouse {
public:
  explicit TSurfaceMouse(TSheetSurface &surface);
  ~TSurfaceMouse();

  TSheetSurface &Surface() const { return surface_; }
  THeadObjects &Objects() { return objects_; }
  TFrameSwitches Frame;
  // The client area: bands dragged out of it scroll.
  int ClientWidth = 0;
  int ClientHeight = 0;
  // Measures texts for the new objects; the sheet's measure when unset.
  const taskmodel::ITextMeasure *Measure = nullptr;
  const taskmodel::ITextMeasure &TextMeasure() const;

  TMouseAnswer MouseDown(const TMousePress &press);
  TMouseAnswer MouseMove(const TMousePress &at);
  TMouseAnswer MouseUp(const TMousePress &release);
  TMouseAnswer DoubleClick();
  // The window scrolled (by itself or asked by an answer).
  void Scrolled(int scrollX, int scrollY);

  // Switching a header tool on opens its undo operation; `state` is 1, 2,
  // 4, 5 or 6.
  void StartTool(std::uint8_t state, const std::string &toolName);
  // Switching it off again before anything was placed drops the operation.
  void StopTool();
  // Called when a placed object switched the tool off.
  std::function<void()> ToolSwitchedOff;

  // The picture dialog on a placed picture object ended: kept with its
  // picture (the tool's undo step committed), or removed again.
  void PicturePlaced(bool kept);

  // A key typed while a text object is selected (its selection mark): the
  // object takes the text mark and the header text editor opens on it;
  // false when no text object is selected.
  bool StartTypingIntoObject();

  // The header text editor was typed into: the object's text follows.
  void LabelTextChanged(const std::string &text);
  bool LabelEditorOpen() const { return labelObject_ >= 0; }
  void LabelEditorClosed();
  // Where the editor goes in client pixels, for its text width and line
  // height (LabelEditChange).
  taskmodel::TRect LabelEditorPlace(int textWidth, int lineHeight) const;

  // --- Object commands (mouse_object_commands.cpp), one undo step each ---
  // Delete: the selected object, else the group ("删除表头").
  bool DeleteSelection(taskmodel::TRect &repaint);
  // "移到底层" / "移到顶层" of the object the right click was on ("叠放次序").
  bool RestackContextObject(bool front, taskmodel::TRect &repaint);
  // Ctrl+arrow moves ("改变表头位置"), Shift+arrow resizes ("改变表头大小")
  // every object carrying its selection mark by the step.
  bool NudgeSelected(int dx, int dy, bool resize, taskmodel::TRect &repaint);
  // An object or a group is selected: keys and commands act on objects.
  bool HasObjectSelection();

  THeadObject *SelectedObject();
  int SelectedIndex() const { return selected_; }
  bool MultiSelected() const { return multi_; }
  // After a paste of objects: none selected alone, the pasted ones grouped.
  void SetObjectSelection(int selected, bool multi) {
    selected_ = selected;
    multi_ = multi;
  }
  int ContextObject() const { return context_; }
  int HandleZone() const { return zone_; }
  std::uint8_t LineAxis() const { return axis_; }
  taskmodel::TPoint DragOffset() const { return offset_; }
  // The outlines to draw now.
  std::vector<TOutline> Outlines() const;
  // The hub's report of the last cells a pick sent (empty range when none;
  // a data item as formula::HeadItemPick gives it).
  taskmodel::TCellRange LastPick() const { return lastPick_; }

private:
  taskmodel::TPoint ToSheet(taskmodel::TPoint client) const;
  taskmodel::TPoint ToClient(taskmodel::TPoint sheet) const;
  bool Picking() const;
  bool PickRefusedHere() const;
  bool MainCellAt(taskmodel::TPoint sheetPoint, int &row, int &col) const;
  bool InsideGrid(taskmodel::TPoint sheetPoint) const;
  void PlaceDataItem(taskmodel::TPoint sheetPoint, TMouseAnswer &answer);
  void BeginObjectPress(const TMousePress &press, TMouseAnswer &answer);
  void PickAt(taskmodel::TPoint sheetPoint, bool shift);
  void ReleaseDrag(const TMousePress &release, TMouseAnswer &answer);
  void ReleaseTool(TMouseAnswer &answer);
  void ClearSelected(TMouseAnswer &answer);
  void SetSelected(int index);
  void Commit(bool keep);

  TSheetSurface &surface_;
  THeadObjects objects_;
  int selected_ = -1;
  bool multi_ = false;
  int context_ = -1;
  int zone_ = 0;
  std::uint8_t axis_ = 0;
  taskmodel::TPoint offset_{0, 0};
  taskmodel::TRect dragRect_ = NoRect; // sheet pixels
  taskmodel::TPoint resizeOrigin_{0, 0};
  taskmodel::TPoint resizePoint_{0, 0};
  taskmodel::TPoint pressSheet_{0, 0};
  taskmodel::TPoint lastClick_{0, 0};
  taskmodel::TRect highlight_{-100, -100, -100, -100};
  bool undoOpen_ = false;
  bool toolUndoOpen_ = false;
  int labelObject_ = -1;
  taskmodel::TCellRange lastPick_{};
};

} // namespace designer::surface
