// The formula evaluator on an open task: the report model's reports as the
// compiler and evaluator see them (IFormulaReport, IFormulaTask) and the
// evaluation context (IFormulaEvalContext) over the task, its reports'
// data cells and their report tables.
//
// Where values come from follows the task context's ValuesInCells switch:
// set, formulas read the data cells (the current unit as the sheet holds
// it); clear, they read the report tables at the unit-list report's current
// record, a fixed report's table being moved to that unit's record first.
// Every reading that moves a table (other periods, rows of variable-length
// tables, other returns) puts the table's tag and record back on every way
// out. Reports named in formulas are found only through the task's own
// report list, never by a path built from formula text.
//
// Life cycle: the report tables open on first use in the task's current
// data-set folder and stay open until CloseAll or destruction; a data-set
// switch of the task must be followed by FollowDataSet. The adapters keep plain
// references to the task, which outlives them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "calc/compiler/formula_context.h"
#include "calc/eval/formula_eval_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"

namespace calc {

class TTaskFormulaTask;

// A report of the task as the compiler and evaluator see it.
class TTaskFormulaReport : public IFormulaReport {
public:
  TTaskFormulaReport(taskmodel::TReport &report, TTaskFormulaTask &task)
      : report_(report), task_(task) {}

  taskmodel::TReport &Report() const { return report_; }

  std::string Name() const override { return report_.Name; }
  int Kind() const override { return report_.Kind; }
  IFormulaTask *Task() const override;
  // Grid positions are the report's own, 0-based.
  TCellInfo LookupCell(std::string_view upperName) const override;
  char DataCellLetterAt(int row, int col) const override;
  std::optional<std::string> CellCompiledFormula(std::string_view upperName) const override;
  bool CellNeedsAdjust(std::string_view upperName) const override;
  std::vector<std::string> MainCellNames() const override;

private:
  taskmodel::TReport &report_;
  TTaskFormulaTask &task_;
};

// The task's reports (made by the report file loader) and calculation items.
class TTaskFormulaTask : public IFormulaTask {
public:
  explicit TTaskFormulaTask(taskmodel::TTask &task) : task_(task) {}

  taskmodel::TTask &Task() const { return task_; }
  // The adapter of a report of the task, made on first use.
  TTaskFormulaReport &Of(taskmodel::TReport &report) const;
  // Drops the adapter of a report about to be freed.
  void Forget(const taskmodel::TReport &report) { reports_.erase(&report); }

  IFormulaReport *FindReport(std::string_view name) const override;
  IFormulaReport *UnitReport() const override;
  std::optional<std::string> CalcItemFormula(std::string_view name) const override;
  int ReportCount() const override {
    return task_.DataReports.Count() + task_.OtherReports.Count();
  }

private:
  taskmodel::TTask &task_;
  mutable std::map<const taskmodel::TReport *, std::unique_ptr<TTaskFormulaReport>> reports_;
};

// The main tables of the task's data reports in its current data set.
class TTaskReportTables {
public:
  TTaskReportTables(taskmodel::TTask &task, xbase::Code4 &engine);

  // The open table of a data report, opened (created when missing) on
  // first use; nullptr for reports that keep no table. Raises when the
  // table cannot be opened.
  // A list report's table once OpenListTable opened it.
  taskmodel::TReportTable *TableOf(taskmodel::TReport &report);
  // The table of a list report (kinds 3 and 4) beside the data reports'
  // tables, made afresh when `recreate`; its rows are the list's.
  taskmodel::TReportTable &OpenListTable(taskmodel::TReport &report, bool recreate);
  ~TTaskReportTables();
  void CloseAll();
  // After a data-set switch of the task: every table kept reopens in the
  // new set's folder (created when missing) as the same object, so the
  // sheets' grids that hold one stay valid and rebind on their next
  // reload. A table that cannot be opened stays closed until TableOf.
  void FollowDataSet();
  // Closes the table of a report about to be freed.
  void Forget(const taskmodel::TReport &report) { tables_.erase(&report); }
  taskmodel::TReportTableOptions Options() const { return OptionsOf(task_); }
  static taskmodel::TReportTableOptions OptionsOf(const taskmodel::TTask &task);

  // The table of a data report of the related task of that alias: the task
  // found through the installed-task registry, the report one its task
  // file lists (read from that task's report file), the table the one of
  // its main data set, opened as it is and never created. nullptr when any
  // of them is missing or cannot be read. `periods` gets that task's
  // period list.
  taskmodel::TReportTable *RelatedTableOf(const std::string &alias, const std::string &report,
                                          const rtl::TStringList *&periods);

private:
  struct TRelatedTask;
  TRelatedTask *RelatedTask(const std::string &alias);

