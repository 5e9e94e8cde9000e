// The cross-task fetch ("跨任务取数") without its window: the tasks a
// sheet may fetch from, a data cell's TC call taken apart and built again,
// cells picked in the other task filling the rows, and what "确定" stores.
// A fetch is TC("ALIAS:SHEET:CELL",period,unit) inside the cell's
// calculation formula, with any text before and after the call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/formula/design_compiler.h"

namespace taskmodel {
class ITaskRegistry;
class TMainCell;
class TTaskHeader;
} // namespace taskmodel

namespace designer::formula {

inline constexpr const char *CrossTaskCaption = "跨任务取数";
inline constexpr const char *OwnTaskRowName = "(本任务)";
inline constexpr const char *ChooseTaskFirstText = "请先选择任务!";
inline constexpr const char *OwnTaskQuestionText = "您选择是本任务,确定要取本任务指标吗?";
inline constexpr const char *OpenTaskFailedText = "打开任务失败!";
inline constexpr const char *CrossTaskFormulaCaption = "跨任务公式";
inline constexpr const char *PickedNameQuoteText = "指标名称中不能含有双引号:";
inline constexpr int PickerWaitMs = 180000;

struct TFetchTaskRow {
  std::string Name, Alias, Guid, Folder;
};
// The related tasks found installed whose folder exists, then the task
// itself as "(本任务)" with an empty alias.
std::vector<TFetchTaskRow> FetchTaskRows(const taskmodel::TTaskHeader &header,
                                         const taskmodel::ITaskRegistry *registry,
                                         const std::string &ownFolder);

// The first TC call outside string constants: the text before it, its
// three arguments as written and the text after its closing bracket.
struct TTcCall {
  std::string Before, Reference, Period, Unit, After;
};
bool ParseTcCall(std::string_view formula, TTcCall &call);

struct TFetchCellRow {
  taskmodel::TMainCell *Cell = nullptr;
  std::string Title; // the cell's title, else its name
  char TypeLetter = 'N';
  std::string Alias, SheetCode, CellName, Period, Unit, Before, After;
  // The formula held a TC call when the dialog opened.
  bool WasFetch = false;

  // From the cell's formula (tags removed): a TC call that compiles is
  // taken apart, anything else is kept whole as the text before.
  void ParseFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                    const std::string &formula);
  std::string BuildFormula() const;
  // "ALIAS:SHEET:CELL", empty without a cell name.
  std::string ReferenceText() const;
  bool HasReference() const { return !Alias.empty() || !SheetCode.empty() || !CellName.empty(); }
  // Delete on the row: reference, unit and period go.
  void ClearReference();
};

// The rows of the sheet's data cells in `cells`, parsed.
std::vector<TFetchCellRow> FetchCellRows(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                         const std::vector<taskmodel::TMainCell *> &cells);

// A pick "SHEET->CELL" or "SHEET->A1:A2:..." of the other task fills rows
// from `selected` (none: the first) on with the alias, sheet and each
// name, stopping at the last row. Returns the row selected afterwards.
// A name holding a double quote would break out of the TC reference: the
// pick is refused whole and `refused` names it.
int AcceptPicked(std::vector<TFetchCellRow> &rows, int selected, const std::string &alias,
                 std::string_view picked, std::string &refused);

// "确定": each row with a reference gets its formula compiled and stored
// (one that does not compile is skipped, its message shown); a row whose
// fetch the dialog took apart and whose reference was cleared loses its
// formula; other formulas stay. Each changed cell is recorded for undo.
// Returns how many cells changed.
int ApplyFetchFormulas(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                       std::vector<TFetchCellRow> &rows);

} // namespace designer::formula
