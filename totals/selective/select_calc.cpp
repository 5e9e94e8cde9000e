/*
 * Finds unit-table records by period and unit, and runs the calculation of chosen reports over
 * them. SelectCalcRecords returns record numbers; RunSelectCalc takes such a list and gives it to
 * CalculateUnitRecords, with a callback for the work that follows each record. Both reach the unit
 * table through SelectCalcUnitTable, so the numbers refer to the same table. When that table is
 * not open, the first returns an empty list and the second returns false.
 */
#include "totals/selective/select_calc.h"

#include <algorithm>

#include "calc/task/task_calc.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/records/record_keys.h"

namespace totals {

namespace {

std::string SelectCalcKeyText(taskmodel::TRpDataset &table, const char *name) {
  // A table without the field gives an empty text, so the field is not read by a name it lacks.
  return table.FieldByName(name) ? rtl::Trim(table.GetFieldText(name)) : std::string();
}

taskmodel::TRpDataset *SelectCalcUnitTable(calc::TTaskCalc &calc) {
  taskmodel::TTask &task = calc.Task();
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *table = unitReport ? calc.Tables().TableOf(*unitReport) : nullptr;
  // A missing unit report, a missing table and a closed one all come out as null, which leaves
  // callers a single test.
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

} // namespace

std::string SelectCalcProgressText(std::size_t records) {
  return "共有" + std::to_string(records) + "套报表正在计算,请稍候...";
}

std::vector<long> SelectCalcRecords(calc::TTaskCalc &calc, const TSelectCalcinfor &info,
                                    const std::vector<long> &selectedUnits) {
  std::vector<long> records;
  taskmodel::TRpDataset *units = SelectCalcUnitTable(calc);
  if (!units)
    return records;
  std::vector<std::string> periods = info.Periods;
  // Sorts a copy, because the caller's choice is const; the records then come out in period order.
  std::sort(periods.begin(), periods.end());
  const int width = calc.Tables().Options().UnitCodeWidth;
  std::vector<std::string> unitKeys;
  if (info.SelectedUnitsOnly) {
    taskmodel::TRpPositionScope keep(*units);
    // Only unit code and type are taken, not the record's period, so a unit picked in one period
    // can be sought in each chosen one. Records that cannot be reached are skipped.
    for (long record : selectedUnits)
      if (units->GotoRecNo(record))
        unitKeys.push_back(
            units::PadUnitCodeKey(SelectCalcKeyText(*units, taskmodel::UnitIdField), width) +
            units::PadBtypeKey(SelectCalcKeyText(*units, taskmodel::BtypeField)));
  }
  // The unit table's own tag, as the context would seek it.
  taskmodel::TRpPositionScope keep(*units, taskmodel::MainIndexTag);
  auto find = [units, &records](const std::string &prefix) {
    // Collects the whole run of keys that begin with the prefix; a prefix without a match adds
    // nothing.
    for (bool on = units->Seek(prefix); on; on = units->SeekNext(prefix))
      records.push_back(units->RecNo());
  };
  for (const std::string &period : periods) {
    // The period leads the key, so alone it is a prefix for all units of that period, and with
    // unit and type appended it narrows to the chosen unit. The padding keeps each part at its
    // place in the key.
    const std::string bbq = units::PadBbqKey(period);
    if (!info.SelectedUnitsOnly) {
      find(bbq);
      continue;
    }
    for (const std::string &unit : unitKeys)
      find(bbq + unit);
  }
  return records;
}

bool RunSelectCalc(calc::TTaskCalc &calc, const TSelectCalcinfor &info,
                   const std::vector<long> &records, lib::IProgress *progress) {
  taskmodel::TTask &task = calc.Task();
  CheckSumWritable(task);
  if (info.Reports.empty())
    throw rtl::Exception(SelectCalcNoReportText);
  if (info.Periods.empty())
    throw rtl::Exception(SelectCalcNoPeriodText);
  taskmodel::TRpDataset *units = SelectCalcUnitTable(calc);
  if (!units)
    return false;

  std::vector<taskmodel::TReport *> reports;
  for (const std::string &name : info.Reports)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, name))
      // Variable-length tables have no formulas of their own to run here;
      // their sheets reload when shown.
      if (report->IsDataReport() && !report->IsPlanar() && !report->HasNoTable())
        reports.push_back(report);
  // Counts the names as given, before the filter above: with 12 data reports, 12 names must be
  // chosen. Only reports that passed the filter become dependents.
  std::vector<taskmodel::TReport *> dependents;
  if (static_cast<int>(info.Reports.size()) == task.DataReports.Count())
    for (const std::string &name : calc.CollectDependentDataReports())
      if (taskmodel::TReport *report = taskmodel::FileReportOf(task, name))
        if (std::find(reports.begin(), reports.end(), report) != reports.end())
          dependents.push_back(report);

  const taskmodel::TTaskContext &c = task.Context();
  // Taken before the run, so the comparison in the callback does not depend on what the context
  // holds meanwhile. Both sides use MakeRecordKey and so have the same form.
  const std::string current = c.MakeRecordKey(c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype);
  bool currentDone = false;
  if (progress) {
    progress->SetMessage(SelectCalcProgressText(records.size()));
    progress->SetRange(0, static_cast<int32_t>(records.size()), 1, 0);
  }
  // The callback reads the key from the unit table's present row, so it relies on the table
  // standing at the record just calculated.
  calc.CalculateUnitRecords(records, reports, [&] {
    for (taskmodel::TReport *report : dependents)
      calc.CalcReportSecondPhase(*report, true, false);
    if (c.MakeRecordKey(SelectCalcKeyText(*units, taskmodel::BbqField),
                        SelectCalcKeyText(*units, taskmodel::UnitIdField),
                        SelectCalcKeyText(*units, taskmodel::BtypeField)) == current)
      currentDone = true;
    // The step is counted first, then waiting messages are handled so that a press of the stop
    // button can register before CheckCancel looks for it. A stop thus falls between two records.
    if (progress) {
      progress->Step(0);
      progress->ProcessMessages();
      progress->CheckCancel();
    }
  });
  return currentDone;
}

} // namespace totals
