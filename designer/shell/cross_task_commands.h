// "跨任务取数": the selected numeric data cells of the current sheet get
// formulas fetching cells of a related task, picked in a second copy of
// the program (designer/formula/forms/cross_task_fetch_form.h). The picks
// reach the dialog through the frame's channel.
#pragma once

#include <memory>

#include "designer/surface/task_cell_fetch.h"

namespace designer::shell {

class TMainForm;
class TTaskCommands;

using surface::FixedCellNoFormulaText;
using surface::NumericOnlyFetchText;

class TCrossTaskCommands {
public:
  TCrossTaskCommands(TMainForm &frame, TTaskCommands &tasks);
  ~TCrossTaskCommands();
  TCrossTaskCommands(const TCrossTaskCommands &) = delete;
  TCrossTaskCommands &operator=(const TCrossTaskCommands &) = delete;

  void FetchFromOtherTask();

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

std::unique_ptr<TCrossTaskCommands> InstallCrossTaskCommands(TMainForm &frame,
                                                             TTaskCommands &tasks);

} // namespace designer::shell
