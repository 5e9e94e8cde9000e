// "分组表元设置" of the sheet pop-up on list queries: the grouping basis of
// the current cell in the runtime's dialog "分组设置", compiled against the
// list's source sheet, as one undo step.
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

inline constexpr const char *GroupCellCommand = "SetGroupCell";

class TGroupCellCommands {
public:
  TGroupCellCommands(TMainForm &frame, TTaskCommands &tasks);
  void EditGroupCell();

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

std::unique_ptr<TGroupCellCommands> InstallGroupCellCommands(TMainForm &frame,
                                                             TTaskCommands &tasks);

} // namespace designer::shell
