// The rounding balance over a task's reports: the engine (balance_engine.h)
// filled with the reports' numeric data cells and with the relations their
// sum-only calculation formulas and their check formulas give, run, and
// its texts taken back: into the cells' balance values for the current
// unit (the sheets show them in the balance state), or into the report
// tables' records of each unit of a batch (the rounding-balance set).
//
// A variable-length report takes part with its unit's rows, row k (from 1,
// in "MainIndex" order) as cells "<report>-><column><k>": the relations of
// its template row hold in every row, and in every column the totals sum
// each row sums into the row above it in the code tree: the subtotal row
// (OPTION "1") of the nearest ancestor code that has one, else the unit's
// total row (ISHJ "1"); a report without a code cell sums every row into
// the total row. A summary unit that lists its lower units' rows (totals
// mode 1) sums the listed rows (OPTION "0") into its total row, as the
// totals count them; the lower units' total rows listed as "小计" (OPTION
// "A") and copied subtotal rows count into nothing. Its total row is also
// the sum of its direct lower units' totals as their own balances leave
// them (balanced first where a run has not yet), so that the totals still
// add up over the tree once rounded; stored totals that no longer add up
// tie nothing and are reported. A batch writes the balanced rows back in
// place; the current unit's balanced rows are kept for its grid, which
// shows them in the balance state (FillBalancedRows).
//
// A balance that leaves a residual no cell could take, or a relation that
// does not hold on the balanced values, is incomplete: the outcome lists
// those relations and the caller shows them; the values balanced so far
// are kept (and, in a batch, written).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "totals/balance/balance_engine.h"
#include "totals/run_types.h"

namespace totals {

inline constexpr const char *BadFormulaText = "Bad Formula!";
inline constexpr const char *BalancingAllUnitsText = "正在对所有报表户进行舍位平衡...";
inline constexpr const char *BalanceIncompleteText =
    "舍位平衡没有完成：%s的下列关系在舍位后不能平衡，差额无法分配：";
inline constexpr const char *PlanarRowText = "%s第%s行 ";
inline constexpr const char *PlanarTotalText = "%s第%s行合计:%s列";
inline constexpr const char *PlanarLowerTotalText = "%s第%s行合计:%s列=下级单位合计之和";
inline constexpr const char *PlanarLowerStaleText = "（下级单位数据已变动，请重新汇总）";
inline constexpr const char *PlanarRowLostText =
    "舍位平衡结果没有保存：报表户%s，变长表%s的第%s行已不在表中";
inline constexpr const char *BalanceTooWideText =
    "舍位平衡结果超出表元宽度，没有保存：报表户%s，报表%s，表元%s，值%s";

// The task's factor (0 read as 1), decimals and distribution.
TBalanceOption BalanceOptionOf(const taskmodel::TTask &task);

// The data reports that take part, in the task's list order: the balance
// flag on, not the unit report, not variable-length.
std::vector<taskmodel::TReport *> BalancedDataReports(taskmodel::TTask &task);

// The relations of the reports' sum-only calculation formulas (a sum whose
// terms cannot be collected raises BadFormulaText) and of their check
// formulas that relate one cell with a sum.
void CollectBalanceFormulas(calc::TTaskCalc &calc, const std::vector<taskmodel::TReport *> &reports,
                            TBalanceEngine &engine);

struct TBalanceOutcome {
  std::vector<TUnresolvedRelation> Unresolved;
  bool Complete() const { return Unresolved.empty(); }
};

// The message of an incomplete balance of a unit: each relation with its
// residual on a line of its own.
std::string IncompleteBalanceMessage(const std::string &unit,
                                     const std::vector<TUnresolvedRelation> &unresolved);

// Rounds (and with `balance` balances) the reports' numeric cells from the
// values they hold (reports without tables); each cell that takes part keeps its balanced text as
// its balance value.
TBalanceOutcome RunBalanceOnReports(calc::TTaskCalc &calc,
                                    const std::vector<taskmodel::TReport *> &reports, bool balance);

// The balance of the current unit's data reports from their posted
// records (a report without one counts as empty); each cell that takes
// part keeps its balanced text as its balance value.
TBalanceOutcome RoundBalanceUnit(calc::TTaskCalc &calc, bool balance);

// A variable-length row as the balance state shows it: every field's name
// and text.
using TShownRow = std::vector<std::pair<std::string, std::string>>;

// The variable-length reports that take part, in the task's list order.
std::vector<taskmodel::TReport *> BalancedPlanarReports(taskmodel::TTask &task);

// The balance of the current unit (as RoundBalanceUnit, balanced as the
// task says) of which only the rows of the given variable-length reports
// are kept for showing; the cells' balance values stay as they are.
TBalanceOutcome RebalancePlanarRows(calc::TTaskCalc &calc,
                                    const std::vector<taskmodel::TReport *> &planars);

// The current unit's rows of the report as the balance state shows them
// (none when the unit has none); false when the state holds no rows of the
// current unit.
bool ShownBalancedRows(const taskmodel::TTask &task, const taskmodel::TReport &report,
                       std::vector<TShownRow> &rows);
// The rows (a saved result) shown for the current unit in place of its
// balanced ones.
void ShowBalancedRows(const taskmodel::TTask &task, const taskmodel::TReport &report,
                      std::vector<TShownRow> rows);
// Appends the rows to a table, the fields it lacks left out.
void AppendShownRows(const std::vector<TShownRow> &rows, taskmodel::TRpDataset &target);

// The table of the report's layout made afresh in `target` (a private
// temporary file) and filled with the current unit's rows as the last
// RoundBalanceUnit balanced them, or as a loaded saved result holds them
// (ShowBalancedRows); false, leaving `target` alone, when the
// report is no variable-length report in the balance state or that balance
// was not of the current unit.
bool FillBalancedRows(taskmodel::TTask &task, calc::TTaskCalc &calc, taskmodel::TReport &report,
                      taskmodel::TRpDataset &target);

// True while RoundBalanceAllUnits runs: the balance of the current unit
// (the commands, the book's reload) waits for it.
bool BatchBalanceRunning();

// The balance of every unit whose record numbers (in the current data
// set's unit table) are given, written into the reports' records of the
// current data set. A report without a record for a unit is passed over.
// A read-only login or data set, or a protected task, is refused first.
// Every unit's values are checked against their fields before the first
// of its records is written: a unit whose values do not fit is left as it
// was and listed, and the run goes on with the next unit. Returns the
// messages of units left as they were and of incomplete units.
std::vector<std::string> RoundBalanceAllUnits(calc::TTaskCalc &calc,
                                              const std::vector<long> &records,
                                              lib::IProgress *progress);

} // namespace totals
