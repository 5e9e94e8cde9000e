// The sheet's print commands of the frame: "打印预览(&V)" opens the print
// view on the task window's current sheet as one undo step "打印设置";
// "打印(&P)" and "页面设置(&U)" open "打印参数设置", with and without what
// to print. Every command first refuses when no printer (native or PDF
// file) is there.
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TPrintCommands {
public:
  TPrintCommands(TMainForm &frame, TTaskCommands &tasks);
  void Preview();
  void PrintOptions(bool withContent);

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

// Gives the frame its print commands; they live as long as the returned
// object, which the task commands outlive.
std::unique_ptr<TPrintCommands> InstallPrintCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
