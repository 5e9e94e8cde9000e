// Amount cells set to the task's numeric default, and a sheet in 万元
// turned into a sheet in 元: amount cells that take part in the rounding
// balance get width 14 with 2 decimals and the unit text item (the sheet's
// AdjustDatahead) loses its "万". Every change is recorded in the open undo
// operation first.
#pragma once

#include <string>

namespace designer::model {
class TRPForm;
class TRpProject;
} // namespace designer::model

namespace designer::surface {

inline constexpr const char *RegisteredNoLengthText = "任务已注册,不能修改数据长度!";
inline constexpr const char *RegisteredNoYuanText = "任务已注册,无法设角分表!";
inline constexpr const char *NotWanYuanTaskText = "任务不是万元表!";
inline constexpr const char *InheritedNoYuanText = "本任务是派生任务,不能设为角分表!";
inline constexpr const char *ConvertToYuanQuestion = "你确定要设为角分表吗?";

// On an analysis sheet, or when the task's database may change: every
// numeric (N) cell that is not a parent task's takes the task's numeric
// default; true when a cell changed. Otherwise RegisteredNoLengthText
// (when messages) and false.
bool SetNumericCellsToDefault(model::TRPForm &sheet, bool canChangeDb, bool messages);
// The first fixed header or footer item whose text holds "元"; empty when
// none.
std::string FindUnitHeadItem(const model::TRPForm &sheet);
// The sheet adjusts its amounts and its unit item, blanks removed, says
// "万元".
bool IsMagnitudeInWan(const model::TRPForm &sheet);
// The 万元 to 元 change of one sheet (only an adjustable sheet, and only
// when the database may change or the sheet is an analysis sheet); true
// when something changed.
bool AdjustMagnitude(model::TRPForm &sheet, bool canChangeDb);
// AdjustMagnitude over every sheet of the task; true when any changed.
bool ConvertTaskToYuan(model::TRpProject &task);

} // namespace designer::surface
