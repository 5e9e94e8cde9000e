#include "designer/shell/sheet_edit_commands.h"

#include "designer/editor/custom_propertys_form.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"

namespace designer::shell {

TSheetEditCommands::TSheetEditCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  frame_.InstallCommand("CustomProps", [this] { EditCustomProperties(); });
}

std::unique_ptr<TSheetEditCommands> InstallSheetEditCommands(TMainForm &frame,
                                                             TTaskCommands &tasks) {
  return std::make_unique<TSheetEditCommands>(frame, tasks);
}

void TSheetEditCommands::EditCustomProperties() {
  if (TChildForm *window = tasks_.Window())
    editor::EditCustomPropertyDeclarations(window->Task(), &frame_);
}

} // namespace designer::shell
