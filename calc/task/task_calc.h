// Report calculation: the calculating report (TCalcReport) with its two
// evaluation lists, and the calculation of an open task's reports for the
// current unit and period (TTaskCalc): the two evaluation phases, default
// values, storing results in the cells or the report tables, recalculation
// of what an edit touches, and the cross-report pass after posting.
//
// Evaluation lists. A report's stored order text holds the names of the
// first list, "||", then those of the second, each separated by one blank.
// The first list is computed only by a full calculation; the second also by
// the dependency walk after an edit. The lists are built when the report
// file has been read; a second-list name that is no cell stops the reading.
//
// Recalculation after an edit finds every cell of the second list that
// depends, directly or through other cells, on the changed one, and
// computes each of them once, after the cells it depends on. A cycle among
// them (a formula reaching its own cell) is reported with the names of its
// cells and nothing is recomputed, so the walk can neither recurse without
// end nor repeat work for cells reached along several paths.
//
// Life cycle: InstallCalcReportFactory makes every report a TCalcReport; a
// TTaskCalc attaches itself to the task's calculating reports when made and
// detaches when destroyed. It keeps plain references to the task, its
// tables and the compiler, which outlive it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/task/task_eval_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_prior_values.h"
#include "taskmodel/task_tools/report_reference_values.h"

namespace calc {

class TContextFormulaEngine;
class TTaskCalc;

inline constexpr const char *EvalOrderErrorText = "表公式求值序列有错误!请重新编辑任务";
// Shown (with the cells' names) when recalculation meets a formula cycle.
inline constexpr const char *FormulaCycleText = "表元公式循环引用,无法重算:";

// One entry of an evaluation list: a cell name as the order text spells it
// and the data cell of the main cell behind it (nullptr for a first-list
// name that names no cell).
struct TEvalEntry {
  std::string Name;
  taskmodel::TDataCell *Cell = nullptr;
  // The main cell the name stands for in the report itself (nullptr for a
  // name of another report or of no cell).
  taskmodel::TMainCell *Main = nullptr;
  // Batch runs: the cell formula's token list, taken in the run of that
  // stamp (a run changes no formula).
  const TExpList *Tokens = nullptr;
  std::uint64_t TokensRun = 0;
  // Batch runs: the run in which the cell was found computed whatever the
  // unit (no unit-summary total, no calculation condition).
  std::uint64_t ComputedRun = 0;
  // Batch runs: the cell's kept slot, found in the keeping of that epoch.
  TKeptSlot *Kept = nullptr;
  std::uint64_t KeptEpoch = 0;
  // Batch runs: what the run of that stamp found of the cell, which no
  // unit changes: its formula is not evaluated (Skips), it is the data
  // cell of its own main cell (Own; OwnData where that is no label), its
  // type letter and places.
  std::uint64_t CellRun = 0;
  bool Skips = false;
  bool Own = false;
  bool OwnData = false;
  char Letter = 0;
  int Decimals = 0;
};

class TCalcReport : public taskmodel::TReport {
public:
  explicit TCalcReport(taskmodel::IReportTask *task) : TReport(task) {}

  void AfterLoad() override;
  // Rebuilds both lists from CalcOrder; raises EvalOrderErrorText after the
  // report's name for a second-list name that is no cell.
  void BuildEvaluationLists();

  void CellChanged(taskmodel::TDataCell &cell) override;
  bool IsComputedCell(taskmodel::TDataCell &cell) override;
  bool MayCalculate(taskmodel::TDataCell &cell) override;
  void CalcDefaultValues(bool allCells) override;
  std::string CompileFormula(std::string_view caption, std::string_view source) override;
  std::string EvaluateFormula(std::string_view compiled) override;

  void AttachCalc(TTaskCalc *calc) { calc_ = calc; }
  TTaskCalc *Calc() const { return calc_; }

