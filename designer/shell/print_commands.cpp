/*
 * Connects three frame commands to the print preview and the print options dialog for the task's
 * current sheet. Both paths first need a current sheet and then a printer, so without a sheet no
 * printer message appears. Preview wraps the dialog in an undo step, while the options path opens
 * none here and passes on all the sheet windows of the task.
 */
#include "designer/shell/print_commands.h"

#include "designer/common/design_boxes.h"
#include "designer/editor/print_dialogs.h"
#include "designer/editor/print_view.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

namespace {

inline constexpr const char *PrintSettingsUndoText = "打印设置";

// Shows the error box itself, so callers simply return on false.
bool PrinterThere() {
  if (editor::PrinterAvailable())
    return true;
  common::ShowDesignerBox(surface::NoPrinterText, surface::PrintCaption, common::BoxError);
  return false;
}

} // namespace

TPrintCommands::TPrintCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  frame_.InstallCommand("PrintView", [this] { Preview(); });
  frame_.InstallCommand("PrintRP", [this] { PrintOptions(true); });
  frame_.InstallCommand("SetPage", [this] { PrintOptions(false); });
}

void TPrintCommands::PrintOptions(bool withContent) {
  editor::TRPForm *current = CurrentSheetOfTask(tasks_);
  if (!current || !PrinterThere())
    return;
  editor::ShowPrintOptions(*current, tasks_.Window()->SheetWindows(), withContent);
  current->viewport()->update();
}

void TPrintCommands::Preview() {
  editor::TRPForm *current = CurrentSheetOfTask(tasks_);
  if (!current || !PrinterThere())
    return;
  taskmodel::BeginUndoOperation(PrintSettingsUndoText);
  // Recorded before the preview opens, so the step holds the sheet as it was before any setting is
  // changed there.
  model::RecordSheetUndo(current->Sheet());
  bool shown = false;
  try {
    shown = editor::ShowPrintPreview(current->Surface());
  } catch (...) {
    // The exception ends here: shown stays false, so the step below is still closed, with false.
    common::ShowErrorTopmost(surface::PreviewFailedText);
  }
  taskmodel::EndUndoOperation(shown);
  current->viewport()->update();
}

std::unique_ptr<TPrintCommands> InstallPrintCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TPrintCommands>(frame, tasks);
}

} // namespace designer::shell
