// Which cells and calculated indicators may serve as the indicators of an
// analysis, the message that states such a rule, and how the cells a user
// selected on the sheets become indicators.
//
// A rule set is a set of letters: the type letters I N L C D (M G) make
// data cells and calculated indicators of those types eligible; H adds the
// total-row cells of variable-length tables; P lets the other cells of
// variable-length tables pass (only the wording changes); Z speaks of
// indicators and admits calculated indicators.
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TCell;
class TMainCell;
class TReport;
class TTask;
struct TTaskHeader;
class TZb;
} // namespace taskmodel

namespace analysis {

using TRuleSet = std::bitset<256>;
TRuleSet MakeRuleSet(std::string_view letters);
inline bool RuleHas(const TRuleSet &rules, char letter) {
  return rules.test(static_cast<unsigned char>(letter));
}
// The set a user's pick of indicators is checked against.
inline constexpr const char *PickIndicatorRules = "CDHILN";

// Report kinds as bits (bit k for kind k); fixed data reports by default.
inline constexpr unsigned FixedReportKinds = 1u;

// Flags of the selection's collection.
inline constexpr unsigned cfCollectData = 1;
inline constexpr unsigned cfCollectText = 2;
inline constexpr unsigned cfCollectTotalRow = 4;

inline constexpr const char *IllegalRefText = "非法!";

// A cell of the row below the data row of a variable-length table.
bool IsPlanarTotalCell(const taskmodel::TMainCell &cell);

// "%name%" naming a calculated indicator of the task.
bool IsCalcItemReference(const taskmodel::TTaskHeader &task, std::string_view text);
// The named indicator's result-type letter; 0 when the task has none.
char CalcItemTypeLetter(const taskmodel::TTaskHeader &task, std::string_view reference);
// Its summing flag; -1 when the task has none.
int CalcItemSumFlag(const taskmodel::TTask &task, std::string_view reference);
bool CalcItemTypeIn(const taskmodel::TTask &task, std::string_view reference,
                    const TRuleSet &types);
// The names of the calculated indicators whose type is in the set, between
// "%" when quoted.
std::vector<std::string> ListCalcItemsOfTypes(const taskmodel::TTask &task, const TRuleSet &types,
                                              bool quoted);

// A calculated indicator of an eligible type, or a main cell of a report
// of the kinds (variable-length tables join them under H or P) that is an
// eligible data cell or, under H and N, a total-row cell.
bool IsEligibleRef(const taskmodel::TTask &task, const taskmodel::TReport &report,
                   std::string_view reference, const TRuleSet &rules,
                   unsigned kinds = FixedReportKinds);
// The message stating the rule. The runtime's wording closes the list of
// kinds with "表元" when no formula is allowed; the design program's
// (closeWithCells false) ends with the last kind.
std::string CellTypeRuleText(const TRuleSet &rules, bool formula, bool closeWithCells = true);
// True when every reference is eligible; else false and `message` says
// which one failed and why (the caller shows it in an error box).
bool ValidateRefList(const taskmodel::TTask &task, const taskmodel::TReport &report,
                     const std::vector<std::string> &references, const TRuleSet &rules,
                     std::string &message);

// The formula compiles on the report and its result type is in the set.
bool ExpTypeIn(calc::TTaskCalc &calc, taskmodel::TReport &report, const std::string &formula,
               const std::string &title, const TRuleSet &types);

// "@-" and the digits after it taken off the front.
std::string StripPeriodPrefix(std::string_view reference);
// Every cell reference of the formula (not ranges, not inside conditional
// clauses) read one period back, or at the same period of last year.
std::string PriorPeriodFormula(calc::TTaskCalc &calc, taskmodel::TReport &report,
                               std::string_view formula);
std::string SamePeriodLastYearFormula(calc::TTaskCalc &calc, taskmodel::TReport &report,
                                      std::string_view formula);
// By the task's period kind; 1 for kinds without a yearly count.
int PeriodsPerYear(int periodKind);

// 求和 .. 降序排名 of analysis areas; 0 for any other text.
int MethodIndexOfName(std::string_view name);
std::string MethodNameOfIndex(int index);

// A selected cell of a sheet as an indicator candidate.
struct TSelectedCell {
  std::string FullName;
  taskmodel::TMainCell *Cell = nullptr;
};

// The selected main positions of the reports whose main cell qualifies
// under the flags, each full name once, appended to `result`.
void CollectSelectedCells(const std::vector<taskmodel::TReport *> &reports,
                          std::vector<TSelectedCell> &result, unsigned flags,
                          const TRuleSet &rules);
// The selected cells of an analysis report resolved to the cells their
// indicators name.
void CollectAnalysisSelection(const taskmodel::TTask &task, taskmodel::TReport &report,
                              std::vector<TSelectedCell> &result, unsigned flags,
                              const TRuleSet &rules);
// Over the task's open analysis reports, or its open data reports.
void CollectTaskSelectedCells(const taskmodel::TTask &task, std::vector<TSelectedCell> &result,
                              unsigned flags, bool analysisReports, const TRuleSet &rules);

// A cell's caption as an indicator: its detail name, else its full name;
// a total-row cell: the data row's detail name above it and "合计".
std::string IndicatorCaptionOf(taskmodel::TMainCell &cell);

// When on (the default) the selection is taken from every report of the
// shown sheet's group as it stands; when off and an analysis report is
// shown, its selected cells are resolved to the cells they stand for.
extern bool CollectGroupSelections;
// The eligible selected cells of the open workbook as indicators, appended
// to the list: name the cell's full name, caption its detail name (a
// total-row cell: the data row's detail name above it and "合计").
void SelectedCellsAsIndicators(const taskmodel::TTask &task,
                               std::vector<std::unique_ptr<taskmodel::TZb>> &list,
                               const TRuleSet &rules);

// An indicator of a list query: its reference and, for a formula, the
// compiled form (empty when the reference names a cell).
struct TIndicatorRecord {
  std::string Reference;
  std::string Compiled;
};
inline constexpr const char *PlanarIndicatorRuleText =
    "指标只能来自同一变长表的数据表元,公式,不能含有其他报表表元!";
inline constexpr const char *FixedIndicatorRuleText =
    "指标只能来自基本表的数据表元,变长表合计表元,公式!";
// Empty when every indicator may serve a query over the source report,
// else the message of the first that may not: over a variable-length
// table only its own data cells and fixed data cells, otherwise fixed data
// cells and total-row cells; a reference naming no cell must compile, and
// its compiled form is kept in the record.
std::string CheckIndicatorRefs(calc::TTaskCalc &calc, taskmodel::TReport &source,
                               std::vector<TIndicatorRecord> &indicators);
// The same with the compiler of the caller (the design program's): the
// compiled form of a formula on a report, failed as calc::IsFailedCompile
// tells; `unitList` is the task's unit list (nullptr when it has none).
using TQuietCompile = std::function<std::string(
    taskmodel::TReport &report, const std::string &formula, const std::string &title)>;
std::string CheckIndicatorRefs(taskmodel::TReport *unitList, taskmodel::TReport &source,
                               std::vector<TIndicatorRecord> &indicators,
                               const TQuietCompile &compile);
// The record's value on the report's current record.
std::string IndicatorValue(calc::TTaskCalc &calc, taskmodel::TReport &report,
                           const TIndicatorRecord &indicator);

// The indicator a cell of an analysis sheet stands for; empty when none.
std::string AnalysisCellRef(const taskmodel::TMainCell &cell);

// Gives the main cell at `cell` the data definition the indicator names
// (without its "@-<n>" prefix): a calculated indicator's type, with the
// width of its type and its summing flag; a cell's whole definition and
// alignment (a total-row cell of a variable-length table: a generated
// numeric cell); else the result type of the reference compiled as a
// formula, ID() as wide as a unit code and NAME() as the unit-name cell.
// Anything else leaves the cell as it was.
void TypeCellFromFormula(calc::TTaskCalc &calc, taskmodel::TReport &report, taskmodel::TCell &cell,
                         const std::string &reference);
// For each column of the variable-length report's data row, up to the
// first main position without a data definition: "<full name>\x02<detail
// name>" of its main data cell.
void PlanarRowCellsList(const taskmodel::TReport &report, std::vector<std::string> &list);
// The non-total rows of the report's table under the current unit (list
// reports: under the template key); 0 without an open table.
int CountPlanarRows(calc::TTaskCalc &calc, taskmodel::TReport &report);

} // namespace analysis
