// Copying the returns of every unit of one period from the open tables of
// a list of reports into the same reports' tables of another data-set
// folder, asking before a unit the target already holds is overwritten.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "units/list/unit_list_transfer.h"

namespace units {

// A report and its open table in the current data set; the first of the
// list decides whether a unit exists in the target.
struct TCopiedReport {
  const taskmodel::TReport *Report = nullptr;
  taskmodel::TRpDataset *Source = nullptr;
};

// "用户：\"" + name + "\"的数据存在，是否覆盖此用户的数据？"
std::string UnitDataExistsQuestion(const std::string &name);

// Opens or creates "<targetFolder><name>.dbf" of each report (the folder
// made when missing) and copies the unit records of the period, walking
// the unit report's table (`unitReport`, one of the list): a unit is
// copied without asking when the first report's target lacks it, else as
// `ask` answers. A copied unit's variable-length rows replace the
// target's; a fixed report's record is updated or appended where the
// source has one. The target record number of each copied unit's
// unit-report record goes to `recNos`. A table that cannot be opened or a
// record held by another program stops the copy with its message; units
// copied before stay.
void CopyUnitRecordsToDataset(const std::string &bbq, const std::string &targetFolder,
                              const std::vector<TCopiedReport> &reports,
                              const TCopiedReport &unitReport,
                              const taskmodel::TReportTableOptions &options, xbase::Code4 &engine,
                              TOverwriteQuestion &ask, std::vector<long> &recNos);

} // namespace units
