/*
 * Connects two menu commands to their dialogs: the audit formulas of the current sheet and the
 * options of the task. Both start from the task window and do nothing without one. Each builds a
 * compiler over the task's sheets that lives only for the call, then runs its dialog inside an
 * undo operation that is kept on confirmation and dropped on cancel or an exception. What follows,
 * marking the sheet modified or refreshing the task tree, happens only after confirmation.
 */
#include "designer/shell/audit_commands.h"

#include "designer/common/design_boxes.h"
#include "designer/editor/report_add_props.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/forms/audit_forms.h"
#include "designer/formula/project_sheets.h"
#include "designer/formula/sheet_checks.h"
#include "designer/model/forms/task_options_form.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/model/task_undo.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/sheet_surface.h"
#include "platform/rtl/exception.h"
#include "runtime/dialogs/shared_dialogs.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

TAuditCommands::TAuditCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  // The handlers capture this, so the object must live as long as the frame can call them.
  frame_.InstallCommand("ReportCk", [this] { EditSheetAudits(); });
  frame_.InstallCommand("SetProPro", [this] { EditTaskOptions(); });
}

bool TAuditCommands::EditSheetAudits() {
  TChildForm *window = tasks_.Window();
  editor::TRPForm *current = window ? window->CurrentSheetWindow() : nullptr;
  if (!current)
    return false;
  model::TRpProject &task = window->Task();
  formula::TProjectSheets sheets(task);
  formula::TProjectMessages messages;
  formula::TDesignCompiler compiler(sheets, &messages);
  taskmodel::TReport &report = current->Sheet().Report();
  taskmodel::BeginUndoOperation(report.Name + ":审核公式");
  // The sheet is recorded before the list opens, so the step holds its state from before any edit.
  model::RecordSheetUndo(current->Sheet());
  // While one check is being defined its sheet is in the check-picking
  // state and the sheets' clicks go to its window.
  surface::TSheetSurface &surface = current->Surface();
  std::unique_ptr<surface::TPickDialogScope> picking;
  std::uint8_t before = surface.EditState;
  // Called with true when the window for one check opens and with false when it closes. The edit
  // state is saved anew at each opening, so closing returns to whatever was in force just before.
  // The pick scope exists only between the two calls.
  const auto itemWindowOpen = [&](bool open) {
    if (open) {
      before = surface.EditState;
      surface.EditState = surface::esCheckFormulaPick;
      picking =
          std::make_unique<surface::TPickDialogScope>(surface::TPickDialogScope::CheckFormula);
    } else {
      surface.EditState = before;
      picking.reset();
    }
  };
  bool saved = false;
  try {
    saved = formula::forms::EditSheetAuditList(
        compiler, report, &task,
        [this](const std::vector<std::string> &lines, const std::string &heading) {
          runtime::ShowErrorList(lines, heading, &frame_);
        },
        &frame_, itemWindowOpen);
  } catch (...) {
    // Closes the operation before passing the exception on; otherwise later changes would fall
    // into a step still open.
    taskmodel::EndUndoOperation(false);
    throw;
  }
  taskmodel::EndUndoOperation(saved);
  if (saved)
    current->Surface().SetModified(true);
  return saved;
}

bool TAuditCommands::EditTaskOptions() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return false;
  model::TRpProject &task = window->Task();
  formula::TProjectSheets sheets(task);
  formula::TProjectMessages messages;
  formula::TDesignCompiler compiler(sheets, &messages);
  // May be null when the task has no information sheet; both callbacks below test for that.
  taskmodel::TReport *info = task.ReportByName(task.InfoSheetCode());
  model::TTaskOptionCompiles compiles;
  // Carries the condition texts (zzexp) into the compiler's structure and the compiled code
  // (hzexp) back. CellVisible travels through the CellHide fields in both directions, so the pairs
  // must be kept together. Without an information sheet the code stays as it was.
  compiles.Conditions = [&compiler, info](taskmodel::TVisibilityExps &exps) {
    if (!info)
      return;
    formula::TVisibleEditConditions conditions;
    conditions.RowText = exps.RowVisible.zzexp;
    conditions.ColText = exps.ColVisible.zzexp;
    conditions.CellEditText = exps.CellEdit.zzexp;
    conditions.CellHideText = exps.CellVisible.zzexp;
    formula::CompileVisibleAndEditConditions(compiler, *info, conditions);
    exps.RowVisible.hzexp = conditions.RowCode;
    exps.ColVisible.hzexp = conditions.ColCode;
    exps.CellEdit.hzexp = conditions.CellEditCode;
    exps.CellVisible.hzexp = conditions.CellHideCode;
  };
  // With no information sheet to check against, a condition passes as valid.
  compiles.Condition = [&compiler, info](const std::string &condition, const std::string &title,
                                         std::string &error) {
    if (!info)
      return true;
    const bool boxes = compiler.MessageBoxes();
    // Message boxes are off during the check so that a raised error reaches the dialog through the
    // error argument. The earlier setting is put back afterwards.
    compiler.SetMessageBoxes(false);
    bool valid = false;
    try {
      valid = formula::CheckConditionSyntax(compiler, *info, condition, title);
    } catch (const rtl::Exception &raised) {
      error = raised.Message;
    }
    compiler.SetMessageBoxes(boxes);
    return valid;
  };
  // A copy, because the dialog may change TaskFolder. If the two differ afterwards, the sheets
  // shown in windows forget their old file paths.
  const std::string folder = task.TaskFolder;
  // One undo step keeps the task's settings as they were.
  const bool confirmed = model::RunTaskUndoable(task, model::TaskOptionsUndoText, [&] {
    return model::forms::ShowTaskOptions(task, compiles, &frame_, [&task](QWidget *owner) {
      if (model::TRPForm *infoSheet = task.InfoSheet())
        editor::EditExtensionValues(*infoSheet, "task", owner);
    });
  });
  if (!confirmed)
    return false;
  // A renamed task folder: every sheet saved alone goes to its new file.
  if (task.TaskFolder != folder)
    for (int i = 0; i < task.SheetCount(); ++i)
      if (model::TRPForm *sheet = task.Sheet(i))
        if (editor::TRPForm *shown = window->WindowOf(*sheet))
          shown->Surface().SheetFile.clear();
  window->RefreshTree();
  return true;
}

// The caller must keep the returned object, since the installed commands point into it.
std::unique_ptr<TAuditCommands> InstallAuditCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TAuditCommands>(frame, tasks);
}

} // namespace designer::shell