  taskmodel::TTask &task_;
  xbase::Code4 &engine_;
  std::map<const taskmodel::TReport *, std::unique_ptr<taskmodel::TReportTable>> tables_;
  // By upper-case alias; a null entry remembers a task that cannot be read.
  std::map<std::string, std::unique_ptr<TRelatedTask>> related_;
};

// The names of the blank-separated dependent-report lists of the task's
// data reports, each once, in order of first appearance.
void CollectDependentReportNames(const taskmodel::TTask &task, std::vector<std::string> &names);

// The stored value of a kept cell.
std::string KeptCellValue(const TKeptCell &kept);
// Whether that value is empty, without making it.
bool KeptCellBlank(const TKeptCell &kept);

class TTaskEvalContext : public IFormulaEvalContext {
public:
  TTaskEvalContext(TTaskFormulaTask &task, TTaskReportTables &tables,
                   TFormulaCompiler *compiler = nullptr)
      : task_(task), tables_(tables), compiler_(compiler) {}

  TCellReading ReadCell(IFormulaReport &report, std::string_view name) override;
  TCellReading ReadCellAt(IFormulaReport &report, int row, int col) override;
  TCellReading ReadPriorCell(IFormulaReport &report, std::string_view name, int n) override;
  TFormulaCompiler *Compiler() override { return compiler_; }
  // The report's table on the current return's record (fixed data
  // reports) or on the record it stands on; nullptr without table or
  // record. While cells are kept, the record last found for the report at
  // this batch return is taken again while its table stands on it (here,
  // as every kept cell's first reading asks).
  taskmodel::TRpDataset *RecordTable(taskmodel::TReport &report) {
    if (&report == keptReport_ && keptReportGeneration_ == keptGeneration_ && keptTable_ &&
        keepCells_ && InBatchReturn() && TableStandsOn(keptTable_->Handle(), keptRecNo_))
      return keptTable_;
    return SeekRecordTable(report);
  }

  // Batch calculation visits one return at a time: for the scope the
  // current return is `key`, and a table found on its record is not
  // searched again while it stands there (a batch changes no keys).
  class TBatchReturnScope {
  public:
    TBatchReturnScope(TTaskEvalContext &context, const TReturnKey &key);
    ~TBatchReturnScope();
    TBatchReturnScope(const TBatchReturnScope &) = delete;
    TBatchReturnScope &operator=(const TBatchReturnScope &) = delete;

  private:
    TTaskEvalContext &context_;
    std::optional<TReturnKey> savedKey_;
    int savedAway_;
  };

  // A walk that lists a fixed report's index entries in key order may put
  // the report's table on a batch return's record itself: `find` gets the
  // table and the key a seek would take, and either puts the table on the
  // record that seek would find (true) or leaves the seek to be made
  // (false; the table may have moved). Null: every record is sought.
  using TBatchRecordFinder = std::function<bool(taskmodel::TRpDataset &, const std::string &)>;
  void SetBatchRecordFinder(TBatchRecordFinder find) { batchFinder_ = std::move(find); }

  // While on (batch calculation), the cells of fixed reports (the unit
  // list's at the record the walk stands on) are read once at each batch
  // return, through ReadCell's own path, and kept until the return changes,
  // the table leaves the record or the cell is forgotten. A
  // value written to a kept cell's field must be told with ForgetKeptCell
  // (ForgetKeptCells when a record is appended) before formulas read it.
  void KeepCells(bool on);
  // Cells are kept for the scope's life (and afterwards as before it).
  class TKeptCellsScope {
  public:
    explicit TKeptCellsScope(TTaskEvalContext &context)
        : context_(context), was_(context.keepCells_) {
      context_.KeepCells(true);
    }
    ~TKeptCellsScope() { context_.KeepCells(was_); }
    TKeptCellsScope(const TKeptCellsScope &) = delete;
    TKeptCellsScope &operator=(const TKeptCellsScope &) = delete;

  private:
    TTaskEvalContext &context_;
    bool was_;
  };
  void ForgetKeptCell(const taskmodel::TDataCell &cell);
  void ForgetKeptCells() { ++keptGeneration_; }
  // The field of a data cell about to be written in the table, looked up
  // once while cells are kept (the tables stay open meanwhile), its kept
  // reading forgotten; nullptr when not keeping or the table lacks it.
  xbase::Field4 *TakeKeptField(const taskmodel::TRpDataset &table,
                               const taskmodel::TDataCell &cell);
  // The same through the cell's slot, found once per keeping epoch
  // (KeptSlotsEpoch) with CellSlot.
  TKeptSlot *CellSlot(const taskmodel::TDataCell &cell);
  xbase::Field4 *TakeKeptField(TKeptSlot &slot, const taskmodel::TRpDataset &table,
                               const taskmodel::TDataCell &cell) {
    TKeptEntry &entry = static_cast<TKeptEntry &>(slot);
    xbase::Field4 *field = FieldOf(entry, table, cell);
    entry.Stale = true;
    if (entry.Missing) {
      entry.Missing = false;
      entry.Generation = 0;
    }
    return field;
  }
  TKeptCell *KeptCell(IFormulaReport &report, std::string_view name) override;
  TKeptSlot *FindKeptSlot(IFormulaReport &report, std::string_view name) override;
  TKeptCell *ReadKeptSlot(TKeptSlot &slot) override;
  bool KeptSlotsReadable() override { return KeepingNow(); }
  TKeptCell *ReadKeptSlotNow(TKeptSlot &slot) override;
  std::uint64_t KeptSlotsEpoch() override { return keepCells_ ? keptEpoch_ : 0; }

