// The variable-length table grid's view of an open task: the current key
// from the task's context, row formulas and checks through the task's
// calculation and audit engines, defaults of new rows, code groups. Every
// calculation here runs in table mode (formulas read and write the table's
// current record), with the cells-mode switch put back on every way out.
#pragma once

#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "share/api/task/task.h"
#include "sheet/model/var_grid.h"

namespace sheet::model {

// The current unit's name as the unit report's name cell holds it.
std::string UnitNameOnSheet(const share::api::TTask &task);

class TVarGridTaskHost : public IVarGridHost {
public:
  // The audit engine may be null (no checks: every row passes).
  TVarGridTaskHost(share::api::TTask &task, calc::TTaskCalc &calc, calc::TTaskAudit *audit)
      : task_(task), calc_(calc), audit_(audit) {}

  share::api::TReportRecordKey CurrentKey() const override;
  int UnitCodeWidth() const override;
  void CalcRecord(share::api::TReport &report) override;
  void RecalcCellsOnRecord(share::api::TReport &report, bool allTypes) override;
  std::string AuditRecord(share::api::TReport &report, std::vector<std::string> *keys) override;
  std::string DefaultText(share::api::TReport &report, share::api::TDataCell &cell) override;
  std::string ParentCode(const std::string &group, const std::string &code) override;
  bool IsCodeValid(const std::string &group, const std::string &code) override;
  int CodeLevelCount(const std::string &group) override;
  int CodeLevel(const std::string &group, const std::string &code) override;
  bool IsReadOnly() const override;
  // Escape clears the task's query conditions; the hub learns of both.
  void QueryInputFinished(bool cleared) override;
  std::string EvaluateOnRecord(share::api::TReport &report, const std::string &compiled) override;
  // Changes of stored rows go to the task's change log, when it keeps one.
  void LogChange(share::api::TReport &report, const TVarRowChange &change) override;
  void RowWritten() override;

  // The report's main table in the current data set (opened on first use).
  share::api::TRpDataset *TableOf(share::api::TReport &report);

private:
  share::api::TTask &task_;
  calc::TTaskCalc &calc_;
  calc::TTaskAudit *audit_;
};

} // namespace sheet::model
