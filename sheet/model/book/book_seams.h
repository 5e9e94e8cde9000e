// What the workbook takes from parts of the program built apart from it:
// the grid of a variable-length table, the initialisation plans of such
// tables, the builders of analysis tables and the tax-office data sets.
// Each is a narrow interface with one registration slot; while nothing is
// registered the workbook works without it (a variable-length table shows
// its sheet only, no plan runs, analysis tables are recalculated as they
// stand, a temporary table is named by its report, no tax-office table is
// touched).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace taskmodel {
class TDataCell;
class TMainCell;
class TReport;
class TReportTable;
class TTask;
} // namespace taskmodel

namespace lib {
class IProgress;
}

namespace calc {
class TTaskAudit;
class TTaskCalc;
} // namespace calc

namespace sheet::model {

class TSheetModel;

// The rows of one variable-length table for the current unit, shown over
// the sheet's data-row band.
class IPlanarGrid {
public:
  virtual ~IPlanarGrid() = default;
  // The grid's window, made once, a child of the sheet's viewport; it goes
  // with the sheet's window, which may be freed before the grid (hold it
  // through a QPointer).
  virtual QWidget *Widget(QWidget *parent) = 0;
  // Binds the rows again to the table for the current unit and period.
  virtual void ReloadRows() = 0;
  // The rows are bound to the table (the grid's window was made); until
  // then the table's scope is not the grid's.
  virtual bool IsBound() const { return true; }
  // Reads the rows again; with recalc the rows' formulas run first.
  virtual void Reload(bool recalc) = 0;
  // Writes the row being edited; raises with the message when it cannot.
  virtual void PostRow() = 0;
  // Writes the unit's totals record when the totals changed.
  virtual void WriteTotalsRecord() = 0;
  // A row or the totals hold edits not yet written.
  virtual bool IsModified() const = 0;
  // Forgets unwritten edits (the selective-totals view shows no return).
  virtual void DropChanges() = 0;

  // --- Checks of the rows (the workbook's audits) ----------------------------------
  // The record of the current row; 0 when the grid shows no stored row.
  virtual long CurrentRecord() { return 0; }
  // Checks every row and writes each row's check state; gives the failed
  // levels as a check run does: "1" when a row failed graded checks, "0"
  // when a row failed only reasonableness checks, joined by ",".
  virtual std::string AuditRows() { return std::string(); }
  // Writes the current row's check state ("1", "0" or "2").
  virtual void SetCurrentRowAuditState(const std::string &state) { (void)state; }
  // The row of the record the audit pane shows (-1 none): its cells that
  // the selected check marked are drawn red.
  virtual void HighlightRow(long record) { (void)record; }

  // The current row's cell under the current column; nullptr without a
  // current row.
  virtual taskmodel::TMainCell *CurrentCell() { return nullptr; }

  // --- Row values (the message hub's, for formulas in cells mode) ------------------------
  // The cell's column in the row being typed in, else the current row;
  // empty without a row.
  virtual std::string RowCellValue(taskmodel::TDataCell &cell) {
    (void)cell;
    return std::string();
  }
  // Writes a computed value into that row; nothing without a row.
  virtual void SetRowCellValue(taskmodel::TDataCell &cell, const std::string &text) {
    (void)cell;
    (void)text;
  }

