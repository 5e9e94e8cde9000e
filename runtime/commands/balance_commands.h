// The main window's commands over rounding balance's settings and root
// cells: "舍位平衡参数" (the task's settings dialog), "设置舍位平衡根表元"
// (the roots found anew), "醒目显示舍位平衡根表元" (the sheets show them) and
// the delayed roots of the selected cells. Balancing itself belongs to the
// totals.
#pragma once

namespace runtime {

class ICommandHost;
class TCommandRegistry;

// Gives the commands their work (ICommandHost::SetCommandHandler).
void InstallBalanceCommands(TCommandRegistry &registry);

} // namespace runtime
