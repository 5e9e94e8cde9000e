// Carrying a change of the installation's own unit (its code, name or kind)
// into the task's stored returns: in every period the own unit's records
// get the new code, name, credit code and taxpayer number, its children
// the new parent code, and the unit list follows.
//
// The change of each period's tables is all or nothing (RecodeUnitInTables,
// unit_records.h): every record is locked and the new code checked first,
// and a failure puts back what was written. Failures are raised to the
// caller, which reports them; nothing passes as done that was not.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"
#include "units/registry/reg_editor.h"

namespace units {

struct TOwnUnitTables {
  // The unit-list report and its table in the data set.
  const taskmodel::TReport *UnitReport = nullptr;
  taskmodel::TRpDataset *UnitTable = nullptr;
  // Every data report's table (the unit table among them).
  std::vector<taskmodel::TRpDataset *> ReportTables;
  std::vector<std::string> Periods;
  int UnitCodeWidth = 18;
  int BbqKind = 0;
  // The registration's codes after the edit.
  std::string CreditCode, TaxpayerCode;
  // The task's unit list file; its rows follow when it exists.
  std::string UserListPath;
  // The task folder, where the change keeps its journal.
  std::string JournalFolder;
};

void PropagateOwnUnitChange(const TOwnUnitTables &tables, const TOwnUnitChange &change);

} // namespace units