  // --- Clipboard and row selection (the sheet's commands) ---------------------------------
  // The selected rows as text, or the current cell's text.
  virtual std::string CopyRowsText() { return std::string(); }
  // New rows from text, or a value for the current cell; raises the refusal.
  virtual void PasteRows(const std::string &text) { (void)text; }
  virtual bool HasSelectedRows() const { return false; }
  virtual void SelectAllRows() {}
  virtual void ClearRowSelection() {}
};

// What a grid is made for.
struct TPlanarGridContext {
  taskmodel::TTask &Task;
  calc::TTaskCalc &Calc;
  taskmodel::TReport &Report;
  taskmodel::TReportTable &Table;
  TSheetModel &Sheet;
  // Checks the rows; nullptr: every row passes.
  calc::TTaskAudit *Audit = nullptr;
};

using TPlanarGridFactory = std::function<std::unique_ptr<IPlanarGrid>(TPlanarGridContext &)>;
// The factory in force (none until the program installs one); an empty
// one leaves variable-length tables without a grid.
void SetPlanarGridFactory(TPlanarGridFactory factory);
const TPlanarGridFactory &PlanarGridFactory();

// One initialisation plan of a variable-length table.
struct TInitPlanCall {
  std::string Period;
  std::string UnitId;
  std::string UnitName;
  std::string UnitType;
  // Runs the report's default values for the table's current row.
  std::function<void()> Recalculate;
};

struct TInitPlan {
  // 0 a unit was added, 1 the sheet became current, 2 the command.
  int Occasion = 0;
  // The plan only fills a table that holds no rows of the unit yet.
  bool OnlyEmptyTables = false;
  // The number of rows written; raises with the message on failure.
  std::function<int(taskmodel::TReport &report, const TInitPlanCall &call)> Run;
};

class IInitPlanSource {
public:
  virtual ~IInitPlanSource() = default;
  virtual bool HasPlans(taskmodel::TReport &report) = 0;
  virtual std::vector<TInitPlan> Plans(taskmodel::TReport &report, int occasion) = 0;
};

// How an analysis table was rebuilt.
enum class TAnalysisRefresh {
  // The table's contents are rebuilt; the sheet recalculates it.
  Recalculate,
  // The builder filled the table itself (list queries, dynamic analyses).
  Done,
  // The builder put new contents in place of the table's (a floating
  // table laid out afresh); the sheet takes them up and recalculates.
  Rebuilt,
};

class IAnalysisBuilder {
public:
  virtual ~IAnalysisBuilder() = default;
  // `progress` (may be nullptr) shows the run and carries the user's stop.
  virtual TAnalysisRefresh Refresh(taskmodel::TTask &task, taskmodel::TReport &report,
                                   lib::IProgress *progress) = 0;
  // The name a temporary analysis table is asked about by: its analysis
  // object's or its query's name; empty for the report's own name.
  virtual std::string TemporaryTableName(taskmodel::TReport &report) {
    (void)report;
    return std::string();
  }
  // Removes a dynamic analysis the user chose not to keep, with its own
  // files; false leaves the removal to the workbook.
  virtual bool DeleteDynamicAnalysis(taskmodel::TTask &task, taskmodel::TReport &report) {
    (void)task;
    (void)report;
    return false;
  }
};

// The tax-office data sets of a top unit's task, kept beside the main set;
// the program's is TTaskTaxOfficeSets (task_tax_office_sets.h).
class ITaxOfficeSets {
public:
  virtual ~ITaxOfficeSets() = default;
  // Opens (creating when missing) the report's tables in the three sets.
  virtual void OpenReportTables(taskmodel::TTask &task, taskmodel::TReport &report,
                                bool recreate) = 0;
  // Opens the tables of the sets the current unit is flagged for, when the
  // current set takes part.
  virtual void OpenFlaggedSets(taskmodel::TTask &task) = 0;
  // Deletes the units' records (unit-list record numbers) from the sets,
  // stepping the progress (may be null) when there are several.
  virtual void DeleteUnitData(taskmodel::TTask &task, const std::vector<long> &unitRecords,
                              lib::IProgress *progress) = 0;
};

// The sources in force (nullptr: none); the caller keeps them alive.
void SetInitPlanSource(IInitPlanSource *source);
IInitPlanSource *InitPlanSource();
void SetAnalysisBuilder(IAnalysisBuilder *builder);
IAnalysisBuilder *AnalysisBuilder();
void SetTaxOfficeSets(ITaxOfficeSets *sets);
ITaxOfficeSets *TaxOfficeSets();

} // namespace sheet::model
