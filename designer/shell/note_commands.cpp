/*
 * Ties the "aImportNote" command to the notes import: the handler looks up the task window when it
 * is run, does nothing without one, and otherwise hands its task and the frame to the model's
 * import routine.
 */
#include "designer/shell/note_commands.h"

#include "designer/model/forms/design_runs.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"

namespace designer::shell {

TNoteCommands::TNoteCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  frame_.InstallCommand("aImportNote", [this] { ImportNotes(); });
}

void TNoteCommands::ImportNotes() {
  if (TChildForm *window = tasks_.Window())
    model::forms::ImportNotes(window->Task(), &frame_);
}

std::unique_ptr<TNoteCommands> InstallNoteCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TNoteCommands>(frame, tasks);
}

} // namespace designer::shell
