// Rows a variable-length table gets by itself when a unit is added for a
// period: one row per code of its code cell's group, and copies of the
// unit's rows of the period before. The formula side runs the report's
// calculation on each new row (both phases) once it is written; a row
// whose calculation fails is deleted again.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"

namespace taskmodel {

// Runs both calculation phases of the report on the new row the table
// stands on; what it changes is written afterwards.
using TRowCalculation = std::function<void(TReport &report, TRpDataset &table)>;

// Starts an append of a blank record under the key: every field null,
// then the key fields, ISHJ "0" and the given fields the table has.
void StartKeyRecordAppend(TRpDataset &table, const TReportRecordKey &key,
                          const std::vector<std::pair<std::string, std::string>> &fields);

// The codes of the group a report adds rows for by its automatic-code mode:
// mode 1 the codes of the first levels, as many as the report's level
// limit, when the group is deeper than that; mode 2 the leaf codes; any
// other mode every code; in group order.
std::vector<std::string> AutoRowCodes(const TReport &report, const TCode &group);

// For a variable-length data report that adds codes by itself and has a
// key code cell: appends one row per code of AutoRowCodes under the key,
// with ISHJ "0", OPTION "0" for a leaf code and "1" otherwise, and the code
// in the code cell's field. The number of rows appended.
int AddCodeRows(TReport &report, TRpDataset &table, const TCode &group, const TReportRecordKey &key,
                const TRowCalculation &calculate);

// For a variable-length data report that copies its rows forward, and a
// unit that is no summary unit: appends under the key a copy of every row
// the unit has in the period before, with ISHJ "0", its character, date
// and memo cells kept and every other field empty. The number of rows
// appended.
int CopyPreviousRows(TReport &report, TRpDataset &table, const TReportRecordKey &key, int bbqKind,
                     int unitCodeWidth, const TRowCalculation &calculate);

} // namespace taskmodel
