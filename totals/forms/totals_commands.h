// The main window's totals commands, given to the runtime through its
// command door: "汇总" (aSum) over the unit tree from the current unit, and
// "多期汇总" (aBatchSum) of the own unit over several periods.
#pragma once

#include <string>

namespace runtime {
class ICommandHost;
class TCommandRegistry;
} // namespace runtime

namespace totals {

inline constexpr const char *SelectiveSumQuestion = "您选择了多户报表,是否执行选择汇总?";
inline constexpr const char *ResumQuestion = "您需要重新汇总\"%s\"吗？";
inline constexpr const char *NewSumQuestion = "系统将产生\"%s\"的汇总报表!";
inline constexpr const char *UpperSuffix = "上级";

// The start-up entry: every main window made afterwards gets the totals
// commands. Once per program, after the application object exists.
void InstallTotalsCommands();
// The module itself (installs the commands into a window's registry).
void InstallTotalsCommandModule(runtime::TCommandRegistry &registry);

// The refusals before totals (a protected task, a read-only login or data
// set) and the posting of the sheets; without an open task a silent end.
void CheckDataEditable(runtime::ICommandHost &host);
// "汇总" on the host's current unit.
void RunSumCommand(runtime::ICommandHost &host);
// "多期汇总": the own unit over the periods the user ticks; cancelling the
// choice is a silent end.
void RunBatchSumCommand(runtime::ICommandHost &host);
// "选择汇总": the choice, then the sums shown for the unit it names.
void RunSelectiveSumCommand(runtime::ICommandHost &host);
// "保存选择汇总结果": the shown selective total stored as a unit of the
// selective-totals data set.
void RunSaveSelectiveSumCommand(runtime::ICommandHost &host);
// "指标预测": the forecast window on the selected cell and units.
void RunForecastCommand(runtime::ICommandHost &host);
// "发送到上级报表期": the returns sent into a task of longer periods.
void RunDataMergeCommand(runtime::ICommandHost &host);
// "指标取数范围设置": the value ranges of the task's numeric cells.
void RunDataRangeCommand(runtime::ICommandHost &host);
// "指标搜索": cells found by words of their captions.
void RunIndicatorSearchCommand(runtime::ICommandHost &host);
// "数量级调整" of the sheet: the selected cells by a number or a formula.
void RunAdjustCellsCommand(runtime::ICommandHost &host);

} // namespace totals
