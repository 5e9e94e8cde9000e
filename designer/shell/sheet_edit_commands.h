// The frame's commands of the sheet editor's dialogs over the open task and
// its current sheet: "自定义属性" (the task's custom property
// declarations).
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TSheetEditCommands {
public:
  TSheetEditCommands(TMainForm &frame, TTaskCommands &tasks);
  TSheetEditCommands(const TSheetEditCommands &) = delete;
  TSheetEditCommands &operator=(const TSheetEditCommands &) = delete;

  void EditCustomProperties();

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

// Gives the frame these commands; they live as long as the returned
// object, which the task commands outlive.
std::unique_ptr<TSheetEditCommands> InstallSheetEditCommands(TMainForm &frame,
                                                             TTaskCommands &tasks);

} // namespace designer::shell
