#include "sheet/model/grids/var_grid_task_host.h"

#include "share/api/codes/code_group.h"
#include "share/api/model/messenger.h"
#include "share/api/report_files/report_file_loader.h"
#include "share/api/tables/report_table.h"
#include "sheet/model/book/book_seams.h"

namespace sheet::model {

std::string UnitNameOnSheet(const share::api::TTask &task) {
  share::api::TReport *units = share::api::FileReportOf(task, task.UnitReportName);
  share::api::TDataCell *cell = units ? units->DataCellByRef(task.UnitNameCell) : nullptr;
  return cell ? cell->Value() : std::string();
}

share::api::TReportRecordKey TVarGridTaskHost::CurrentKey() const {
  const share::api::TTaskContext &context = task_.Context();
  return {context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype, context.CurrentUpid,
          std::string()};
}

int TVarGridTaskHost::UnitCodeWidth() const {
  return calc_.Tables().Options().UnitCodeWidth;
}

void TVarGridTaskHost::CalcRecord(share::api::TReport &report) {
  auto tableMode = task_.Context().WithValuesInCells(false);
  calc_.CalcReportFirstPhase(report, false);
  calc_.CalcReportSecondPhase(report, false, false);
  calc_.FlushWrites();
}

void TVarGridTaskHost::RecalcCellsOnRecord(share::api::TReport &report, bool allTypes) {
  auto tableMode = task_.Context().WithValuesInCells(false);
  calc_.RecalcReportCells(report, allTypes, false);
  calc_.FlushWrites();
}

std::string TVarGridTaskHost::AuditRecord(share::api::TReport &report,
                                          std::vector<std::string> *keys) {
  if (!audit_)
    return "1";
  auto tableMode = task_.Context().WithValuesInCells(false);
  std::vector<calc::TAuditResultEntry> results;
  const std::string levels = audit_->AuditReport(report, false, keys ? &results : nullptr, 0);
  if (keys)
    for (const calc::TAuditResultEntry &entry : results)
      keys->push_back(entry.Key);
  return calc::RowCheckState(levels);
}

std::string TVarGridTaskHost::DefaultText(share::api::TReport &report,
                                          share::api::TDataCell &cell) {
  return calc_.EvalCellDisplayText(report, cell);
}

std::string TVarGridTaskHost::ParentCode(const std::string &group, const std::string &code) {
  share::api::TCode *codes = task_.LookupCodeGroup(group);
  return codes ? codes->ParentCode(code) : std::string();
}

bool TVarGridTaskHost::IsCodeValid(const std::string &group, const std::string &code) {
  return task_.IsCodeValid(group, code);
}

int TVarGridTaskHost::CodeLevelCount(const std::string &group) {
  share::api::TCode *codes = task_.LookupCodeGroup(group);
  return codes ? codes->LevelCount() : 0;
}

int TVarGridTaskHost::CodeLevel(const std::string &group, const std::string &code) {
  share::api::TCode *codes = task_.LookupCodeGroup(group);
  return codes && codes->IndexOfCode(code) >= 0 ? codes->LevelOfCode(code) : 0;
}

void TVarGridTaskHost::QueryInputFinished(bool cleared) {
  if (cleared)
    task_.Reports().ClearQueryConditions();
  share::api::Messenger().NotifyQueryFinished(nullptr);
}

bool TVarGridTaskHost::IsReadOnly() const {
  return task_.Context().CurrentUnitId.empty() || task_.IsReadonlyLogin();
}

std::string TVarGridTaskHost::EvaluateOnRecord(share::api::TReport &report,
                                               const std::string &compiled) {
  auto tableMode = task_.Context().WithValuesInCells(false);
  return calc_.EvaluateFormula(report, compiled);
}

void TVarGridTaskHost::LogChange(share::api::TReport &report, const TVarRowChange &change) {
  if (!task_.ChangeLog)
    return;
  share::api::TReportRecordKey key = CurrentKey();
  key.UnitName = UnitNameOnSheet(task_);
  task_.ChangeLog->Append(key, report.Name,
                          {{report.Name + "->" + change.CellName, change.Value, change.OldValue}});
}

void TVarGridTaskHost::RowWritten() {
  if (TaxOfficeSets())
    TaxOfficeSets()->OpenFlaggedSets(task_);
}

share::api::TRpDataset *TVarGridTaskHost::TableOf(share::api::TReport &report) {
  share::api::TReportTable *table = calc_.Tables().TableOf(report);
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

} // namespace sheet::model
