// The sub-menus the main menu fills as it opens: under "报表" the entries
// that add a unit under a summary unit ("录入报表", mInputData) and the
// targets of "结转到..." (mSendDatato); under "工具" the sources of
// "从关系任务中拷贝数据" (mCopyDataFromTasks). Copying between related tasks
// comes with the task-relations part (SetRelationMenuFill): until then each
// of those two menus holds one entry that says so.
#pragma once

#include <functional>

class QMenu;

namespace runtime {

class ICommandHost;

inline constexpr const char *TaskRelationsPart = "任务对应关系";
// The one entry of the relation menus while that part is missing.
inline constexpr const char *TaskRelationsEntryText = "任务对应关系部分本版本尚未提供";
inline constexpr const char *SendDataToFeature = "结转到目的任务";
inline constexpr const char *CopyFromTasksFeature = "从关系任务中拷贝数据";

// "录入报表": the two add-lower-unit entries, enabled only while the open
// task allows entering lower units (AllowInputSubNodeData) and the current
// unit is a summary unit, shown only then; "结转到...": enabled iff it has
// entries.
void FillReportMenus(ICommandHost &form);
// "从关系任务中拷贝数据": enabled iff it has entries.
void FillToolMenus(ICommandHost &form);

// The entries of a relation menu once the task-relations part is there
// (sendTo: "结转到...", else "从关系任务中拷贝数据"); until it installs one
// the menu holds the missing-part entry. Once per program.
using TRelationMenuFill = std::function<void(ICommandHost &form, QMenu &menu, bool sendTo)>;
void SetRelationMenuFill(TRelationMenuFill fill);

} // namespace runtime
