// Reports shown on a condition: a report's display condition may read
// cells of other reports, and when such a cell changes the workbook posts
// at once and builds its tabs again, so that the report appears or goes.
//
// The names a condition reads are kept in the report's DispConditionRefs
// as "," + upper-cased "REPORT->CELL" + ","; they are made again from the
// compiled condition whenever asked, so a condition changed by a dialog is
// never looked up through stale names.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/reports/report.h"

namespace sheet::model {

// Fills the report's DispConditionRefs from its display condition (empty
// when it has none or it does not compile).
void PrepareDispConditionRefs(taskmodel::TReport &report);
// The first report of the task, other than the cells' own, whose display
// condition reads one of the cells (of one report); nullptr when none
// does. Each condition is looked at once, however many cells there are.
taskmodel::TReport *ReportShownByCells(const std::vector<taskmodel::TMainCell *> &cells);

} // namespace sheet::model
