/*
 * Copies the results of the current unit into the tables of a separate data set, under a unit code
 * and name given by the caller. StoreSelectiveSumResult first opens a target table for each report
 * that takes part, then asks about an existing unit, and only then writes records. Fixed reports
 * are saved through SaveRecord; variable-length ones go through StoreSelectiveRows, which replaces
 * the unit's rows. A failed opening or a refusal therefore leaves the records already stored
 * unchanged.
 */
#include "totals/selective/selective_store.h"

#include <memory>
#include <vector>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/fs/files.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

namespace {

// One report's table in the selective-totals set, and where its shown
// values come from.
struct TStoredReport {
  // Points to the task's report and does not own it. A planar report fills Rows and perhaps Total,
  // any other fills Fixed; the write loop tells the two apart by Rows.
  taskmodel::TReport *Report = nullptr;
  std::unique_ptr<taskmodel::TReportTable> Fixed;
  std::unique_ptr<taskmodel::TRpDataset> Rows;  // variable-length: the set's table
  std::unique_ptr<taskmodel::TRpDataset> Total; // variable-length: the run's rows
};

// Every variable-length row the run wrote for the shown unit goes under
// the new key; the unit's earlier rows go first.
void StoreSelectiveRows(TStoredReport &stored, const taskmodel::TTaskContext &c,
                        const taskmodel::TReportRecordKey &key, int width) {
  taskmodel::TRpDataset &target = *stored.Rows;
  // Deleting first keeps a repeated store from doubling the rows. It happens even without a Total,
  // so a unit with no new rows ends up with none.
  taskmodel::DeleteUnitRecords(target, key.Bbq, key.UnitId, key.Btype, width);
  if (!stored.Total)
    return;
  taskmodel::TRpDataset &rows = *stored.Total;
  for (long record :
       taskmodel::UnitRecordNumbers(rows, c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype, width)) {
    if (!rows.GotoRecNo(record))
      continue;
    target.AppendStart(true);
    // The full copy must come before the two fields below, or it would put the source unit's code
    // and type back. The period needs no change, because the key is built with the current period,
    // under which the rows were found.
    taskmodel::CopyRecordFields(*target.Handle(), *rows.Handle());
    target.SetFieldText(taskmodel::UnitIdField, key.UnitId);
    target.SetFieldText(taskmodel::BtypeField, key.Btype);
    target.Post();
  }
}

} // namespace

bool StoreSelectiveSumResult(calc::TTaskCalc &calc, const std::string &code,
                             const std::string &name, const TSelectiveOverwriteQuestion &ask) {
  taskmodel::TTask &task = calc.Task();
  CheckSumWritable(task);
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc.Tables().TableOf(*unitReport) : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return false;
  xbase::Code4 &engine = unitTable->Table().Engine();
  const taskmodel::TReportTableOptions options = calc.Tables().Options();
  const taskmodel::TTaskContext &c = task.Context();
  const std::string folder = task.Paths().DataRootPath() + SelectiveDataSetName + "\\";
  // The folder text ends in a backslash for building paths; it is cut off for this call.
  fs::ForceDirectories(folder.substr(0, folder.size() - 1));

  // Everything opened before the first write.
  std::vector<TStoredReport> reports;
  for (taskmodel::TReport *report : TaskDataReports(task)) {
    if (!report->IsDataReport() || report->HasNoTable())
      continue;
    TStoredReport stored;
    stored.Report = report;
    const std::string path = folder + report->Name + ".Dbf";
    if (report->IsPlanar()) {
      stored.Rows = std::make_unique<taskmodel::TRpDataset>(engine);
      taskmodel::OpenOrCreateReportTable(*report, options, *stored.Rows, path, false);
      // The source lies in the current data set, the target in the selective one: for a report
      // named R, rows go from "Hz_R.Dbf" to "R.Dbf". Without the source file, Total stays null.
      const std::string totals = task.Paths().DataSetPath() + "Hz_" + report->Name + ".Dbf";
      if (fs::FileExists(totals)) {
        stored.Total = std::make_unique<taskmodel::TRpDataset>(engine);
        taskmodel::OpenOrCreateReportTable(*report, options, *stored.Total, totals, false);
      }
    } else {
      stored.Fixed = std::make_unique<taskmodel::TReportTable>(*report, engine, options);
      stored.Fixed->Open(path);
    }
    reports.push_back(std::move(stored));
  }

  // The code and name come from the caller, while the period is the current one, so the same code
  // can be stored once for each period.
  const taskmodel::TReportRecordKey key{c.CurrentBbq, code, "0", task.RegInfo.UserId, name};
  // The unit report alone decides whether the unit exists. With an empty `ask` the record is
  // overwritten without a question. The test uses Fixed, so the unit report must not be planar.
  for (TStoredReport &stored : reports)
    if (stored.Report == unitReport && stored.Fixed->LocateRecord(key) &&
        !(ask && ask(name + SelectiveUnitExistsText)))
      return false;

  // The unit report's name cell carries the name given.
  task.Context().SetCurrentUnitName(name);
  for (TStoredReport &stored : reports) {
    if (stored.Rows) {
      StoreSelectiveRows(stored, c, key, options.UnitCodeWidth);
      continue;
    }
    // The flag is forced on for SaveRecord and put back on both the normal and the failing path,
    // so storing a copy does not alter whether the report itself counts as changed.
    const bool changed = stored.Report->RecordChanged;
    stored.Report->RecordChanged = true;
    try {
      stored.Fixed->SaveRecord(key);
    } catch (...) {
      stored.Report->RecordChanged = changed;
      throw;
    }
    stored.Report->RecordChanged = changed;
  }
  return true;
}

} // namespace totals