  bool ValuesInCells() override;
  TReturnKey CurrentKey() override;
  // The return of the batch scope in force (its unit's key texts as the
  // unit list's record gave them); null outside one.
  const TReturnKey *BatchReturn() const { return batchKey_ ? &*batchKey_ : nullptr; }
  std::string CurrentParentCode() override;
  std::string CurrentUnitName() override;
  using IFormulaEvalContext::FunctionPeriod;
  std::string FunctionPeriod(IFormulaReport &report) override;
  std::string PeriodAfter(std::string_view period, int n) override;
  int PeriodKind() override { return Task().BbqKind; }
  bool AtReturn(const TReturnKey &key, const std::function<void()> &read) override;
  std::string DataSetName() override { return Task().DataSetName; }
  bool CheckTag() override;
  bool ParentCodeExists() override;
  std::optional<std::pair<std::string, std::string>> SummaryUnit(std::string_view code) override;
  std::string RegisteredUnitCode(bool own) override {
    return own ? Task().RegInfo.UserId : Task().RegInfo.UpId;
  }
  std::string RegisteredUnitName() override { return Task().RegInfo.UserName; }
  // The tax-office kind of the task (0 to 3).
  int TaskFamily() override { return Task().Context().TaxKind(); }
  bool AdjustedValueView() override { return Task().Context().AdjustedValueView; }
  std::optional<std::string> CodeCaption(std::string_view group, std::string_view code,
                                         int column) override;
  // The report of the workbook the hub knows (the program has one at a
  // time).
  std::optional<std::string> ShownReportName() override;

  bool HasData(IFormulaReport &report) override;
  bool IsTotalRow(IFormulaReport &report) override;
  bool DocumentCellBlank(IFormulaReport &report, std::string_view name) override;
  std::string FieldText(IFormulaReport &report, std::string_view field) override;
  void WalkPlanarRows(IFormulaReport &report, const TPeriodPrefix &prefix,
                      const std::function<void()> &row) override;
  std::string SameRowValue(IFormulaReport &report, std::string_view cell, bool mainIndex,
                           int shift) override;
  std::string TotalRowLiteral(IFormulaReport &report, std::string_view cell,
                              const std::optional<TReturnKey> &key) override;
  std::optional<std::string> GroupTotalValue(IFormulaReport &report,
                                             std::string_view cell) override;
  std::string TableFieldValue(const TTableFieldQuery &query) override;

private:
  taskmodel::TTask &Task() const { return task_.Task(); }
  TCellReading Reading(taskmodel::TReport &report, taskmodel::TMainCell *main);
  // A data cell's value for the current return in the mode in force.
  std::string CellValue(taskmodel::TReport &report, taskmodel::TDataCell &cell);
  std::string UnitKey(const TReturnKey &key) const;
  // Formulas read the return of the batch scope (not another one that a
  // formula asked for inside it).
  bool InBatchReturn() const { return batchKey_ && otherReturns_ == 0; }
  taskmodel::TRpDataset *UnitTable();
  // Runs `read` on the unit list's record of the current return (sought
  // in sheet mode, the table's own record otherwise; put back afterwards);
  // false when there is none.
  bool AtUnitRecord(const std::function<void(taskmodel::TRpDataset &)> &read);
  // Runs `read` with formulas reading the tables at the return of `key`.
  void WithReturn(const TReturnKey &key, const std::function<void()> &read);
  std::string LatestPeriodWithData(taskmodel::TReportTable &table, const rtl::TStringList &periods,
                                   const TReturnKey &key, const std::string &rowSuffix);
  // The field of the record of `key` (and the row of the query) in the
  // table: "NULL" without table, empty without record; a field expression
  // is read with `expression` (nullptr: "NULL").
  std::string ReturnFieldValue(taskmodel::TReportTable &table, const rtl::TStringList &periods,
                               const TTableFieldQuery &q, bool planar,
                               const std::function<std::string(const TReturnKey &)> &expression);

