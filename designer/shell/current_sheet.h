// The sheet the frame's sheet commands work on: the single-sheet
// workspace's current sheet while the clerk works there, else the task
// window's current sheet; nullptr when neither shows one.
#pragma once

#include "designer/shell/task_commands.h"
#include "designer/shell/task_seam.h"
#include "designer/shell/task_window.h"

namespace designer::shell {

editor::TRPForm *CurrentSheetOfTask(const TTaskCommands &tasks);

// What the frame's command states read of a shown sheet; `barsSelected`
// when the header bars hold a selection of whole rows or columns.
void ReadSheetState(const editor::TRPForm &view, bool barsSelected, TSheetState &state);

} // namespace designer::shell
