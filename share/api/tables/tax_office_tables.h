// The tax-office data sets of a survey task whose registered unit is the
// top unit: beside "main", every data report keeps a table in each of the
// sets "国税", "地税" and "外税" (report_file_loader.h,
// TFileTaskReport::OpenTaxOfficeTable). A unit's tax-office flags (three
// characters, padded on the left with "0": 外税, 国税, 地税, "1" for yes)
// say in which of them it has data.
//
// Linking keeps the sets in step with what is typed: after the current
// unit's records were written in the main set they are copied into its
// first flagged office; written in an office, they are copied back into
// the main set (from "地税" only for a unit flagged for 地税 alone); the
// unit-list record goes to the same-unit comparison sets of "main" and of
// each flagged office as well.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "taskmodel/tables/rp_dataset.h"

namespace taskmodel {

class TFileTaskReport;
class TReport;
class TTask;

// For a survey task whose registered unit is the top unit: the report's
// tables of the three sets, opened (created when missing, anew with
// recreate); otherwise nothing. A report that keeps no table has none.
void OpenReportTaxOfficeTables(TTask &task, TFileTaskReport &report, bool recreate);
// The same for every data report of the task.
void OpenTaxOfficeTables(TTask &task, bool recreate);
// Moves every open tax-office table of every data report to its first
// record.
void ResetTaxOfficeTables(TTask &task);
// The report's open tables ("外税", "国税", "地税", named so, in that order)
// of the offices the flags name; "1" stands for "001".
std::vector<std::pair<std::string, TRpDataset *>> TaxOfficeTablesOf(TFileTaskReport &report,
                                                                    const std::string &flags);

// A data report's table in the current data set, the one the workbook
// writes; nullptr when it has none.
using TCurrentTableOf = std::function<TRpDataset *(TReport &report)>;
// When the task's tax-office sets apply (TTaskContext::TaxOfficeSetsApply):
// copies the current unit's records (the task's current key) of every data
// report into the report's other set as above, and the unit-list record
// into the same-unit sets. A target table that is not open is passed
// over; a unit-list record keeps the flags the target held.
void LinkTaxOfficeTables(TTask &task, const TCurrentTableOf &currentTableOf);

} // namespace taskmodel
