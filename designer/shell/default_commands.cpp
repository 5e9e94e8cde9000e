/*
 * Puts five commands on the frame and carries them out: setting numeric cells to their default, on
 * the current sheet or on the sheets of given kinds, and changing the open task to yuan. The
 * target is looked up through tasks_ when a command runs, so without a window or sheet nothing
 * happens. The surface functions make the change between BeginUndoOperation and EndUndoOperation,
 * and their result tells the undo framework whether the step changed anything.
 */
#include "designer/shell/default_commands.h"

#include <algorithm>

#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/surface/sheet_magnitude.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

namespace dc = designer::common;

namespace {

void RepaintCurrent(TChildForm *window) {
  if (editor::TRPForm *view = window ? window->CurrentSheetWindow() : nullptr)
    view->viewport()->update();
}

} // namespace

// The handlers capture this and tasks_ is a reference, so this object and the task commands must
// live as long as the frame can run a command.
TDefaultCommands::TDefaultCommands(TMainForm &frame, TTaskCommands &tasks) : tasks_(tasks) {
  frame.InstallCommand("setrpzbtodefault", [this] { SheetToDefault(); });
  frame.InstallCommand("setpronumzbtodefault", [this] {
    TaskToDefault("任务指标默认值", {0, 1, 2, 3, 4, 5, 6, 7});
  });
  frame.InstallCommand("setanalytodefault", [this] {
    TaskToDefault("分析表指标默认值", {2, 3, 5, 6, 7});
  });
  frame.InstallCommand("setdatareporttodeault", [this] {
    TaskToDefault("基础表指标默认值", {0, 1});
  });
  frame.InstallCommand("wanyuan2yuan", [this] { ConvertToYuan(); });
}

void TDefaultCommands::SheetToDefault() {
  editor::TRPForm *view = CurrentSheetOfTask(tasks_);
  if (!view)
    return;
  model::TRPForm &sheet = view->Sheet();
  // A sheet without a project counts as one whose structure cannot change.
  const bool canChange = sheet.Project() && sheet.Project()->CanChangeDbStructure(false);
  taskmodel::BeginUndoOperation("指标默认值");
  const bool changed = surface::SetNumericCellsToDefault(sheet, canChange, true);
  taskmodel::EndUndoOperation(changed);
  view->viewport()->update();
}

void TDefaultCommands::TaskToDefault(const char *undo, const std::vector<int> &kinds) {
  TChildForm *window = tasks_.Window();
  if (!window)
    return;
  model::TRpProject &task = window->Task();
  const bool canChange = task.CanChangeDbStructure(false);
  bool changed = false, refused = false;
  taskmodel::BeginUndoOperation(undo);
  for (int i = 0; i < task.SheetCount(); ++i) {
    model::TRPForm *sheet = task.Sheet(i);
    if (!sheet || std::find(kinds.begin(), kinds.end(), sheet->SheetKind()) == kinds.end())
      continue;
    // Only noted here, so that the message comes once, after the undo step is closed, however many
    // sheets were refused.
    refused = refused || (!canChange && !sheet->IsAnalysisTable());
    // The call stands left of the || so that it runs for every matching sheet; the other way
    // round, the first changed sheet would keep the later ones from being handled.
    changed = surface::SetNumericCellsToDefault(*sheet, canChange, false) || changed;
  }
  taskmodel::EndUndoOperation(changed);
  if (refused)
    dc::ShowErrorTopmost(surface::RegisteredNoLengthText);
  RepaintCurrent(window);
}

void TDefaultCommands::ConvertToYuan() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return;
  model::TRpProject &task = window->Task();
  if (!task.CanChangeDbStructure(false)) {
    dc::ShowErrorTopmost(surface::RegisteredNoYuanText);
    return;
  }
  bool inWan = false;
  for (int i = 0; i < task.SheetCount() && !inWan; ++i)
    inWan = task.Sheet(i) && surface::IsMagnitudeInWan(*task.Sheet(i));
  if (!inWan) {
    dc::ShowErrorTopmost(surface::NotWanYuanTaskText);
    return;
  }
  if (task.IsInherited()) {
    dc::ShowErrorTopmost(surface::InheritedNoYuanText);
    return;
  }
  if (!dc::AskYesNoTopmost(surface::ConvertToYuanQuestion))
    return;
  taskmodel::BeginUndoOperation("转角分表");
  // The conversion runs while the argument is evaluated, so it still falls inside the open undo
  // step.
  taskmodel::EndUndoOperation(surface::ConvertTaskToYuan(task));
  RepaintCurrent(window);
}

std::unique_ptr<TDefaultCommands> InstallDefaultCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TDefaultCommands>(frame, tasks);
}

} // namespace designer::shell
