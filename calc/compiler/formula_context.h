// What the formula compiler asks of the report model: a report's name, kind,
// task and cells, and a task's reports and calculation items. The report
// model implements these; the compiler holds no other view of reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calc {

// Report kinds as stored: 0 fixed data table, 1 variable-length table,
// 2 format calculation, 3 list query, 4 horizontal list, 5 floating format
// calculation, 6 view analysis.
inline constexpr int kReportFixed = 0;
inline constexpr int kReportPlanar = 1;
inline constexpr int kReportFormatCalc = 2;
inline constexpr int kReportListQuery = 3;

// A cell named in a report.
struct TCellInfo {
  enum : int { None = 0, MainCell = 1, VariableCell = 2 };
  int Kind = None;
  // Main cells: the data cell's type letter (I N L C D M G X), blank for a
  // label cell. Head or foot variable cells: their data type letter.
  char Letter = ' ';
  int Row = -1; // grid position of a main cell's top-left corner
  int Col = -1;
};

class IFormulaTask;

class IFormulaReport {
public:
  virtual ~IFormulaReport() = default;
  virtual std::string Name() const = 0;
  virtual int Kind() const = 0;
  // nullptr for a report that belongs to no task.
  virtual IFormulaTask *Task() const = 0;
  // The cell of an upper-cased name: column letters and row number, a name
  // of the report's named-cell list, or a head or foot variable.
  virtual TCellInfo LookupCell(std::string_view upperName) const = 0;
  // Type letter of the data cell whose main cell starts at the grid
  // position; 0 for label cells, empty places and covered positions.
  virtual char DataCellLetterAt(int row, int col) const = 0;

  // For the formula analysis helpers (sum cells of the rounding balance):
  // the compiled formula of the data cell behind a name (nothing for a
  // label, an empty place or a cell without formula), whether that data
  // cell takes part in the rounding balance, and the names of the main
  // cells in grid order (row by row, each row from the left).
  virtual std::optional<std::string> CellCompiledFormula(std::string_view upperName) const {
    return std::nullopt;
  }
  virtual bool CellNeedsAdjust(std::string_view upperName) const { return false; }
  virtual std::vector<std::string> MainCellNames() const { return {}; }
};

class IFormulaTask {
public:
  virtual ~IFormulaTask() = default;
  // The task's report of that name, compared without regard to case.
  virtual IFormulaReport *FindReport(std::string_view name) const = 0;
  // The task's unit-list report; nullptr when it has none.
  virtual IFormulaReport *UnitReport() const = 0;
  // The formula text of a calculation item as stored (its own "%" items not
  // expanded); nothing when the task has no item of that name.
  virtual std::optional<std::string> CalcItemFormula(std::string_view name) const = 0;
  // The number of the task's data reports and other reports.
  virtual int ReportCount() const { return 0; }
  // A task of one report (the design program's task type 2): its formulas
  // may name no other report and expand no calculation items.
  virtual bool SingleReportTask() const { return false; }
};

// The stored kinds, besides fixed tables, whose cells other reports'
// formulas may read under the design program's rules (the design program
// calls them the information table and the analysis sheet).
inline constexpr int kReportKind4 = 4;
inline constexpr int kReportKind8 = 8;

// Where the design program hears of the cells of other reports a formula
// reads: the formula's name and the upper-cased reference "REPORT->CELL".
class IFormulaReferenceLog {
public:
  virtual ~IFormulaReferenceLog() = default;
  virtual void OtherReportCellRead(std::string_view formulaName, std::string_view reference) = 0;
};

// Where compile messages go: shown by the GUI, collected by tests.
class IFormulaErrorSink {
public:
  virtual ~IFormulaErrorSink() = default;
  virtual void ShowFormulaMessage(const std::string &caption, const std::string &text) = 0;
};

} // namespace calc
