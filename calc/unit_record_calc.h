// The calculation of new unit records when units are added to a period
// (share/api/units/unit_record_adds.h), done by an open task's calculation over
// its own report tables: records go into those tables, and each report's
// formulas run in table mode at the new unit's return.
//
// Life cycle: made over a TTaskCalc for one run of adding units; it keeps a
// plain reference to the calculation, which outlives it.
#pragma once

#include "taskmodel/units/unit_record_adds.h"

namespace calc {

class TTaskCalc;

class TUnitRecordCalculation : public taskmodel::IUnitRecordCalculation {
public:
  explicit TUnitRecordCalculation(TTaskCalc &calc) : calc_(calc) {}

  taskmodel::TRpDataset *TableOf(taskmodel::TReport &report) override;
  void CalculateNewRecord(taskmodel::TReport &report,
                          const taskmodel::TReportRecordKey &key) override;
  void CalculateNewRow(taskmodel::TReport &report, taskmodel::TRpDataset &table) override;

private:
  TTaskCalc &calc_;
};

} // namespace calc