  TTaskFormulaTask &task_;
  TTaskReportTables &tables_;
  TFormulaCompiler *compiler_;
  // The return formulas read while AtReturn or a walk runs.
  std::optional<TReturnKey> keyOverride_;
  // Readings of other returns (WithReturn) under way since the batch
  // return began.
  int otherReturns_ = 0;
  // Inside a batch return: the return, its table key, and the record each
  // table was last found on for it.
  std::optional<TReturnKey> batchKey_;
  std::string batchUnitKey_; // empty until first asked for
  const std::string &BatchUnitKey();
  // A return reads a few tables: they are kept side by side and found by
  // a look along them (no node made and freed at every return).
  template <typename T> class TByTable {
  public:
    T *Find(const taskmodel::TRpDataset *table) {
      for (auto &[t, value] : items_)
        if (t == table)
          return &value;
      return nullptr;
    }
    T &operator[](const taskmodel::TRpDataset *table) {
      if (T *found = Find(table))
        return *found;
      return items_.emplace_back(table, T()).second;
    }
    void clear() { items_.clear(); }

  private:
    std::vector<std::pair<const taskmodel::TRpDataset *, T>> items_;
  };
  TByTable<long> batchRecords_;
  TBatchRecordFinder batchFinder_;
  // The tables sought in vain for it, with the generation of kept cells
  // then (while cells are kept).
  TByTable<unsigned> batchMissing_;
  // Kept cells: each data cell's reading with the record and generation it
  // was read at, and the entry each name a formula used stands for (null
  // for names not kept).
  // What every read asks comes first, beside the reading itself, so that a
  // kept cell's read touches as few cache lines as it can.
  struct TKeptEntry : TKeptSlot {
    unsigned Generation = 0;
    // Written since it was read: read again from its record (still the
    // one found while the generation lasts and the table stands there).
    bool Stale = false;
    // Read while the return had no record: Cell is the empty reading.
    bool Missing = false;
    const taskmodel::TRpDataset *Table = nullptr;
    long RecNo = 0;
    TKeptCell Cell;
    xbase::Field4 *Field = nullptr; // the cell's field in Table
    taskmodel::TReport *Report = nullptr;
    taskmodel::TMainCell *Main = nullptr;
    const taskmodel::TDataCell *Data = nullptr; // Main's data cell
    bool UnitList = false;                      // Report is the unit list
  };
  struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };
  using TKeptNames = std::unordered_map<std::string, TKeptEntry *, TNameHash, std::equal_to<>>;
  TKeptEntry *KeptEntryOf(IFormulaReport &report, std::string_view name);
  // The entry kept under the name (made on first use); nullptr for none.
  TKeptEntry *KeptEntryNamed(IFormulaReport &report, std::string_view name);
  // Cells are read once at this return now.
  bool KeepingNow() { return keepCells_ && InBatchReturn() && !Task().Context().AdjustedValueView; }
  // The entry's cell, read again when its record or generation changed.
  TKeptCell *ReadKept(TKeptEntry &entry);
  // RecordTable without the kept record.
  taskmodel::TRpDataset *FindRecordTable(taskmodel::TReport &report);
  // RecordTable where the kept record does not serve: found, and kept
  // while cells are kept.
  taskmodel::TRpDataset *SeekRecordTable(taskmodel::TReport &report);
  // Whether a kept table stands on the record it was kept at: the engine's
  // own position, read in place.
  static bool TableStandsOn(const xbase::Data4 *at, long recNo) {
    return at && !at->Eof() && at->RecNo() == recNo;
  }
  static xbase::Field4 *FieldOf(TKeptEntry &entry, const taskmodel::TRpDataset &table,
                                const taskmodel::TDataCell &cell) {
    return entry.Table == &table ? entry.Field : FindField(entry, table, cell);
  }
  // FieldOf for another table than the entry's: looked up, and the entry
  // read again.
  static xbase::Field4 *FindField(TKeptEntry &entry, const taskmodel::TRpDataset &table,
                                  const taskmodel::TDataCell &cell);
  bool keepCells_ = false;
  std::uint64_t keptEpoch_ = 0;
  unsigned keptGeneration_ = 1;
  // The entries lie side by side in blocks, in the order cells are first
  // kept (the order formulas read them in), not one heap node each.
  std::unordered_map<const taskmodel::TDataCell *, TKeptEntry *> keptCells_;
  std::vector<std::unique_ptr<TKeptEntry[]>> keptBlocks_;
  std::size_t keptCount_ = 0;
  TKeptEntry &KeptEntryFor(const taskmodel::TDataCell *cell);
  std::unordered_map<const IFormulaReport *, TKeptNames> keptNames_;
  // The record table RecordTable last found while cells are kept.
  const taskmodel::TReport *keptReport_ = nullptr;
  taskmodel::TRpDataset *keptTable_ = nullptr;
  long keptRecNo_ = 0;
  unsigned keptReportGeneration_ = 0;
};

} // namespace calc
