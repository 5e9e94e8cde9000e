// The unit-code structure dialog "定义用户代码结构": how a unit code splits
// into segments (each a length, a description and optionally the code
// group whose codes fill it) and whether unit codes are national standard
// codes. The rules live apart from the window so that tests reach them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "units/codes/unit_code_segments.h"

class QWidget;

namespace taskmodel {
class TTask;
}

namespace runtime {

inline constexpr int CodeStructureRowCount = 10;
inline constexpr const char *CodeStructureCaption = "定义用户代码结构";
inline constexpr const char *SegmentLengthNotNumberText = "用户代码长度必须为数字!";
inline constexpr const char *ZeroCodeLengthText = "用户代码长度不能为0!";

// A row: its length as entered (Width), description and code group.
using TCodeStructureRow = units::TCodeSection;

// The rows of the task's structure, always CodeStructureRowCount of them;
// sections past the last row are dropped.
std::vector<TCodeStructureRow> CodeStructureRows(const taskmodel::TTask &task);

// The stored lines of the rows: the rows up to the first whose trimmed
// length is empty; without any, one line of an empty length with the first
// row's description and group.
std::vector<std::string> CodeStructureLines(const std::vector<TCodeStructureRow> &rows);

// The code length of a group of the code folder: the sum of the positive
// numbers among the first sixteen TAB-separated fields of the first line of
// "<group>.COD"; -1 when the file is missing.
int CodeGroupLength(const std::string &codeFolder, const std::string &group);

struct TCodeStructureCheck {
  std::string Error; // empty: accepted
  int Row = -1;      // the row whose length cell is to be selected
};

// The checks on OK. A segment whose length differs from its group's asks
// `askCorrect`; yes writes the group's length into the row. A group whose
// file is missing has no length to correct to, so it is refused either way.
TCodeStructureCheck CheckCodeStructure(std::vector<TCodeStructureRow> &rows, int unitCodeLength,
                                       const std::function<int(const std::string &)> &groupLength,
                                       const std::function<bool(const std::string &)> &askCorrect);

// Runs the dialog on the task; on OK the structure, its format and the
// national-standard flag are stored in the task. True on OK.
bool EditCodeStructure(taskmodel::TTask &task, QWidget *parent);

} // namespace runtime
