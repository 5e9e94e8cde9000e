/*
 * Binds the grouping command to the current cell of a sheet that offers it. The sheet's source
 * report is found first, then a compiler over the whole project is set up and lent to the grouping
 * dialog through a callback, and the result decides whether the sheet is marked modified.
 */
#include "designer/shell/group_cell_commands.h"

#include "analysis/forms/group_basis_form.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/design_compiler.h"
#include "designer/formula/project_sheets.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/indicator_commands.h"
#include "designer/shell/main_form.h"
#include "designer/surface/group_cells.h"

namespace designer::shell {

TGroupCellCommands::TGroupCellCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  frame.InstallCommand(GroupCellCommand, [this] { EditGroupCell(); });
}

void TGroupCellCommands::EditGroupCell() {
  editor::TRPForm *view = CurrentSheetOfTask(tasks_);
  if (!view || !surface::ShowsGroupCellItem(view->Sheet()))
    return;
  model::TRPForm &sheet = view->Sheet();
  taskmodel::TReport *source = model::ListSourceReport(sheet);
  // Without a source report or a project there is nothing to compile the basis against, so the
  // user gets a message instead of the dialog.
  if (!source || !sheet.Project()) {
    designer::common::ShowErrorTopmost(ListSourceMissingText);
    return;
  }
  formula::TProjectSheets sheets(*sheet.Project());
  formula::TProjectMessages messages;
  formula::TDesignCompiler compiler(sheets, &messages);
  surface::TProjectGroupBasis task(*sheet.Project(), compiler);
  // EditCurrentGroupCell calls back with the basis to edit, and the callback's bool reports the
  // dialog's outcome. The callback captures locals by reference, so it must not outlive this call.
  const bool changed = surface::EditCurrentGroupCell(sheet, [&](taskmodel::TGroupDefCell &basis) {
    return analysis::forms::EditGroupBasis(task, source, basis, &frame_);
  });
  if (changed)
    view->Surface().SetModified(true);
  view->viewport()->update();
}

std::unique_ptr<TGroupCellCommands> InstallGroupCellCommands(TMainForm &frame,
                                                             TTaskCommands &tasks) {
  return std::make_unique<TGroupCellCommands>(frame, tasks);
}

} // namespace designer::shell
