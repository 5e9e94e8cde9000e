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

#include "share/api/report.h"

namespace sheet {

// Fills the report's DispConditionRefs from its display condition (empty
// when it has none or it does not compile).
void PrepareDispConditionRefs(shareapi::TReport &report);
// The first other report of the task whose display condition reads the
// cell; nullptr when none does.
shareapi::TReport *ReportShownByCell(shareapi::TMainCell &cell);

} // namespace sheet
