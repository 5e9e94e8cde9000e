// The unit panel's pop-up menus: "PopupMenu3" over the unit list and
// "PopupMenu4" over the unit tree. Both carry the pane's unit commands and
// the menu "复制数据集到", which copies the shown set's units of the
// current period into another data set and then shows that set; the
// tree's also offers adding a unit under the current summary unit.
#pragma once

#include <string>
#include <vector>

class QMenu;

namespace taskmodel {
class TTask;
}

namespace runtime {

class TMainForm;

inline constexpr const char *CopyDataSetMenuText = "复制数据集到";
inline constexpr const char *NewDataSetEntryText = "新建数据集...";
inline constexpr const char *CopyTargetPromptText = "目的数据集";

// The sets offered as copy targets: every folder under the task's data
// root but "main", "main_ph" and "main_ss" (any case) and the same-unit
// sets, in the order the folder lists them.
std::vector<std::string> CopyTargetDataSets(const taskmodel::TTask &task);

// Makes both menus and hangs them on the panel's grid and tree.
void CreateUnitPanelMenus(TMainForm &form);

// Refills the copy menu: hidden without a task and when the one unit to
// act on is a base unit; else one entry per target set (data 1), then
// "新建数据集..." (data 0) behind a separator when sets stand before it.
void BuildCopyDataSetMenu(TMainForm &form, QMenu &menu);

// The entries that add a summary ("9") or a base unit ("0") under the
// summary unit reports are added under: the current unit when it is one,
// else its parent summary unit of the period, else the own unit.
void FillAddLowerUnitMenu(TMainForm &form, QMenu &menu);

} // namespace runtime
