// The program's start-up entry of queries and analyses: every analysis
// object gets this part's filter option, and the workbook refreshes fixed
// statistics tables through this part's calculation of analysis areas.
#pragma once

#include <vector>

#include "sheet/model/book/book_seams.h"

namespace calc {
class TTaskCalc;
}

namespace analysis {

// The open task's calculation, reached through its unit report; nullptr
// before the task's reports are read.
calc::TTaskCalc *CalcOfTask(taskmodel::TTask &task);

// The unit-table records selected in the unit list; without a selection
// the current unit's record (none when it has no record).
std::vector<long> SelectedUnitRecords(taskmodel::TTask &task, calc::TTaskCalc &calc);

// Fixed statistics tables (kind 2) with analysis areas are computed over
// the units their filters choose, then recalculated by the sheet; other
// analysis tables recalculate as they stand.
class TAnalysisBuilder : public sheet::model::IAnalysisBuilder {
public:
  sheet::model::TAnalysisRefresh Refresh(taskmodel::TTask &task, taskmodel::TReport &report,
                                         lib::IProgress *progress) override;
  // A dynamic analysis's sheet the user chose not to keep leaves the task
  // through the workbook; its definition stays (it is a file of its own
  // and may be built again), no longer pointing at the sheet.
  bool DeleteDynamicAnalysis(taskmodel::TTask &task, taskmodel::TReport &report) override;
};

// Registers the filter option factory and the builder; once per program.
void InstallAnalysis();

} // namespace analysis
