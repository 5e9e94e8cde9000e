// The variable-length table grid's view of an open task: the current key
// from the task's context, row formulas and checks through the task's
// calculation and audit engines, defaults of new rows, code groups. Every
// calculation here runs in table mode (formulas read and write the table's
// current record), with the cells-mode switch put back on every way out. A
// typed value is the exception: the row's formulas run in cells mode on the
// row as typed.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "taskmodel/task/task.h"

namespace sheet::model {

// Makes the report's totals table afresh in the table object and fills it
// with the rows of the units below the task's current unit; the totals part
// gives it at start-up. Until then no lower units' rows are listed.
using TLowerUnitRowsFill = std::function<void(taskmodel::TTask &, calc::TTaskCalc &,
                                              taskmodel::TReport &, taskmodel::TRpDataset &)>;
void SetLowerUnitRowsFill(TLowerUnitRowsFill fill);

// Makes a table of the report's layout afresh in the table object and
// fills it with the current unit's balanced rows; false when it has none.
// The totals part gives it at start-up; until then the balance state shows
// the stored rows.
using TBalancedRowsFill = std::function<bool(taskmodel::TTask &, calc::TTaskCalc &,
                                             taskmodel::TReport &, taskmodel::TRpDataset &)>;
void SetBalancedRowsFill(TBalancedRowsFill fill);

// The current unit's name as the unit report's name cell holds it.
std::string UnitNameOnSheet(const taskmodel::TTask &task);

class TVarGridTaskHost : public IVarGridHost {
public:
  // The audit engine may be null (no checks: every row passes).
  TVarGridTaskHost(taskmodel::TTask &task, calc::TTaskCalc &calc, calc::TTaskAudit *audit)
      : task_(task), calc_(calc), audit_(audit) {}

  taskmodel::TReportRecordKey CurrentKey() const override;
  int UnitCodeWidth() const override;
  void CalcRecord(taskmodel::TReport &report) override;
  void RecalcCellsOnRecord(taskmodel::TReport &report, bool allTypes) override;
  std::string AuditRecord(taskmodel::TReport &report, std::vector<std::string> *keys) override;
  std::string DefaultText(taskmodel::TReport &report, taskmodel::TDataCell &cell) override;
  // A typed value: the row's formulas run in cells mode, reading and
  // writing the row through the message hub (the workbook's grid).
  void CellChanged(taskmodel::TReport &report, taskmodel::TDataCell &cell) override;
  std::string ParentCode(const std::string &group, const std::string &code) override;
  bool IsCodeValid(const std::string &group, const std::string &code) override;
  int CodeLevelCount(const std::string &group) override;
  int CodeLevel(const std::string &group, const std::string &code) override;
  bool IsReadOnly() const override;
  // Escape clears the task's query conditions; the hub learns of both.
  void QueryInputFinished(bool cleared) override;
  std::string EvaluateOnRecord(taskmodel::TReport &report, const std::string &compiled) override;
  // Changes of stored rows go to the task's change log, when it keeps one.
  void LogChange(taskmodel::TReport &report, const TVarRowChange &change) override;
  void RowWritten() override;
  // One table object per report, kept while the host lives (the grid
  // stays bound to it).
  taskmodel::TRpDataset *LowerUnitRows(taskmodel::TReport &report) override;
  taskmodel::TRpDataset *BalancedRows(taskmodel::TReport &report) override;

  // The report's main table in the current data set (opened on first use).
  taskmodel::TRpDataset *TableOf(taskmodel::TReport &report);

private:
  taskmodel::TTask &task_;
  calc::TTaskCalc &calc_;
  calc::TTaskAudit *audit_;
  using TRowsTables = std::map<const taskmodel::TReport *, std::unique_ptr<taskmodel::TRpDataset>>;
  // The host's own table object of the report's layout in `tables`;
  // nullptr when the report's table is not open.
  taskmodel::TRpDataset *OwnRowsTable(TRowsTables &tables, taskmodel::TReport &report);

  TRowsTables lowerRows_;
  TRowsTables balancedRows_;
};

} // namespace sheet::model
