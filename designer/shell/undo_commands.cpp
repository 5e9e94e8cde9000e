#include "designer/shell/undo_commands.h"

#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/task_undo.h"
#include "designer/shell/main_form.h"
#include "designer/shell/sheet_workspace.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/float_settings.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/undo_kinds.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/undo/undo_framework.h"

#include <string>
#include <vector>

namespace designer::shell {

namespace {

// A sheet whose steps were taken: no object stays selected, its floating
// lines follow its cells.
void RefreshSheet(editor::TRPForm &sheet) {
  surface::TSurfaceMouse &mouse = sheet.Mouse();
  mouse.Objects().ClearObjectSelection();
  mouse.SetObjectSelection(-1, false);
  surface::RebuildFloatLines(sheet.Sheet());
}

void ShowAfterSteps(TTaskCommands &tasks, bool structural) {
  if (TSheetWorkspace *workspace = ActiveSheetWorkspace()) {
    if (editor::TRPForm *current = workspace->CurrentSheetWindow()) {
      RefreshSheet(*current);
      current->viewport()->update();
    }
    return;
  }
  TChildForm *window = tasks.Window();
  if (!window)
    return;
  editor::TRPForm *current = window->CurrentSheetWindow();
  if (structural)
    window->RefreshTree();
  if (!current)
    return;
  RefreshSheet(*current);
  if (structural)
    window->ShowSheet(current);
  current->viewport()->update();
}

// The next step was made on a sheet of the other window (the task window's
// or the single-sheet workspace's): why it is not taken here; empty when
// it may be.
std::string StepElsewhere(bool redo) {
  const TSheetWorkspace *open = OpenSheetWorkspace();
  if (!open)
    return {};
  const bool here = open->IsActive();
  for (const taskmodel::TUndoObject &object : taskmodel::GetUndoFactory().NextObjects(!redo)) {
    const taskmodel::TReport *report = object.Report ? object.Report
                                       : object.Cell ? object.Cell->OwnerReport()
                                                     : nullptr;
    const bool inWorkspace = !object.Task && open->Holds(report);
    if (here && !inWorkspace)
      return StepOutsideWorkspaceText;
    if (!here && inWorkspace)
      return StepInWorkspaceText;
  }
  return {};
}

} // namespace

void RunUndoSteps(TTaskCommands &tasks, int count, bool redo) {
  if (const std::string elsewhere = StepElsewhere(redo); !elsewhere.empty()) {
    designer::common::ShowInfoTopmost(elsewhere, redo ? "重做" : "撤销");
    return;
  }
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
