/*
 * Gathers the main cells under the current selection, lets the cross-task dialog work on them with
 * a formula compiler for the open task, and closes the whole run as one undo operation. It stops
 * early, before any undo operation is opened, when there is no sheet, the selection is not
 * accepted or no main cell is found.
 */
#include "designer/shell/cross_task_commands.h"

#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/forms/cross_task_fetch_form.h"
#include "designer/formula/project_sheets.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/task_cell_fetch.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace designer::shell {

TCrossTaskCommands::TCrossTaskCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  frame_.InstallCommand("gettaskzb", [this] { FetchFromOtherTask(); });
}

TCrossTaskCommands::~TCrossTaskCommands() = default;

std::unique_ptr<TCrossTaskCommands> InstallCrossTaskCommands(TMainForm &frame,
                                                             TTaskCommands &tasks) {
  return std::make_unique<TCrossTaskCommands>(frame, tasks);
}

void TCrossTaskCommands::FetchFromOtherTask() {
  TChildForm *window = tasks_.Window();
  editor::TRPForm *current = window ? window->CurrentSheetWindow() : nullptr;
  if (!current)
    return;
  model::TRpProject &task = window->Task();
  const model::TRPdatagrid &grid = current->Sheet().Grid();
  taskmodel::TReport &report = current->Sheet().Report();
  if (!surface::CanGetTaskCells(grid, true))
    return;
  std::vector<taskmodel::TMainCell *> cells;
  // Grid cells count from 1 and the report from 0, so the cell at (3, 2) is looked up at (2, 1).
  // Cells no main cell covers are left out.
  for (model::TRPCell *cell : surface::CollectSelectedCells(grid))
    if (taskmodel::TMainCell *main = report.CoveringMainCellAt(cell->Row() - 1, cell->Col() - 1))
      cells.push_back(main);
  if (cells.empty())
    return;
  formula::TProjectSheets sheets(task);
  formula::TProjectMessages messages;
  // The compiler is given the sheets and the messages declared above, which therefore have to
  // outlive it.
  formula::TDesignCompiler compiler(sheets, &messages);
  taskmodel::BeginUndoOperation(formula::CrossTaskCaption);
  bool confirmed = false;
  // An exception must not leave the undo operation open, so it is closed as unconfirmed before the
  // exception travels on.
  try {
    confirmed = formula::forms::ShowCrossTaskFetch(
        compiler, report, cells,
        formula::FetchTaskRows(task.Header, &units::InstalledTasks(), task.TaskFolder),
        task.TaskFolder, task.Options().Option.UserIdTitle, &frame_,
        [this](std::function<void(const std::string &)> listener) {
          // The dialog supplies the listener, and the frame's channel then passes the picked texts
          // to it.
          frame_.SetChannelListener(std::move(listener));
        });
  } catch (...) {
    taskmodel::EndUndoOperation(false);
    throw;
  }
  taskmodel::EndUndoOperation(confirmed);
  frame_.InvalidateStates();
  if (confirmed)
    current->Surface().SetModified(true);
  current->viewport()->update();
}

} // namespace designer::shell
