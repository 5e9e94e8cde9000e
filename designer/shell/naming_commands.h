// The frame's naming commands (menu "编辑(&E)/自动命名"): indicator names
// of data cells made from their titles for the current sheet, its block or
// every data sheet of the task, and cleared; field names made from the
// indicator names and cleared. Each is one undo step; a naming that fails
// (its rules cannot be read) says why instead of reporting success.
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

inline constexpr const char *AutoNameSheetDoneText = "已自动命名当前表！";
inline constexpr const char *AutoNameBlockDoneText = "以自动命名表元块！";
inline constexpr const char *FieldNamesLockedText = "任务已注册，不能修改字段名！";

class TNamingCommands {
public:
  TNamingCommands(TMainForm &frame, TTaskCommands &tasks);

  void NameSheet();
  void NameBlock();
  void NameTask();
  void ClearBlockNames();
  void ClearTaskNames();
  void NameFields();
  void ClearSheetFieldNames();
  void ClearTaskFieldNames();

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

std::unique_ptr<TNamingCommands> InstallNamingCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
