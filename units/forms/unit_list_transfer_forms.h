// The unit-list editor's bulk commands as the editor window calls them:
// text import and export, import from another task, emptying the list and
// carrying the tree into the report data. Each asks what it needs, works
// on the editor's open list (unit_list_transfer.h) and shows its result;
// the editor rebuilds its tree when one answers true. Failures are raised
// with their message for the editor to show; a cancelled question or file
// choice answers false.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "units/list/unit_list_transfer.h"

class QMenu;
class QWidget;

namespace calc {
class TTaskCalc;
}

namespace units::forms {

inline constexpr const char *NoActiveTaskText = "无活动任务";

// The question "用户：…存在，是否覆盖此用户？" in the question box with
// "以后不再询问", "覆盖" and "忽略".
TOverwriteReply AskOverwriteInBox(QWidget *owner, const std::string &message);

// "从文本文件导入" under the summary unit `defaultParent`; the list is
// tidied afterwards. True when the list changed.
bool RunImportUnitListText(QWidget *owner, TUnitListBulk &bulk, const std::string &defaultParent);
// "导出到文本文件" / "导出未上报单位": the chosen tree units with their
// descendants, or with no units every unit of the list. True when a file
// was written.
bool RunExportUnitList(QWidget *owner, TUserList &list,
                       const std::vector<std::pair<std::string, std::string>> &units,
                       const TUnitListExportFilter &accept);
// The submenu "从其他任务导入": one item per other task, or the disabled
// NoActiveTaskText; an item calls `chosen` with its task.
void FillImportTaskMenu(QMenu &menu, const std::vector<TTaskEntry> &tasks,
                        const std::function<void(const TTaskEntry &)> &chosen);
// Imports the task's unit list; true when the list changed.
bool RunImportFromTask(QWidget *owner, TUnitListBulk &bulk, const TTaskEntry &task);
// "清空报表户" after the question; the list is tidied. True when emptied.
bool RunClearUnitList(QWidget *owner, TUnitListBulk &bulk);
// "整理报表树型结构": the list's parent codes into the unit directory of
// the periods the user chooses. True when records changed.
bool RunTransferUnitTree(QWidget *owner, calc::TTaskCalc &calc, TUnitListBulk &bulk);

} // namespace units::forms
