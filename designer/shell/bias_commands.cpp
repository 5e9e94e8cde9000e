/*
 * Opens the diagonal-line dialog on the current sheet's grid inside one undo operation, and marks
 * the sheet modified only when the dialog reports that it stored something.
 */
#include "designer/shell/bias_commands.h"

#include "designer/editor/bias_dialog.h"
#include "designer/editor/sheet_view.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

TBiasCommands::TBiasCommands(TMainForm &frame, TTaskCommands &tasks) : tasks_(tasks) {
  frame.InstallCommand("SetRPBias", [this] { EditBiasCell(); });
}

void TBiasCommands::EditBiasCell() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  taskmodel::BeginUndoOperation("设置斜线");
  // The operation is already open here, so what the dialog stores falls inside it, and the answer
  // then tells EndUndoOperation how to close it.
  const bool stored = editor::ShowBiasCellDialog(sheet->Sheet().Grid());
  taskmodel::EndUndoOperation(stored);
  if (stored)
    sheet->Surface().SetModified(true);
  sheet->viewport()->update();
}

std::unique_ptr<TBiasCommands> InstallBiasCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TBiasCommands>(frame, tasks);
}

} // namespace designer::shell
