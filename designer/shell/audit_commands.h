// "报表审核定义(&C)" runs the check formula list of the current sheet in one
// undo step "<sheet>:审核公式"; "任务属性(&T)..." runs the task options
// dialog, its conditions compiled against the information sheet.
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TAuditCommands {
public:
  TAuditCommands(TMainForm &frame, TTaskCommands &tasks);
  TAuditCommands(const TAuditCommands &) = delete;
  TAuditCommands &operator=(const TAuditCommands &) = delete;

  // True when the checks were saved.
  bool EditSheetAudits();
  // True on OK.
  bool EditTaskOptions();

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

std::unique_ptr<TAuditCommands> InstallAuditCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
