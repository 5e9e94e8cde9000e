#include "designer/shell/undo_commands.h"

#include "designer/editor/sheet_view.h"
#include "designer/model/task_undo.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/float_settings.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/undo_kinds.h"

#include <string>
#include <vector>

namespace designer::shell {

namespace {

void ShowAfterSteps(TTaskCommands &tasks, bool structural) {
  TChildForm *window = tasks.Window();
  if (!window)
    return;
  editor::TRPForm *current = window->CurrentSheetWindow();
  if (structural)
    window->RefreshTree();
  if (!current)
    return;
  surface::TSurfaceMouse &mouse = current->Mouse();
  mouse.Objects().ClearObjectSelection();
  mouse.SetObjectSelection(-1, false);
  surface::RebuildFloatLines(current->Sheet());
  if (structural)
    window->ShowSheet(current);
  current->viewport()->update();
}

} // namespace

void RunUndoSteps(TTaskCommands &tasks, int count, bool redo) {
  // A step that moved the information sheet changed two sheets' kinds,
  // which the tree shows.
  // A task step changes its caption or settings, which the tree shows too.
  const TChildForm *window = tasks.Window();
  // A sheet-order step moves the tabs too.
  const std::string info = window ? window->Task().InfoSheetCode() : std::string();
  const std::vector<std::string> order =
      window ? window->Task().SheetOrder() : std::vector<std::string>();
  const int taskSteps = model::TaskStepsApplied();
  const auto refresh = [&tasks, info, order, taskSteps](bool structural) {
    TChildForm *now = tasks.Window();
    if (now && now->Task().SheetOrder() != order)
      now->FollowSheetOrder();
    ShowAfterSteps(tasks, structural || (now && now->Task().InfoSheetCode() != info) ||
                              model::TaskStepsApplied() != taskSteps);
  };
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
