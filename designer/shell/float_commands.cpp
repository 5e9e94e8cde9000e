/*
 * Binds one frame command to an edit of the current cell's float definition. The edit goes ahead
 * only after a chain of checks on sheet, selection and cell; any miss ends it silently. Recording
 * the sheet, running the dialog and applying the definition happen inside one undo operation,
 * which is closed on both the normal and the exception path.
 */
#include "designer/shell/float_commands.h"

#include "designer/editor/float_settings_dialog.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/surface/float_settings.h"
#include "designer/surface/undo_kinds.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

TFloatCommands::TFloatCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  frame.InstallCommand("setflaotprop", [this] { EditFloatSettings(); });
}

void TFloatCommands::EditFloatSettings() {
  editor::TRPForm *view = CurrentSheetOfTask(tasks_);
  if (!view)
    return;
  model::TRPForm &sheet = view->Sheet();
  model::TRPdatagrid &grid = sheet.Grid();
  if (sheet.SheetKind() != model::skFloatStat || grid.HasBlockSelection())
    return;
  int row = grid.CurRow(), col = grid.CurCol();
  // The cursor may stand inside a merged block, so row and col are replaced by the main cell's
  // position before anything uses them.
  grid.MainCellOf(row, col, row, col);
  model::TRPCell *cell = grid.Cell(row, col);
  if (!surface::CanPlaceFloatingCell(sheet, row, col, true) || !cell || !cell->Data().Def())
    return;
  taskmodel::BeginUndoOperation(surface::FloatSettingsUndo);
  bool accepted = false;
  try {
    // The record must precede the dialog, because the dialog gets the live sheet and cell.
    surface::RecordSheetObjects(sheet);
    accepted = editor::EditFloatSettings(sheet, *cell, &frame_);
    if (accepted)
      surface::ApplyFloatDefinition(sheet, row, col);
  } catch (...) {
    taskmodel::EndUndoOperation(accepted);
    throw;
  }
  taskmodel::EndUndoOperation(accepted);
  if (accepted)
    view->Surface().SetModified(true);
  view->viewport()->update();
}

std::unique_ptr<TFloatCommands> InstallFloatCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TFloatCommands>(frame, tasks);
}

} // namespace designer::shell
