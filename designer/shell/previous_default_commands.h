// "缺省值取上期数" of the menu "定义(&D)": the current sheet's numeric cells
// default to their previous period's values, one undo step.
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TPreviousDefaultCommands {
public:
  TPreviousDefaultCommands(TMainForm &frame, TTaskCommands &tasks);
  void SetPreviousPeriodDefaults();

private:
  TTaskCommands &tasks_;
};

std::unique_ptr<TPreviousDefaultCommands> InstallPreviousDefaultCommands(TMainForm &frame,
                                                                         TTaskCommands &tasks);

} // namespace designer::shell
