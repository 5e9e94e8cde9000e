// "任务属性" as the main window runs it: the property dialog with the
// program's own services behind its hooks (the close-audit check and
// editor, the window's print-empty switch).
#pragma once

namespace runtime {

class ICommandHost;
struct TTaskPropHooks;

// The dialog's hooks over the open task of the window; printEmpty is the
// flag the dialog shows and changes.
TTaskPropHooks MainFormTaskPropHooks(ICommandHost &form, bool &printEmpty);

// Runs the dialog on the open task; true when confirmed. A confirmed
// print-empty choice reaches the window's command and its printing.
bool EditOpenTaskProperties(ICommandHost &form);

} // namespace runtime
