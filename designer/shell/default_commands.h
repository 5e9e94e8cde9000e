// Numeric cells set to the task's default ("报表数值指标设为默认值" and the
// three task-wide commands of "任务(&P)/数值指标默认值") and the 万元 to 元
// change of the task ("万元表转成角分表"), one undo step each.
#pragma once

#include <memory>
#include <vector>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TDefaultCommands {
public:
  TDefaultCommands(TMainForm &frame, TTaskCommands &tasks);

  void SheetToDefault();
  // The task's sheets of the given kinds.
  void TaskToDefault(const char *undo, const std::vector<int> &kinds);
  void ConvertToYuan();

private:
  TTaskCommands &tasks_;
};

std::unique_ptr<TDefaultCommands> InstallDefaultCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
