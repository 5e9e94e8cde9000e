/*
 * Binds each display mode action to a handler that switches the current mode and every sheet
 * window of the open task.
 */
#include "designer/shell/display_modes.h"

#include "designer/editor/sheet_view.h"
#include "designer/shell/action_table.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/cell_edit_rules.h"

namespace designer::shell {

void InstallDisplayModeCommands(TMainForm &frame) {
  for (std::size_t i = 0; i < DisplayModeActions.size(); ++i) {
    // The position in DisplayModeActions decides the mode: index 0 sets mode 1, so reordering that
    // table renumbers the modes.
    const auto mode = static_cast<std::uint8_t>(i + 1);
    frame.InstallCommand(DisplayModeActions[i], [mode] {
      surface::SetCurrentCellDisplayMode(mode);
      TTaskCommands *commands = TaskCommands();
      if (!commands || !commands->Window())
        return;
      for (editor::TRPForm *sheet : commands->Window()->SheetWindows()) {
        sheet->CloseCellEditor();
        sheet->Surface().CellDisplayMode = mode;
        sheet->viewport()->update();
      }
    });
  }
}

} // namespace designer::shell