  std::vector<TEvalEntry> FirstList;
  std::vector<TEvalEntry> SecondList;

private:
  TTaskCalc *calc_ = nullptr;
};

// Makes every report created afterwards a TCalcReport.
void InstallCalcReportFactory();

// The stored text of a calculation result for the data cell.
std::string FormatResultForDataCell(const taskmodel::TDataCell &cell, std::string_view value);
// Stores a computed number in the field as WriteFieldText stores its text
// (AppendCellNumber): a plain number goes straight into a numeric field's
// bytes; any other is written as its text, made in `text`.
void WriteFieldNumber(xbase::Field4 &field, const TCellNumber &number, std::string &text);

// Whether the compiled formula of cell `b` reads the cell named `a`
// (directly, or inside a range A1:B9 or a quoted range list of RANK).
bool FormulaReferences(const taskmodel::TReport &report, std::string_view a, std::string_view b);
// Column and row of a not after those of b.
bool CellNotAfter(std::string_view a, std::string_view b);
// The cell lies in one of the ranges "X:Y" of the comma-separated list.
bool CellInRangeList(const taskmodel::TReport &report, std::string_view cell,
                     std::string_view list);

// While it lives, the task's return reader (reference values read at other
// returns through its evaluation context) and the formula engine of the
// task's context (context_formula_engine.h).
class TTaskCalc : public taskmodel::IReturnReader {
public:
  TTaskCalc(taskmodel::TTask &task, TTaskReportTables &tables, TFormulaCompiler &compiler);
  ~TTaskCalc() override;
  TTaskCalc(const TTaskCalc &) = delete;
  TTaskCalc &operator=(const TTaskCalc &) = delete;

  taskmodel::TTask &Task() const { return task_; }
  TTaskFormulaTask &FormulaTask() { return formulaTask_; }
  IFormulaEvalContext &Context();
  // What the task's query items reach beyond the unit record through.
  TContextFormulaEngine &ContextEngine() { return *contextEngine_; }
  TTaskReportTables &Tables() { return tables_; }
  TFormulaCompiler &Compiler() { return compiler_; }
  TTaskFormulaReport &Adapter(taskmodel::TReport &report) { return formulaTask_.Of(report); }
  // Lets go of everything kept for a report about to be freed (its
  // adapter and table).
  void ForgetReport(const taskmodel::TReport &report) {
    formulaTask_.Forget(report);
    tables_.Forget(report);
  }

  bool ReadAtReturn(const taskmodel::TCurrentKey &key, const std::function<void()> &read) override;

  // --- Evaluation ------------------------------------------------------------------
  // A compiled formula on the report with the data cell as the current one
  // (none while a check runs); the abort value when it fails.
  std::string EvaluateFormula(taskmodel::TReport &report, std::string_view compiled,
                              taskmodel::TDataCell *current = nullptr);
  std::string EvaluateTokens(taskmodel::TReport &report, const TExpList &tokens);
  // EvaluateTokens(...) == "TRUE".
  bool TokensHold(taskmodel::TReport &report, const TExpList &tokens);
  // Quietly; the byte 3 (or empty) when it does not compile.
  std::string CompileQuiet(taskmodel::TReport &report, std::string_view source,
                           std::string_view caption = {});

