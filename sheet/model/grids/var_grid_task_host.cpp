/*
 * Answers the variable-length grid's questions from an open task: its context, calculation engine,
 * audit engine and code groups. The record methods work on whatever record the report's table
 * stands on, so the grid has to position the table before calling them. The two listings of extra
 * rows are filled by callbacks shared by the whole process, while the tables they fill belong to
 * the single host and are kept in one map per listing.
 */
#include "sheet/model/grids/var_grid_task_host.h"

#include "sheet/model/book/book_seams.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"

namespace sheet::model {

namespace {

// The local static is built on first use, so a setter may run during start-up whatever the order
// of static initialization. Until then the function object is empty and tests as false.
TLowerUnitRowsFill &LowerUnitRowsFill() {
  static TLowerUnitRowsFill fill;
  return fill;
}

TBalancedRowsFill &BalancedRowsFill() {
  static TBalancedRowsFill fill;
  return fill;
}

} // namespace

void SetLowerUnitRowsFill(TLowerUnitRowsFill fill) {
  LowerUnitRowsFill() = std::move(fill);
}

void SetBalancedRowsFill(TBalancedRowsFill fill) {
  BalancedRowsFill() = std::move(fill);
}

// Keyed by the report's address, so a second call returns the same object and pointers handed out
// earlier stay valid while the host lives. A new table is built on the engine of the report's own
// table, which is why that one must be open.
taskmodel::TRpDataset *TVarGridTaskHost::OwnRowsTable(TRowsTables &tables,
                                                      taskmodel::TReport &report) {
  taskmodel::TReportTable *table = calc_.Tables().TableOf(report);
  if (!table || !table->IsOpen())
    return nullptr;
  std::unique_ptr<taskmodel::TRpDataset> &rows = tables[&report];
  if (!rows)
    rows = std::make_unique<taskmodel::TRpDataset>(table->Table().Engine());
  return rows.get();
}

taskmodel::TRpDataset *TVarGridTaskHost::BalancedRows(taskmodel::TReport &report) {
  const TBalancedRowsFill &fill = BalancedRowsFill();
  taskmodel::TRpDataset *rows = fill ? OwnRowsTable(balancedRows_, report) : nullptr;
  // When the fill reports no balanced rows the caller gets nullptr, but the table object stays in
  // the map for the next call.
  return rows && fill(task_, calc_, report, *rows) ? rows : nullptr;
}

taskmodel::TRpDataset *TVarGridTaskHost::LowerUnitRows(taskmodel::TReport &report) {
  const TLowerUnitRowsFill &fill = LowerUnitRowsFill();
  taskmodel::TRpDataset *rows = fill ? OwnRowsTable(lowerRows_, report) : nullptr;
  // This fill has no result to test, so the table is returned even if no rows came in.
  if (rows)
    fill(task_, calc_, report, *rows);
  return rows;
}

std::string UnitNameOnSheet(const taskmodel::TTask &task) {
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TDataCell *cell = units ? units->DataCellByRef(task.UnitNameCell) : nullptr;
  return cell ? cell->Value() : std::string();
}

taskmodel::TReportRecordKey TVarGridTaskHost::CurrentKey() const {
  const taskmodel::TTaskContext &context = task_.Context();
  return {context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype, context.CurrentUpid,
          std::string()};
}

int TVarGridTaskHost::UnitCodeWidth() const {
  return calc_.Tables().Options().UnitCodeWidth;
}

void TVarGridTaskHost::CalcRecord(taskmodel::TReport &report) {
  // The returned object holds the mode until the method ends. It must stay a named local, since a
  // temporary would put the mode back before the calculation starts.
  auto tableMode = task_.Context().WithValuesInCells(false);
  calc_.CalcReportFirstPhase(report, false);
  calc_.CalcReportSecondPhase(report, false, false);
  // Flushed last, while table mode still holds, so that the results of both phases are covered.
  calc_.FlushWrites();
}

void TVarGridTaskHost::RecalcCellsOnRecord(taskmodel::TReport &report, bool allTypes) {
  auto tableMode = task_.Context().WithValuesInCells(false);
  calc_.RecalcReportCells(report, allTypes, false);
  calc_.FlushWrites();
}

std::string TVarGridTaskHost::AuditRecord(taskmodel::TReport &report,
                                          std::vector<std::string> *keys) {
  if (!audit_)
    return "1";
  auto tableMode = task_.Context().WithValuesInCells(false);
  std::vector<calc::TAuditResultEntry> results;
  // Detailed entries are gathered just when the caller wants keys. The keys are appended, so what
  // the caller's list already holds is kept.
  const std::string levels = audit_->AuditReport(report, false, keys ? &results : nullptr, 0);
  if (keys)
    for (const calc::TAuditResultEntry &entry : results)
      keys->push_back(entry.Key);
  return calc::RowCheckState(levels);
}

std::string TVarGridTaskHost::DefaultText(taskmodel::TReport &report, taskmodel::TDataCell &cell) {
  return calc_.EvalCellDisplayText(report, cell);
}

void TVarGridTaskHost::CellChanged(taskmodel::TReport &report, taskmodel::TDataCell &cell) {
  auto cellsMode = task_.Context().WithValuesInCells(true);
  calc_.CellChanged(report, cell);
}

std::string TVarGridTaskHost::ParentCode(const std::string &group, const std::string &code) {
  taskmodel::TCode *codes = task_.LookupCodeGroup(group);
  return codes ? codes->ParentCode(code) : std::string();
}

bool TVarGridTaskHost::IsCodeValid(const std::string &group, const std::string &code) {
  return task_.IsCodeValid(group, code);
}

int TVarGridTaskHost::CodeLevelCount(const std::string &group) {
  taskmodel::TCode *codes = task_.LookupCodeGroup(group);
  return codes ? codes->LevelCount() : 0;
}

int TVarGridTaskHost::CodeLevel(const std::string &group, const std::string &code) {
  taskmodel::TCode *codes = task_.LookupCodeGroup(group);
  // The index is checked before the level is asked for, so an unknown code gives 0, as a missing
  // group does.
  return codes && codes->IndexOfCode(code) >= 0 ? codes->LevelOfCode(code) : 0;
}

void TVarGridTaskHost::QueryInputFinished(bool cleared) {
  if (cleared)
    task_.Reports().ClearQueryConditions();
  // Sent whether or not the query was cleared, and after the clearing, so listeners find the
  // conditions already gone.
  taskmodel::Messenger().NotifyQueryFinished(nullptr);
}

bool TVarGridTaskHost::IsReadOnly() const {
  // With no current unit there is no complete key to store rows under, so the grid is locked
  // whatever the login.
  return task_.Context().CurrentUnitId.empty() || task_.IsReadonlyLogin();
}

std::string TVarGridTaskHost::EvaluateOnRecord(taskmodel::TReport &report,
                                               const std::string &compiled) {
  auto tableMode = task_.Context().WithValuesInCells(false);
  return calc_.EvaluateFormula(report, compiled);
}

void TVarGridTaskHost::LogChange(taskmodel::TReport &report, const TVarRowChange &change) {
  if (!task_.ChangeLog)
    return;
  taskmodel::TReportRecordKey key = CurrentKey();
  key.UnitName = UnitNameOnSheet(task_);
  // A change in cell B3 of report R1 is logged under "R1->B3", with the new value ahead of the old
  // one.
  task_.ChangeLog->Append(key, report.Name,
                          {{report.Name + "->" + change.CellName, change.Value, change.OldValue}});
}

void TVarGridTaskHost::RowWritten() {
  if (TaxOfficeSets())
    TaxOfficeSets()->OpenFlaggedSets(task_);
}

taskmodel::TRpDataset *TVarGridTaskHost::TableOf(taskmodel::TReport &report) {
  taskmodel::TReportTable *table = calc_.Tables().TableOf(report);
  // Points at the report's stored table, which the host does not own, unlike the tables from
  // OwnRowsTable.
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

} // namespace sheet::model
