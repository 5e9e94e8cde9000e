// The main window's commands over the open task's logs, data sets and
// periods: the change-log viewer, the same-unit data set, the comparison
// of periods' units and the choice of the task a period is sent to. Each
// posts the workbook's edits first.
#pragma once

namespace runtime {

class TMainForm;

// Gives the commands their work (TMainForm::SetCommandHandler).
void WireTaskToolCommands(TMainForm &form);

} // namespace runtime
