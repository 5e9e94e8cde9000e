// Tagged formulas follow their cells: after rows or columns moved, every
// tagged reference of the task's cell expressions is renamed to where its
// cell now is (calc::RetagCellRefs); references whose cell is gone are
// dropped and listed.
#pragma once

#include <string>
#include <vector>

namespace designer::model {

class TRPForm;
class TRpProject;

// After the sheet's cells moved: its own tagged formulas and those of the
// task's other sheets that name it (the sheet alone without a task); the
// lost references as "SHEET->CELL", tab, title, tab, formula.
std::vector<std::string> FollowCellTags(TRPForm &sheet);
// Every tagged formula of the task.
std::vector<std::string> FollowCellTags(TRpProject &task);

} // namespace designer::model
