// "浮动设置": the float definition of the current cell of a floating
// statistics sheet through "浮动属性设置", as one undo step that keeps the
// whole sheet; an accepted definition joins the sheet's floating rows
// (columns) and completes the area's condition.
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TFloatCommands {
public:
  TFloatCommands(TMainForm &frame, TTaskCommands &tasks);
  void EditFloatSettings();

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

std::unique_ptr<TFloatCommands> InstallFloatCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
