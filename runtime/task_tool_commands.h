// The main window's commands over the open task's logs, data sets and
// periods: the change-log viewer, choosing and deleting data sets, the
// same-unit data set, the comparison of periods' units and the choice of
// the task a period is sent to. Each but the deletion posts the workbook's
// edits first.
#pragma once

#include <string>

namespace taskmodel {
class TTask;
}

namespace runtime {

class TMainForm;

// The captions of the main-menu item bound to the command and of its
// parents, outermost first, without accelerator marks, joined by the
// separator; empty when no menu item holds the command.
std::string MainMenuPathOf(TMainForm &form, const char *command,
                           const std::string &separator = "|");

// Both tasks have as many data reports and, report by report in list
// order, the same table layout (field names, types, widths, decimals).
bool SameStructureTasks(const taskmodel::TTask &a, const taskmodel::TTask &b);

// Gives the commands their work (TMainForm::SetCommandHandler).
void WireTaskToolCommands(TMainForm &form);

} // namespace runtime
