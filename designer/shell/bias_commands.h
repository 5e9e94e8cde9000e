// "设置斜线(&O)": the diagonal lines and texts of the current sheet's
// current cell (or of every main cell of the selected block) through
// "设置斜线固定表元", as one undo step "设置斜线".
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TBiasCommands {
public:
  TBiasCommands(TMainForm &frame, TTaskCommands &tasks);
  void EditBiasCell();

private:
  TTaskCommands &tasks_;
};

std::unique_ptr<TBiasCommands> InstallBiasCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