  // --- Full calculation --------------------------------------------------------------
  void CalcReportFirstPhase(taskmodel::TReport &report, bool repaint);
  void CalcReportSecondPhase(taskmodel::TReport &report, bool crossOnly, bool repaint);
  // Both phases.
  void CalculateReport(taskmodel::TReport &report);
  // Both lists without the computed-cell test; numeric cells only unless
  // allTypes; numeric AutoSum cells never.
  void RecalcReportCells(taskmodel::TReport &report, bool allTypes, bool repaint);
  bool IsComputedCell(taskmodel::TReport &report, taskmodel::TDataCell &cell);
  bool MayCalculate(taskmodel::TReport &report, taskmodel::TDataCell &cell);
  void CalcDefaultValues(taskmodel::TReport &report, bool allCells);
  std::string EvalCellDisplayText(taskmodel::TReport &report, taskmodel::TDataCell &cell);
  // Every data report of the task, first and second phase, for each unit
  // record of the period in the unit list (table mode, previous periods
  // read from the cache filled for each unit); `each` runs after a unit's
  // calculation.
  void CalculateUnits(std::string_view period, const std::function<void()> &each = {});
  // The same for the reports and the unit-table records given (records
  // the table lacks are passed over); `each` runs after each unit with the
  // unit table on its record.
  void CalculateUnitRecords(const std::vector<long> &records,
                            const std::vector<taskmodel::TReport *> &reports,
                            const std::function<void()> &each);
  // The stamp of the batch run under way, new for each run; 0 outside one.
  // A run changes no report's cells or formulas, so what is found from
  // them may be kept for the run.
  std::uint64_t BatchRun() const { return batchRun_; }
  // A run of checks over many units is a batch run too (it changes no
  // cell or formula); a run already under way is kept.
  class TBatchRunScope {
  public:
    explicit TBatchRunScope(TTaskCalc &calc);
    ~TBatchRunScope() { calc_.batchRun_ = was_; }
    TBatchRunScope(const TBatchRunScope &) = delete;
    TBatchRunScope &operator=(const TBatchRunScope &) = delete;

  private:
    TTaskCalc &calc_;
    std::uint64_t was_;
  };

  // --- Previous-period values of batch runs -----------------------------------------
  // While set, previous-period references that the cache holds read it; it
  // is filled once per unit, one record per report and period back, in
  // place of a search for every reference.
  bool PriorValueCacheOn = false;
  // Registers the previous-period references of the reports' formulas.
  void BuildPriorValueCache(const std::vector<taskmodel::TReport *> &reports);
  // Reads the registered cells for the current unit.
  void FillPriorValueCache();
  // The cached reading of the report's cell (upper case) n periods back;
  // nothing when the cache does not hold it.
  std::optional<TCellReading> CachedPriorValue(taskmodel::TReport &report, std::string_view name,
                                               int n) const;

  // --- Values ----------------------------------------------------------------------
  // "[REPORT->]CELL": the report owning the cell stores it.
  void StoreCellResult(taskmodel::TReport &report, std::string_view name, std::string_view value,
                       bool repaint);
  void StoreResult(taskmodel::TReport &report, taskmodel::TMainCell &cell, std::string_view value,
                   bool repaint);
  std::string ReadCellValue(taskmodel::TReport &report, taskmodel::TDataCell &cell);
  // The cell's kept slot while the context keeps cells (valid for its
  // KeptSlotsEpoch), for a reader that asks every unit; nullptr otherwise.
  TKeptSlot *KeptSlotOf(taskmodel::TReport &report, taskmodel::TDataCell &cell);
  // In table mode the field of the unit's record is set; the record is
  // written by FlushWrites (which every pass ends with) or when its table
  // moves.
  void WriteCellValue(taskmodel::TReport &report, taskmodel::TDataCell &cell,
                      const std::string &text, TEvalEntry *entry = nullptr);
  // The same for a computed number of a numeric cell.
  void WriteCellNumber(taskmodel::TReport &report, taskmodel::TDataCell &cell,
                       const TCellNumber &number, TEvalEntry &entry);
  // Table mode: the field WriteCellValue sets in the unit's record, marked
  // written in the kept cells and its record to be flushed; nullptr where
  // the value goes by the field's name (or nowhere: `table` null).
  xbase::Field4 *CellWriteField(taskmodel::TReport &report, taskmodel::TDataCell &cell,
                                TEvalEntry *entry, taskmodel::TRpDataset *&table);
  void FlushWrites();
  // The record of the current unit (or row) in the report table; -1 when
  // none.
  long CurrentRecordNo(taskmodel::TReport &report);
  bool HasData(taskmodel::TReport &report);

