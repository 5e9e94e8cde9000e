// Refreshing a floating table (report kind 5): a calculated copy of its
// definition in which every floating row or column is repeated once per
// entry of its floating indicator, the entry's key standing for SVAL() in
// the area's condition and its caption in the anchor cell; the formulas of
// the other cells follow the inserted lines, the cells with a floating
// template get one formula per copy, rank indicators get RANK() formulas
// over the copies, and an indicator that asks for sorting gives a sort
// area. The result is a fixed statistics table (kind 2) that the sheet
// shows in place of the definition; the definition is first saved as
// "_Reports\float\<name>.RP$" and can be restored from there.
//
// The floating definition is the table's first analysis area: its rows
// are the conditions when it runs them along rows (the entries then
// expand rows, and the indicators stand in columns), else its columns.
// A table grows to at most MaxFloatLines rows (or columns).
#pragma once

#include <memory>
#include <string>

namespace calc {
class TCalcReport;
class TTaskCalc;
} // namespace calc
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace analysis {

inline constexpr int MaxFloatLines = 2000;
inline constexpr const char *FloatTooLargeText = "浮动表行列数超过最大限制,不能刷新数据!";

// The expanded report of a floating table; nullptr for any other kind.
// The calculation keeps what it compiled on the report: the caller lets
// it go (TTaskCalc::ForgetReport) before freeing the report. Raises FloatTooLargeText when the
// entries would pass the limit, and the compiler's message for an expression that does not compile;
// the table is left as it was then.
std::unique_ptr<calc::TCalcReport> MakeFloatReport(calc::TTaskCalc &calc,
                                                   taskmodel::TReport &floatTable);

// One row (column) inserted in place before `row` (`col`): each new
// position copies the cell it pushes down (right), its block edges across
// the line and, where that cell starts a block, a block of its own; a new
// main cell takes its kind, texts, data definition, font, layout and
// borders, a new data cell the report's next free cell number.
void InsertReportRow(taskmodel::TReport &report, int row);
void InsertReportColumn(taskmodel::TReport &report, int col);

// "<task folder>_Reports\float\<name>.RP$".
std::string FloatBackupFile(const taskmodel::TTask &task, const taskmodel::TReport &report);
// A fixed statistics table whose saved definition exists.
bool HasFloatBackup(const taskmodel::TTask &task, const taskmodel::TReport &report);
// The floating table's definition written to its backup.
void SaveFloatBackup(taskmodel::TTask &task, taskmodel::TReport &report);
// The report becomes its saved definition again, keeping the filter option
// it has now; the report file is written and the report marked changed.
// False when there is no backup.
bool RestoreFloatReport(calc::TTaskCalc &calc, taskmodel::TReport &report);

// Builds the floating table's expansion and puts it in place of the
// table's contents, after saving the definition. False when the report
// is no floating table.
bool RefreshFloatReport(calc::TTaskCalc &calc, taskmodel::TReport &report);

} // namespace analysis
