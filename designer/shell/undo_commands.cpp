#include "designer/shell/undo_commands.h"

#include "designer/editor/sheet_view.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/undo_kinds.h"

namespace designer::shell {

namespace {

void ShowAfterSteps(TTaskCommands &tasks, bool structural) {
  TChildForm *window = tasks.Window();
  if (!window)
    return;
  editor::TRPForm *current = window->CurrentSheetWindow();
  // Any step may have changed a sheet's kind or title, which the tree
  // shows.
  window->RefreshTree();
  if (!current)
    return;
  current->Mouse().Objects().ClearObjectSelection();
  if (structural)
    window->ShowSheet(current);
  current->viewport()->update();
}

} // namespace

void RunUndoSteps(TTaskCommands &tasks, int count, bool redo) {
  const auto refresh = [&tasks](bool structural) { ShowAfterSteps(tasks, structural); };
  if (redo)
    surface::RedoSteps(count, refresh);
  else
    surface::UndoSteps(count, refresh);
}

void InstallUndoCommands(TMainForm &frame, TTaskCommands &tasks) {
  surface::RegisterDesignUndoKinds();
  frame.InstallCommand("undo", [&tasks] { RunUndoSteps(tasks, 1, false); });
  frame.InstallCommand("Redo", [&tasks] { RunUndoSteps(tasks, 1, true); });
}

} // namespace designer::shell
