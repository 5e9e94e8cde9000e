#include "designer/shell/cross_task_commands.h"

#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/forms/cross_task_fetch_form.h"
#include "designer/formula/project_sheets.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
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
  const model::TSel sel = grid.SelectionOrBlock();
  std::vector<taskmodel::TMainCell *> cells;
  for (int row = sel.Top; row <= sel.Bottom; ++row)
    for (int col = sel.Left; col <= sel.Right; ++col) {
      const model::TRPCell *cell = grid.Cell(row, col);
      if (!cell || !cell->IsMainCell())
        continue;
      if (cell->IsFixed()) {
        designer::common::ShowErrorTopmost(FixedCellNoFormulaText);
        return;
      }
      const char type = cell->Data().DataKind();
      if (type != 'I' && type != 'N') {
        designer::common::ShowErrorTopmost(NumericOnlyFetchText);
        return;
      }
      if (taskmodel::TMainCell *main = report.CoveringMainCellAt(row - 1, col - 1))
        cells.push_back(main);
    }
  if (cells.empty())
    return;
  formula::TProjectSheets sheets(task);
  formula::TProjectMessages messages;
  formula::TDesignCompiler compiler(sheets, &messages);
  taskmodel::BeginUndoOperation(formula::CrossTaskCaption);
  bool confirmed = false;
  try {
    confirmed = formula::forms::ShowCrossTaskFetch(
        compiler, report, cells,
        formula::FetchTaskRows(task.Header, &units::InstalledTasks(), task.TaskFolder),
        task.TaskFolder, task.Options().Option.UserIdTitle, &frame_,
        [this](std::function<void(const std::string &)> listener) {
          frame_.SetChannelListener(std::move(listener));
        });
  } catch (...) {
    taskmodel::EndUndoOperation(false);
    throw;
  }
  taskmodel::EndUndoOperation(confirmed);
  if (confirmed)
    current->Surface().SetModified(true);
  current->viewport()->update();
}

} // namespace designer::shell
