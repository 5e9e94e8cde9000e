// "导入填报说明": the open task's fill-in notes read from a text file
// (designer/model/forms/design_runs.h).
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TNoteCommands {
public:
  TNoteCommands(TMainForm &frame, TTaskCommands &tasks);
  void ImportNotes();

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

std::unique_ptr<TNoteCommands> InstallNoteCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
