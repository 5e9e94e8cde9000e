// Undo of the task's own settings: "修改任务属性" (the task options),
// "编辑计算指标" (the calculated indicators), "关联任务" (the related
// tasks), "定义用户代码结构" (the unit-code structure) and "调整报表顺序"
// (the order of the sheets). A step keeps the task file's header as it
// stood (without the sheet list) and the two registration values the task options write into
// "Task.ini" at once; putting it back writes "Task.ini" again when those
// differ; the sheet-order step keeps the order of the listed sheets too.
// The sheets themselves, the task's name and folder (a renamed folder stays
// renamed) and the note and survey files are not part of it.
#pragma once

#include <functional>
#include <string>

namespace designer::model {

class TRpProject;

inline constexpr const char *TaskOptionsUndoText = "修改任务属性";
inline constexpr const char *CalcItemsUndoText = "编辑计算指标";
inline constexpr const char *RelatedTasksUndoText = "关联任务";
inline constexpr const char *CodeStructureUndoText = "定义用户代码结构";
inline constexpr const char *SheetOrderUndoText = "调整报表顺序";

// The task is known to the steps from its making to its end: a step never
// writes into a task made later at the address of one it recorded.
void AttachTaskUndo(TRpProject &task);
void DetachTaskUndo(TRpProject &task);

// Records the task's settings in the open operation; nothing when none is
// open.
void RecordTaskUndo(TRpProject &task);

// Opens the step, records the task, runs the operation: the step is kept
// when it gives true, dropped when it gives false or raises.
bool RunTaskUndoable(TRpProject &task, const std::string &description,
                     const std::function<bool()> &operation);

// Counts the task steps put back (undone or redone), so that a window can
// tell whether to show the task afresh.
int TaskStepsApplied();

} // namespace designer::model
