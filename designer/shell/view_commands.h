// The view commands of the sheets: "正常" to "分析区指标公式" choose what
// the data cells of every open sheet show (the sheet's display mode) and
// "打印颜色" switches the task between its screen colours and its print
// colours. Each repaints the task's sheet windows.
#pragma once

namespace designer::shell {

class TMainForm;
class TTaskCommands;

// Gives the frame the commands; they work on the task window that `tasks`
// holds at the time, and do nothing without one.
void InstallViewCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
