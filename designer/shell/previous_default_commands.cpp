/*
 * Fills the current sheet's default values from the previous period as one undoable operation. The
 * constructor hooks the frame's command to the setter, which finds the current sheet, hands it to
 * the surface code together with the task's formula hooks, and gets back a count of changes. That
 * count decides how the undo step closes and whether the surface is marked modified.
 */
#include "designer/shell/previous_default_commands.h"

#include "designer/editor/sheet_view.h"
#include "designer/formula/cell_formula_hooks.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/surface/previous_defaults.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

TPreviousDefaultCommands::TPreviousDefaultCommands(TMainForm &frame, TTaskCommands &tasks)
    : tasks_(tasks) {
  // The installed lambda keeps this object's address, so the object has to live as long as the
  // frame can run the command.
  frame.InstallCommand(surface::PreviousDefaultsCommand, [this] { SetPreviousPeriodDefaults(); });
}

void TPreviousDefaultCommands::SetPreviousPeriodDefaults() {
  editor::TRPForm *view = CurrentSheetOfTask(tasks_);
  if (!view || !view->Sheet().Project())
    return;
  model::TRPForm &sheet = view->Sheet();
  const formula::TProjectCellFormulas formulas(*sheet.Project());
  taskmodel::BeginUndoOperation(surface::PreviousDefaultsUndoCaption);
  int changed = 0;
  try {
    changed = surface::SetPreviousPeriodDefaults(sheet, formulas.Hooks());
  } catch (...) {
    // The step must be closed on this path too; otherwise it would stay open while the exception
    // travels on.
    taskmodel::EndUndoOperation(false);
    throw;
  }
  taskmodel::EndUndoOperation(changed > 0);
  if (changed)
    view->Surface().SetModified(true);
  view->viewport()->update();
}

std::unique_ptr<TPreviousDefaultCommands> InstallPreviousDefaultCommands(TMainForm &frame,
                                                                         TTaskCommands &tasks) {
  return std::make_unique<TPreviousDefaultCommands>(frame, tasks);
}

} // namespace designer::shell
