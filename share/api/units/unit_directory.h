// The unit table of an open task (the unit-list report's main table in the
// current data set) as a directory of units: whether it holds a unit, the
// units of the current period that pass the task's query, and removing a
// unit's records from a list of reports. The tables' tags and positions
// are kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lib {
class IProgress;
}

namespace taskmodel {

class TReport;
class TTask;

// The unit table holds the unit's key (period, code, type).
bool UnitInDirectory(TTask &task, std::string_view bbq, std::string_view unitId,
                     std::string_view btype);

// The unit-table records of the task's current period that pass the task's
// query (TTaskContext::QbeItems), in key order: their record numbers go to
// `records`, their codes and names to the task's QueryUnitIds and
// QueryUnitNames (emptied first). The query reads the unit table's record,
// not the sheet, meanwhile. `progress`, when given, is the running wait
// window: it steps once per record and may stop the walk.
void CollectUnitsOfCurrentPeriod(TTask &task, std::vector<long> &records,
                                 lib::IProgress *progress = nullptr);

// Deletes every record of the unit's key from the main table of each
// report of the list; the number of records deleted.
int DeleteUnitInReports(TTask &task, const std::vector<TReport *> &reports, std::string_view bbq,
                        std::string_view btype, std::string_view unitId);

} // namespace taskmodel
