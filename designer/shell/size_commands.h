// The frame's size commands of the current sheet, each through the size
// dialog in points and centimetres: "设置行高(&H)" and "设置列宽(&W)" for
// the selected rows or columns (else the current cell's block), "设置左边空(&L)"
// and "设置上边空(&T)" for the grid's offset on the sheet; each change is
// one undo step.
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TSizeCommands {
public:
  TSizeCommands(TMainForm &frame, TTaskCommands &tasks);
  void LineSize(bool rows);
  void GridMargin(bool left);

private:
  TTaskCommands &tasks_;
};

std::unique_ptr<TSizeCommands> InstallSizeCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
