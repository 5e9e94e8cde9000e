// The sheet the frame's sheet commands work on: the task window's current
// sheet, nullptr without an open task.
#pragma once

#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"

namespace designer::shell {

inline editor::TRPForm *CurrentSheetOfTask(const TTaskCommands &tasks) {
  TChildForm *window = tasks.Window();
  return window ? window->CurrentSheetWindow() : nullptr;
}

} // namespace designer::shell
