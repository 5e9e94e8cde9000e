// The information table's unit-name cell: the task names one character data
// cell of it, where the runtime keeps each unit's name. A sheet's check
// before it is saved asks for it, offering a likely cell when it is not
// set right.
#pragma once

#include <string>

namespace taskmodel {
class TMainCell;
}

namespace designer::model {

class TRPForm;

inline constexpr const char *UnitNameCellMissingText =
    "信息表未填写用户名称表元!\r\n请在信息表报表属性中正确设置!";
inline constexpr const char *UnitNameCellTypeText =
    "用户名称表元必须为字符数据表元!\r\n请在信息表报表属性中正确设置!";
inline constexpr const char *UnitNameCaptionWord = "单位名称";

// Empty when the task's unit-name cell names a character data cell of the
// sheet, else why not.
std::string UnitNameCellError(TRPForm &sheet);
// On an information table: the first main data cell whose caption holds
// "单位名称", else the first main data cell; nullptr when there is none.
taskmodel::TMainCell *FindUnitNameCandidate(TRPForm &sheet);
// UnitNameCellError, offering a candidate first ("未正确设置单位名称表元,
// 您需要系统自动将…"): Yes makes it the task's unit-name cell. The error
// left, empty when the cell is right now.
std::string CheckUnitNameCell(TRPForm &sheet);

} // namespace designer::model
