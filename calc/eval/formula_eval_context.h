// What the formula evaluator asks of the open task while it runs: the values
// of cells for the current unit and period, of cells some periods back, of
// the rows of variable-length tables and of other returns, the current key,
// code groups and the clock. The task model implements it; the evaluator
// holds no other view of values. Whether values come from the cells or from
// the report tables (sheet or table mode) is the implementation's business:
// every call answers for the mode in force, and every call that moves a
// table's record puts it back before it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "calc/compiler/formula_context.h"
#include "platform/rtl/date_time.h"

namespace calc {

class TFormulaCompiler;
struct TPeriodPrefix;

// A cell's stored value for the current unit and period.
struct TCellReading {
  enum : int { None = 0, Label = 1, Data = 2 };
  int Kind = None;   // None: no cell of that name or position
  char Letter = ' '; // the data cell's type letter
  int Decimals = 0;  // numeric cells
  std::string Value; // as stored; empty when the cell has no value
};

// A cell reading a context keeps for repeated reads, with the literal the
// evaluator made of it (HasLiteral) and, for a stored number, its number.
struct TKeptCell {
  TCellReading Reading;
  bool HasLiteral = false;
  bool IsNumber = false;
  // A number stored with its cell's places is kept as its literal alone:
  // Reading.Value stays empty, and KeptCellValue gives it.
  bool ValueInLiteral = false;
  double Number = 0;
  std::string Literal;
};

// A kept cell as a context finds it by name once, to be read again
// without the name; each context derives its own.
struct TKeptSlot {};

// Period, unit and unit type of a return.
struct TReturnKey {
  std::string Period;
  std::string UnitCode;
  std::string UnitType;
};

// The arguments of a reading of a field of another return (TC, TASK_CELL),
// already checked: the report name is a plain name, the field a plain field
// name or arithmetic on field names and numbers.
struct TTableFieldQuery {
  std::string TaskName;   // empty: the own task
  std::string ReportName; // empty: the evaluating report
  std::string Period;     // 8 characters; "PRE": the latest earlier period with data
  std::string UnitCode;
  std::string UnitType;
  std::string RowKey; // variable-length tables: "HJH" for the total row
  int RowNumber = -1; // variable-length tables: the n-th ordinary row when positive
  std::string Field;
};

// The number of a field of the record being read; nothing for a field the
// record lacks.
using TFieldNumber = std::function<std::optional<double>(std::string_view field)>;
// A field expression of a TTableFieldQuery (plain field names and numbers
// joined by + - * / and brackets) computed on the fields' numbers, for
// tables no formula of ours describes; nothing for another text, a
// missing field or a division by zero.
std::optional<double> EvaluateFieldArithmetic(std::string_view text, const TFieldNumber &field);

class IFormulaEvalContext {
public:
  virtual ~IFormulaEvalContext() = default;

  // Cells of a report for the current unit and period; the name is upper
  // case without report prefix.
  virtual TCellReading ReadCell(IFormulaReport &report, std::string_view name) = 0;
  // The same reading as ReadCell, kept while the context knows the value
  // unchanged (batch runs read a unit's values once); nullptr: ReadCell.
  virtual TKeptCell *KeptCell(IFormulaReport &report, std::string_view name) { return nullptr; }
  // The slot of the cell KeptCell keeps under that name (nullptr for none),
  // valid while KeptSlotsEpoch gives the same number; ReadKeptSlot then
  // answers as KeptCell(report, name) would.
  virtual TKeptSlot *FindKeptSlot(IFormulaReport &report, std::string_view name) { return nullptr; }
  virtual TKeptCell *ReadKeptSlot(TKeptSlot &slot) { return nullptr; }
  // Whether ReadKeptSlot reads now (it gives nullptr otherwise). Reading
  // cells and making their literals leave the answer as it is, so a run
  // over numbers asks once and reads its slots with ReadKeptSlotNow, which
  // answers as ReadKeptSlot while that answer holds.
  virtual bool KeptSlotsReadable() { return false; }
  virtual TKeptCell *ReadKeptSlotNow(TKeptSlot &slot) { return ReadKeptSlot(slot); }
  // 0 while no cells are kept; a number no earlier keeping had otherwise.
  virtual std::uint64_t KeptSlotsEpoch() { return 0; }
  // KeptSlotsEpoch, NotesReferences and KeptSlotsReadable in one call, as
  // a run over numbers asks them before it starts (reading cells and
  // making their literals changes none of them).
  struct TKeptRun {
    std::uint64_t Epoch = 0;
    bool Notes = true;
    bool Readable = false;
  };
  virtual TKeptRun KeptRunState() {
    return {KeptSlotsEpoch(), NotesReferences(), KeptSlotsReadable()};
  }
  // The main cell whose top-left corner is at the grid position (None for
  // covered and empty positions). Cells of ranges are read here, so an
  // implementation that collects references notes them here as well.
  virtual TCellReading ReadCellAt(IFormulaReport &report, int row, int col) = 0;
  // The cell n periods back for the current unit (the previous-period cache
  // while batch calculation keeps one); None when the return or the value
  // is missing or the report keeps no such values.
  virtual TCellReading ReadPriorCell(IFormulaReport &report, std::string_view name, int n) = 0;
  // Every cell (or "@-n" reference) a formula reads; audit runs collect
  // them while they ask for it.
  virtual void NoteReference(IFormulaReport &report, std::string_view name) {}
  // False while NoteReference notes nothing, so that a program run over
  // numbers need not tell it every cell.
  virtual bool NotesReferences() { return true; }
  // The task shows balanced (adjusted) values: numbers are read as stored.
  virtual bool AdjustedValueView() { return false; }
  // The value of the data cell being calculated; nothing while a check is
  // evaluated or no cell is being calculated.
  virtual std::optional<std::string> CurrentCellValue() { return std::nullopt; }
  // Compiles formula texts that formulas carry (TXT); none: such texts give
  // no value.
  virtual TFormulaCompiler *Compiler() { return nullptr; }
  // Local date and time (the clock of TODAY and NOW).
  virtual rtl::TDateTime LocalNow() { return rtl::Now(); }

