/*
 * Finds the sheet that commands act on and copies its state into the plain record
 * DecideCommandGroups reads. Fields not set here, such as CellLayout and CellEditorActive, keep
 * the values the caller gave them.
 */
#include "designer/shell/current_sheet.h"

#include "designer/editor/sheet_view.h"
#include "designer/shell/sheet_workspace.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/sheet_surface.h"

namespace designer::shell {

editor::TRPForm *CurrentSheetOfTask(const TTaskCommands &tasks) {
  // An active workspace settles the answer even when it shows no sheet; the task window is not
  // asked then.
  if (const TSheetWorkspace *workspace = ActiveSheetWorkspace())
    return workspace->CurrentSheetWindow();
  TChildForm *window = tasks.Window();
  return window ? window->CurrentSheetWindow() : nullptr;
}

void ReadSheetState(const editor::TRPForm &view, bool barsSelected, TSheetState &state) {
  const surface::TSheetSurface &s = view.Surface();
  const model::TRPdatagrid &grid = s.Sheet().Grid();
  state.SheetKind = s.SheetKind();
  state.EditState = s.EditState;
  state.IsAnalysisTable = s.IsAnalysisTable();
  state.HasBlockSelection = grid.HasBlockSelection();
  state.HasHeadObjects = !s.Report().HeadCells.empty();
  // The mouse's object marks: one selected object, or a group.
  const surface::TSurfaceMouse &mouse = view.Mouse();
  // Index 0 is already a selected object; only a negative index means none.
  state.HasSelectedObject = mouse.SelectedIndex() >= 0;
  state.MultiSelected = barsSelected || mouse.MultiSelected();
  state.DatabaseLock = s.StructureLock;
  state.CurrentCellMark = 1;
}

} // namespace designer::shell
