// The workbook's tax-office data sets (book_seams.h, ITaxOfficeSets) over
// the task model's tax-office tables (taskmodel/units/tax_office_tables.h): the
// report tables the workbook writes are those of the task's calculation.
// The program installs one per open task (SetTaxOfficeSets) and takes it
// away before the calculation goes.
#pragma once

#include "sheet/model/book/book_seams.h"

namespace sheet::model {

class TTaskTaxOfficeSets : public ITaxOfficeSets {
public:
  explicit TTaskTaxOfficeSets(calc::TTaskCalc &calc) : calc_(calc) {}

  void OpenReportTables(taskmodel::TTask &task, taskmodel::TReport &report, bool recreate) override;
  void OpenFlaggedSets(taskmodel::TTask &task) override;
  void DeleteUnitData(taskmodel::TTask &task, const std::vector<long> &unitRecords,
                      lib::IProgress *progress) override;

private:
  calc::TTaskCalc &calc_;
};

} // namespace sheet::model
