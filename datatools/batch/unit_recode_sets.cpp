/*
 * Applies unit-code changes to the tables of all data sets together. The TEverySetRecode
 * constructor gathers the report tables of every set into flat lists, and Recode completes a
 * change with the task's settings and passes it with those lists to RecodeUnitInTables.
 * CollectCreditCodeChanges fills a list of changes from the unit table, and RunListRecode drives
 * such a list through Recode while tracking the state of each entry. The remaining functions find
 * the fields and records these steps work on.
 */
#include "datatools/batch/unit_recode_sets.h"

#include <algorithm>
#include <set>

#include "calc/task/task_calc.h"
#include "common/text/text_routines.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task/task_reports.h"
#include "units/codes/unit_change_rules.h"
#include "units/codes/unit_codes.h"
#include "units/list/data_set_names.h"

namespace datatools {

namespace {

// The file reports of the task's data reports, the unit list among them.
std::vector<const taskmodel::TReport *> RecodedReportsOf(taskmodel::TTask &task) {
  // Loaded data reports without a file report are passed over, so their tables take no part in a
  // change.
  std::vector<const taskmodel::TReport *> reports;
  for (taskmodel::TTaskReport *taskReport : task.Reports().LoadedDataReports())
    if (const taskmodel::TReport *report = taskmodel::FileReportOf(task, taskReport->Name()))
      reports.push_back(report);
  return reports;
}

} // namespace

void CheckUnitCodeWriteAllowed(const taskmodel::TTask &task) {
  units::CheckUnitChangeAllowed(task, units::TUnitRecordChange::Recode);
}

TEverySetRecode::TEverySetRecode(calc::TTaskCalc &calc) : calc_(calc) {
  taskmodel::TTask &task = calc.Task();
  const std::string root = task.Paths().DataRootPath();
  sets_ = units::ListDataSets(root);
  std::sort(sets_.begin(), sets_.end(),
            [](const std::string &a, const std::string &b) { return gbk::CompareText(a, b) < 0; });
  const taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  // Without a unit report the object still lists the set names but holds no tables, and
  // CurrentUnitTable gives nullptr.
  if (!unitReport)
    return;
  const std::vector<const taskmodel::TReport *> reports = RecodedReportsOf(task);
  xbase::Code4 *engine = task.DataSets().TableEngine();
  // The task's own engine is preferred; one is created here only when the task has none, and it is
  // kept in the object because the tables opened below work through it.
  if (!engine) {
    ownEngine_ = std::make_unique<xbase::Code4>();
    engine = ownEngine_.get();
  }
  for (const std::string &set : sets_) {
    // The name is compared without regard to case, so the current set is recognised even when its
    // folder is spelled differently from the task's setting.
    if (gbk::SameText(set, task.DataSetName)) {
      // The current set's tables are the task's own, already open: a
      // second handle of the same file would share the process's locks.
      for (const taskmodel::TReport *report : reports)
        if (taskmodel::TReportTable *table =
                calc.Tables().TableOf(const_cast<taskmodel::TReport &>(*report));
            table && table->IsOpen()) {
          tables_.push_back(&table->Table());
          // The unit list goes into both lists: tables_ covers every report, unitTables_ only the
          // unit lists, one for each set that has one.
          if (report == unitReport) {
            unitTables_.push_back(&table->Table());
            currentUnits_ = &table->Table();
          }
        }
      continue;
    }
    auto opened =
        std::make_unique<units::TDataSetTables>(*engine, root + set + "\\", reports, *unitReport);
    const taskmodel::TUnitCodeTables tables = opened->Tables(0, 0);
    tables_.insert(tables_.end(), tables.ReportTables.begin(), tables.ReportTables.end());
    if (tables.UnitTable)
      unitTables_.push_back(tables.UnitTable);
    // tables_ and unitTables_ hold plain pointers into this object. Moving the unique_ptr does not
    // move the object itself, so they stay valid as long as opened_ keeps it.
    opened_.push_back(std::move(opened));
  }
}

// Defined here because unique_ptr needs the complete xbase::Code4 to delete it, and the header
// only declares that class.
TEverySetRecode::~TEverySetRecode() = default;

taskmodel::TTask &TEverySetRecode::Task() const {
  return calc_.Task();
}

// The change is taken by value, so the settings and periods filled in below do not reach the
// caller's copy.
int TEverySetRecode::Recode(taskmodel::TUnitRecode change) {
  taskmodel::TTask &task = calc_.Task();
  CheckUnitCodeWriteAllowed(task);
  change.UnitCodeWidth = task.Options().Option.UnitCodeWidth();
  change.BbqKind = task.BbqKind;
  change.JournalFolder = task.Paths().TaskFolder();
  // "Every period" is read from the tables once for the run, not by every
  // change (a change adds no period).
  if (change.Periods.empty()) {
    if (!periodsRead_) {
      // The set merges the periods of all open tables without duplicates and in order: tables with
      // 202401, 202402 and 202402, 202403 give three periods.
      std::set<std::string> codes;
      for (taskmodel::TRpDataset *table : tables_)
        if (table && table->Active())
          for (const std::string &code : taskmodel::TablePeriodCodes(*table))
            codes.insert(code);
      periods_.assign(codes.begin(), codes.end());
      periodsRead_ = true;
    }
    change.Periods = periods_;
  }
  return taskmodel::RecodeUnitInTables(tables_, unitTables_, change);
}

void ForEachUnitOfPeriod(taskmodel::TRpDataset &unitTable, const std::string &period,
                         const std::string &btype, const std::function<void()> &visit) {
  taskmodel::TRpPositionScope keep(unitTable, taskmodel::MainIndexTag);
  const std::string key = common::PadRightText(period, 8, ' ');
  // Seek finds the first record of the period and Next follows the key order until the period
  // field differs. Next goes on from wherever the table stands, so visit must leave the record and
  // the tag as it found them.
  for (bool on = unitTable.Seek(key);
       on && !unitTable.Eof() && unitTable.GetFieldText(taskmodel::BbqField) == period;
       on = unitTable.Next())
    if (unitTable.GetFieldText(taskmodel::BtypeField) == btype)
      visit();
}

std::string UnitNameFieldOf(const taskmodel::TTask &task, const taskmodel::TRpDataset &unitTable) {
  const taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  const taskmodel::TDataCell *cell =
      unitReport ? unitReport->DataCellByRef(unitReport->UnitNameCell()) : nullptr;
  // The name cell comes from the report's definition, so its field is used only if this table
  // really has it.
  if (cell && unitTable.FieldByName(cell->FieldName()))
    return cell->FieldName();
  return unitTable.FieldByName(taskmodel::UnitNameField) ? taskmodel::UnitNameField : "";
}

std::vector<std::pair<std::string, std::string>> CreditCodeFieldsOf(const taskmodel::TTask &task,
                                                                    const std::string &newId) {
  const taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  const taskmodel::TDataCell *cell =
      unitReport ? unitReport->DataCellByTitle(taskmodel::CreditCodeCellTitle) : nullptr;
  // A code that fails the check-character test is still a permitted new unit code; the empty
  // result just leaves the credit-code field untouched.
  if (!cell || !units::tUserIdFunc::UsccCheckCharOk(newId))
    return {};
  return {{cell->FieldName(), newId}};
}

int CollectCreditCodeChanges(taskmodel::TTask &task, taskmodel::TRpDataset &unitTable,
                             const std::string &period, units::TUpdateUserinfos &list) {
  const taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  const taskmodel::TDataCell *cell =
      unitReport ? unitReport->DataCellByTitle(taskmodel::CreditCodeCellTitle) : nullptr;
  const std::string creditField = cell ? cell->FieldName() : std::string();
  int baseUnits = 0;
  ForEachUnitOfPeriod(unitTable, period, "0", [&] {
    // Counted before any test, so the result covers units that need no change: of three base
    // units, one with a differing credit code, one with an equal one and one with a blank, one
    // change is added and 3 is returned.
    ++baseUnits;
    const std::string code = rtl::Trim(unitTable.GetFieldText(taskmodel::UnitIdField));
    const std::string credit =
        creditField.empty() ? std::string() : rtl::Trim(unitTable.GetFieldText(creditField));
    if (!code.empty() && !credit.empty() && code != credit)
      list.Add(code, credit, "");
  });
  return baseUnits;
}

void RunListRecode(units::TUpdateUserinfos &list, TEverySetRecode &recode,
                   const units::TBatchRecodeLog &log,
                   const std::function<void(int row)> &stateChanged) {
  if (list.Count() == 0)
    throw rtl::Exception(units::NoChangesText);
  CheckUnitCodeWriteAllowed(recode.Task());
  auto tell = [&](int row) {
    if (stateChanged)
      stateChanged(row);
  };
  for (int row = 0; row < list.Count(); ++row) {
    units::TUpdateUserinfo &entry = list.At(row);
    // Only finished entries are skipped, so running the same list again retries the failed ones.
    if (entry.state == units::usDone)
      continue;
    entry.state = units::usRunning;
    tell(row);
    for (const std::string &set : recode.SetNames())
      log(entry.srcid + "@" + set + "-->" + entry.dstid, false);
    // Periods stays empty, which makes Recode change the unit in every period found in the tables.
    taskmodel::TUnitRecode change;
    change.OldId = entry.srcid;
    change.NewId = entry.dstid;
    change.UnitFields = CreditCodeFieldsOf(recode.Task(), entry.dstid);
    try {
      if (recode.Recode(change) == 0) {
        entry.state = units::usFailed;
        log(std::string(RecodeUnitMissingText) + entry.srcid, true);
      }
    } catch (const rtl::Exception &e) {
      // A cancel leaves the loop with this entry still usRunning; entries done before it keep
      // their state, and a later run takes this one up again.
      if (lib::IsCancelException(e))
        throw;
      entry.state = units::usFailed;
      log(entry.srcid + "-->" + entry.dstid + ":" + e.Message, true);
    }
    // Both failure paths have set usFailed by now, so an entry still running is one whose change
    // was written.
    if (entry.state == units::usRunning)
      entry.state = units::usDone;
    tell(row);
  }
}

} // namespace datatools
