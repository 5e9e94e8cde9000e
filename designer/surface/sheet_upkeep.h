// Checks a sheet passes before it is saved that need no compiler: the
// information table's unit-name cell (offering a likely cell when it is
// not set right) and the field names of its data cells. They are steps of
// the sheet's validity check (validity_check.h).
#pragma once

#include <string>

#include "designer/surface/validity_check.h"

namespace designer::model {
class TRPForm;
}
namespace taskmodel {
class TMainCell;
}

namespace designer::surface {

inline constexpr const char *UnitNameCellMissingText =
    "信息表未填写用户名称表元!\r\n请在信息表报表属性中正确设置!";
inline constexpr const char *UnitNameCellTypeText =
    "用户名称表元必须为字符数据表元!\r\n请在信息表报表属性中正确设置!";
inline constexpr const char *UnitNameCaptionWord = "单位名称";

// Empty when the task's unit-name cell names a character data cell of the
// sheet, else why not.
std::string UnitNameCellError(model::TRPForm &sheet);
// On an information table: the first main data cell whose caption holds
// "单位名称", else the first main data cell; nullptr when there is none.
taskmodel::TMainCell *FindUnitNameCandidate(model::TRPForm &sheet);
// UnitNameCellError, offering a candidate first ("未正确设置单位名称表元,
// 您需要系统自动将…"): Yes makes it the task's unit-name cell. The error
// left, empty when the cell is right now.
std::string CheckUnitNameCell(model::TRPForm &sheet);
// Every data cell with a field name (grid cells row by row, then header
// and footer items): a valid name, and none twice ignoring case. The
// first failure stops the check, with its message when asked.
bool CheckFieldNames(model::TRPForm &sheet, bool messages);

// The unit-name and field-name steps of the validity check.
void AddUpkeepSteps(TValiditySteps &steps);

} // namespace designer::surface
