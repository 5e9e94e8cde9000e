// The unit-code structure dialog "定义用户代码结构" on the runtime's task:
// the dialog and its rules are shared with the design program
// (controls/codeedit/code_structure_form.h,
// taskmodel/codes/code_structure_rules.h).
#pragma once

#include <vector>

#include "taskmodel/codes/code_structure_rules.h"

class QWidget;

namespace taskmodel {
class TTask;
}

namespace runtime {

using TCodeStructureRow = taskmodel::TCodeSection;
using taskmodel::CheckCodeStructure;
using taskmodel::CodeGroupLength;
using taskmodel::CodeStructureCaption;
using taskmodel::CodeStructureLines;
using taskmodel::CodeStructureRowCount;
using taskmodel::SegmentLengthNotNumberText;
using taskmodel::TCodeStructureCheck;
using taskmodel::ZeroCodeLengthText;

// The rows of the task's structure, at least CodeStructureRowCount.
std::vector<TCodeStructureRow> CodeStructureRows(const taskmodel::TTask &task);

// Runs the dialog on the task; on OK the structure, its format and the
// national-standard flag are stored in the task. True on OK.
bool EditCodeStructure(taskmodel::TTask &task, QWidget *parent);

} // namespace runtime
