/*
 * Installs one command for each entry of DisplayModeActions and one for the print colours. Each
 * handler asks `tasks` for its window when it runs, changes state held in the task (the sheets'
 * DisplayMode or the stored colour option), sets the action's check mark and repaints the sheet
 * windows last, so that they draw from the new state.
 */
#include "designer/shell/view_commands.h"

#include <QAction>

#include "designer/editor/sheet_view.h"
#include "designer/model/model_project.h"
#include "designer/shell/action_table.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/cell_edit_rules.h"

namespace designer::shell {

namespace {

void RepaintSheets(TChildForm &window) {
  for (editor::TRPForm *sheet : window.SheetWindows())
    sheet->viewport()->update();
}

} // namespace

void InstallViewCommands(TMainForm &frame, TTaskCommands &tasks) {
  for (std::size_t i = 0; i < DisplayModeActions.size(); ++i) {
    const std::string name = DisplayModeActions[i];
    // The name is captured by value because the loop variable ends with its pass; `frame` and
    // `tasks` are held by reference and must outlive the command.
    frame.InstallCommand(name, [&frame, &tasks, name, i] {
      // Modes count from 1 in table order, so reordering DisplayModeActions changes the mode each
      // action sets.
      const auto mode = static_cast<std::uint8_t>(i + 1);
      // Sheets opened later show it too.
      surface::SetCurrentCellDisplayMode(mode);
      TChildForm *window = tasks.Window();
      if (!window)
        return;
      for (editor::TRPForm *view : window->SheetWindows())
        view->CloseCellEditor();
      model::TRpProject &task = window->Task();
      for (int k = 0; k < task.SheetCount(); ++k)
        if (model::TRPForm *sheet = task.Sheet(k))
          sheet->DisplayMode = mode;
      if (QAction *action = frame.Action(name))
        action->setChecked(true);
      RepaintSheets(*window);
    });
  }
  frame.InstallCommand("aPrintColor", [&frame, &tasks] {
    TChildForm *window = tasks.Window();
    if (!window)
      return;
    model::TRpProject &task = window->Task();
    // The choice is one of the task's stored options.
    task.Options().PrintColorState = !task.Options().PrintColorState;
    task.Modified = true;
    if (QAction *action = frame.Action("aPrintColor"))
      action->setChecked(task.Options().PrintColorState);
    RepaintSheets(*window);
  });
}

} // namespace designer::shell
