// The rows of the units below a summary unit, listed in the report's
// totals table ("Hz_<report>.Dbf") for the variable-length grid of a table
// whose totals list every row.
//
// Every lower unit's data rows (not the subtotal rows totals wrote) are
// copied as data rows of the summary unit, lower units in code order, each
// lower summary unit followed by its own lower units. The walk keeps the
// units it met: a unit met again (its own ancestor) stops the listing with
// the cycle message naming it, never a walk without end.
#pragma once

#include <string>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
class TRpDataset;
class TTask;
} // namespace taskmodel

namespace totals {

// Copies into `target` the data rows that `source` (a table of the
// report's layout on "MainIndex") holds for every unit below `unitCode` in
// the period, as `unitTable` (the unit report's table) links them.
void CollectLowerUnitRows(taskmodel::TRpDataset &unitTable, int unitCodeWidth,
                          const std::string &period, const std::string &unitCode,
                          taskmodel::TRpDataset &source, taskmodel::TRpDataset &target);

// The report's totals table made afresh in the data-set folder and filled
// with the rows below the task's current unit in its current period; the
// table is left open on "MainIndex". Nothing for a report that is no
// variable-length table.
void FillLowerUnitRows(taskmodel::TTask &task, calc::TTaskCalc &calc, taskmodel::TReport &report,
                       taskmodel::TRpDataset &target);

} // namespace totals
