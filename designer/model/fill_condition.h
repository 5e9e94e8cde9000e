// A sheet's fill condition (which units fill it in, the report's display
// condition) is read by the runtime as a Boolean over the information
// sheet: on a task of task type 0 (the task-type byte of TASK.PRJ) a
// sheet other than the information sheet must have one that compiles
// there to a logical value.
#pragma once

namespace designer::model {

class IFormulaService;
class TRPForm;

inline constexpr const char *FillConditionInvalidText =
    "的填报条件非法或类型不对！(必须为布尔表达式)";

// True when the sheet needs no check or its condition passes; else the
// message (code + FillConditionInvalidText) is shown and false.
bool CheckFillCondition(TRPForm &sheet, IFormulaService &formulas);

} // namespace designer::model
