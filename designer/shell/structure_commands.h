// The task-structure commands of the frame: "用户代码结构" edits the open
// task's unit-code structure with the dialog the runtime shows too, and
// marks the task changed on OK; "报表属性" edits the current sheet's
// properties, its tab and tree node following a new code; "新建报表" adds
// a sheet of a chosen kind and size; "调整报表顺序" orders the sheets;
// "整理收藏夹" keeps the sheet template library.
#pragma once

#include <memory>
#include <string>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TStructureCommands {
public:
  // Also gives the query-list wizard its indicator picker over the design
  // task, taken back when the commands go.
  TStructureCommands(TMainForm &frame, TTaskCommands &tasks);
  ~TStructureCommands();
  TStructureCommands(const TStructureCommands &) = delete;
  TStructureCommands &operator=(const TStructureCommands &) = delete;

  // True on OK.
  bool EditCodeStructure();
  bool EditSheetProperties();
  // "新建报表": a sheet of the kind and size chosen, listed in the task and
  // shown.
  bool NewSheet();
  // "调整报表顺序": the information sheet first, then the order chosen; the
  // tabs and the tree follow.
  bool OrderSheets();

  // The template library "整理收藏夹" keeps; empty: the installation's,
  // read-only, with the user's own (UserTemplateFolder, empty: the user's
  // settings folder's). Set alone, TemplateFolder is the user's.
  std::string TemplateFolder;
  std::string UserTemplateFolder;

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

std::unique_ptr<TStructureCommands> InstallStructureCommands(TMainForm &frame,
                                                             TTaskCommands &tasks);

} // namespace designer::shell