  // --- Recalculation ------------------------------------------------------------------
  // An edit changed the data cell.
  void CellChanged(taskmodel::TReport &report, taskmodel::TDataCell &cell);
  void RecalcDependents(taskmodel::TReport &report, std::string_view name);
  // After posting: the reports named in RelationshipRps recompute their
  // cross-report cells when the report's values changed.
  void RecalcRelatedReports(taskmodel::TReport &report);
  // The reports that refer to some report across reports, once each.
  std::vector<std::string> CollectDependentDataReports() const;

  // Off: batch runs evaluate every formula on the text machine, never over
  // numbers (both give the same values).
  bool UseNumericForms = true;
  // Told of formula cycles; without one they are dropped.
  std::function<void(const std::string &)> OnMessage;
  // Repaints a cell on its sheet.
  std::function<void(taskmodel::TReport &, taskmodel::TMainCell &)> OnRepaintCell;
  // Records a cell's state in the open undo operation (by default the
  // program's undo framework), so recalculated cells undo with the edit.
  std::function<void(taskmodel::TMainCell &)> OnRecordUndo;
  // While set, the full names ("REPORT->CELL", or the "@-n" reference) of
  // the cells formulas read are added to References, once each.
  bool CollectReferences = false;
  std::vector<std::string> References;

private:
  class TCalcContext;

  void RunPass(taskmodel::TReport &report, std::vector<TEvalEntry> &list, bool crossOnly,
               bool repaint);
  // The table of a fixed data report on the current unit's record, appended
  // when `append` and missing; nullptr when none.
  taskmodel::TRpDataset *UnitRecordTable(taskmodel::TReport &report, bool append);
  // UnitRecordTable where the report's table stands on no record of the
  // current return: the table opened, and the record appended when
  // `append` (kept apart, so that the usual road is taken in line).
  [[gnu::noinline]] taskmodel::TRpDataset *AppendUnitRecord(taskmodel::TReport &report,
                                                            bool append);
  void Attach(TTaskCalc *calc);
  std::string EvaluateCell(taskmodel::TReport &report, taskmodel::TDataCell &cell);
  // The cell formula's token list for batch runs, made once per formula.
  const TExpList &CellTokens(taskmodel::TReport &report, taskmodel::TDataCell &cell);
  // IsComputedCell for an entry's cell, asked once per batch run where the
  // answer cannot depend on the unit.
  bool EntryComputed(taskmodel::TReport &report, TEvalEntry &entry) {
    return (batchRun_ != 0 && entry.ComputedRun == batchRun_) || FindEntryComputed(report, entry);
  }
  bool FindEntryComputed(taskmodel::TReport &report, TEvalEntry &entry);
  // The same for an entry's cell, looked up once per batch run.
  const TExpList &EntryTokens(taskmodel::TReport &report, TEvalEntry &entry) {
    return batchRun_ != 0 && entry.TokensRun == batchRun_ ? *entry.Tokens
                                                          : FindEntryTokens(report, entry);
  }
  const TExpList &FindEntryTokens(taskmodel::TReport &report, TEvalEntry &entry);

  taskmodel::TTask &task_;
  TTaskReportTables &tables_;
  TFormulaCompiler &compiler_;
  TTaskFormulaTask formulaTask_;
  std::unique_ptr<TCalcContext> context_;
  std::unique_ptr<TContextFormulaEngine> contextEngine_;
  // Tables whose current record holds unwritten results.
  std::vector<taskmodel::TRpDataset *> pendingWrites_;
  taskmodel::TPriorValueBuffer priorValues_;
  bool priorRefs_ = false; // the batch's formulas read earlier periods
  // The batch's reports, and whether their tables were opened for it.
  std::vector<taskmodel::TReport *> priorReports_;
  bool priorTablesOpen_ = false;
  // Batch runs: the token lists of cell formulas, by cell, with the
  // compiled text they were made from.
  bool batchTokens_ = false;
  // The stamp of the batch run under way (0: none).
  std::uint64_t batchRun_ = 0;
  std::unordered_map<const taskmodel::TDataCell *, std::pair<std::string, TExpList>> cellTokens_;
  // The stored text of the last result computed over numbers.
  std::string stored_;
  TCellNumber storedNumber_;
};

} // namespace calc
