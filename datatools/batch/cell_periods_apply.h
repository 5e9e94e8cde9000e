// Values of selected cells of the unit-list report carried from the
// current period into the task's other periods, for the units selected in
// the main window: every unit the values shown for the current unit
// ("取固定值", the current period rewritten too), or each unit its own
// values of the current period ("每期相同"). Values go straight into the
// unit-list table; nothing is recalculated. Each unit's periods change
// together under the task folder's journal.
#pragma once

#include <string>
#include <vector>

namespace taskmodel {
class TDataCell;
class TRpDataset;
class TTask;
} // namespace taskmodel

namespace datatools {

inline constexpr const char *CellPeriodsProtectedText = "保护状态下不允许修改数据！";
inline constexpr const char *CellPeriodsReadonlyText = "只读用户，不允许修改数据！";
inline constexpr const char *CellPeriodsNothingText = "没有修改任何数据!";

// Raises the refusal of a write into the task's data: a protected task, a
// read-only login, a read-only current data set.
void CheckDataWriteAllowed(const taskmodel::TTask &task);

// The selected data cells of the unit-list report whose type is C, D, I,
// L or N.
std::vector<taskmodel::TDataCell *> SelectedUnitReportCells(const taskmodel::TTask &task);

// The question of the method: "每期相同" (per-unit values), "取固定值".
std::string CellPeriodsQuestion(const std::string &periodCaption, const std::string &unitName);

// Writes the cells' values into the units' records (record numbers of the
// unit table) of every period of the list, the current one only with the
// fixed value. Refuses first; a unit or period without a record is passed
// over. The number of records written.
int ApplyCellsToPeriods(taskmodel::TTask &task, taskmodel::TRpDataset &unitTable,
                        const std::vector<taskmodel::TDataCell *> &cells,
                        const std::vector<long> &units, bool fixedValue);

} // namespace datatools