  // Sheet mode: formulas read the current unit's values in the cells (as
  // opposed to the records of the report tables).
  virtual bool ValuesInCells() { return true; }
  // The current return: the task's key in sheet mode, the unit list's
  // current record in table mode.
  virtual TReturnKey CurrentKey() { return {}; }
  virtual std::string CurrentParentCode() { return {}; }
  virtual std::string CurrentUnitName() { return {}; }
  // The period BBQ and T read on the calculated report: the current key's,
  // or in the task model's own-table period mode that report's table
  // record's.
  virtual std::string FunctionPeriod() { return CurrentKey().Period; }
  virtual std::string FunctionPeriod(IFormulaReport &report) { return FunctionPeriod(); }
  // The period code n periods after the code (n negative: before) in the
  // task's period kind.
  virtual std::string PeriodAfter(std::string_view period, int n) { return std::string(period); }
  virtual int PeriodKind() { return 1; }
  // Runs `read` while the unit list stands on the return of that key, with
  // formulas reading that return; false (nothing run) when there is none.
  virtual bool AtReturn(const TReturnKey &key, const std::function<void()> &read) { return false; }

  // Unit and task facts.
  virtual bool IsUnitSummary() { return CurrentKey().UnitType == "9"; }
  virtual bool CheckTag() { return false; }
  virtual bool ParentCodeExists() { return false; }
  // The unit code and parent code of the summary unit of that code in the
  // current period; nothing when the unit list has none.
  virtual std::optional<std::pair<std::string, std::string>> SummaryUnit(std::string_view code) {
    return std::nullopt;
  }
  // The installation's registered own unit code (own) or its parent's.
  virtual std::string RegisteredUnitCode(bool own) { return {}; }
  virtual std::string RegisteredUnitName() { return {}; }
  virtual std::string DataSetName() { return "main"; }
  virtual int TaskFamily() { return 0; }
  // The report the workbook window shows; nothing without a workbook.
  virtual std::optional<std::string> ShownReportName() { return std::nullopt; }
  // Column `column` (0 the caption) of a code's entry in a code group of
  // the task; nothing when the group or the code does not exist.
  virtual std::optional<std::string> CodeCaption(std::string_view group, std::string_view code,
                                                 int column) {
    return std::nullopt;
  }

  // Reports and rows.
  // Whether the report holds any value for the current return.
  virtual bool HasData(IFormulaReport &report) { return false; }
  // The current row of a variable-length table is a total or group row.
  virtual bool IsTotalRow(IFormulaReport &report) { return false; }
  // A picture or document cell without document (or with a short one).
  virtual bool DocumentCellBlank(IFormulaReport &report, std::string_view name) { return true; }
  // The text of a field of the report table's current record; raises the
  // table's error for a field the table lacks.
  virtual std::string FieldText(IFormulaReport &report, std::string_view field) { return {}; }
  // For every row of the variable-length table that belongs to the current
  // unit in the periods of the prefix and is not flagged in OPTION, runs
  // `row` with formulas reading that row (table mode); the table goes back
  // to its record afterwards, also on failure.
  virtual void WalkPlanarRows(IFormulaReport &report, const TPeriodPrefix &prefix,
                              const std::function<void()> &row) {}
  // The literal of a cell in the row of the own variable-length table whose
  // key cells match the current row, `shift` periods away; "NULL" when there
  // is none, the abort byte on a table error.
  virtual std::string SameRowValue(IFormulaReport &report, std::string_view cell, bool mainIndex,
                                   int shift) {
    return "NULL";
  }
  // The literal of a cell of a variable-length table in the total row of
  // the current return, or of the return of `key`; empty when there is none.
  virtual std::string TotalRowLiteral(IFormulaReport &report, std::string_view cell,
                                      const std::optional<TReturnKey> &key) {
    return {};
  }
  // The value of a cell in the total row that belongs to the current row.
  virtual std::optional<std::string> GroupTotalValue(IFormulaReport &report,
                                                     std::string_view cell) {
    return std::nullopt;
  }
  // The text of a field of another return (TC, TASK_CELL): "NULL" when the
  // task or table is missing, empty when the record is, the abort byte on a
  // table error; numeric fields as plain numbers.
  virtual std::string TableFieldValue(const TTableFieldQuery &query) { return "NULL"; }
};

} // namespace calc
