// Turning a multi-dimensional analysis into its calculated sheet: the
// dimension names normalised, every indicator's derived comparisons laid
// out beside it for the length of the build, one of the layouts chosen and
// run, and the sheet finished (titles, fixed headings, printing). The
// analysis holds exactly its defined indicators again afterwards, also
// when a layout fails; the values are left to the sheet's calculation.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace calc {
class TCalcReport;
class TTaskCalc;
} // namespace calc
namespace taskmodel {
class ITextMeasure;
class TReport;
} // namespace taskmodel

namespace analysis {

class TOlapAnalyseObj;
class TdynamicAnalyseObj;

inline constexpr const char *OlapSheetNameTakenText = "已经存在同名的报表:";

enum class TOlapLayoutKind { SingleList, NestedList, Cross };

// Single list below two dimensions; a cross table when dimensions stand
// on both axes (neither axis is "ZB" alone); else the nested list.
TOlapLayoutKind OlapLayoutKindOf(const TOlapAnalyseObj &olap);

// The sheet, or nullptr when the layout made none. The analysis's built
// report becomes the sheet; the caller owns it. `measure` (may be nullptr)
// sizes the columns and the title lines.
std::unique_ptr<calc::TCalcReport>
BuildOlapReport(calc::TTaskCalc &calc, TOlapAnalyseObj &olap,
                const taskmodel::ITextMeasure *measure,
                const std::function<std::vector<long>()> &selected = {});

// The sheet `build` makes, handed to the task (taskmodel::AddBuiltReport:
// its report list and index); nullptr when nothing was built. The
// analysis's name must be free: a rebuild removes the old sheet first (the
// workbook closes it); raises OlapSheetNameTakenText otherwise.
taskmodel::TReport *
AddDynamicSheet(calc::TTaskCalc &calc, TdynamicAnalyseObj &object,
                const std::function<std::unique_ptr<calc::TCalcReport>()> &build);
// The sheet built into a report the task holds (its report list and
// index), for the workbook to show; nullptr when the layout made none.
// The analysis's name must be free: a rebuild removes the old sheet first
// (the workbook closes it). Raises OlapSheetNameTakenText otherwise.
taskmodel::TReport *AddOlapSheet(calc::TTaskCalc &calc, TOlapAnalyseObj &olap,
                                 const taskmodel::ITextMeasure *measure,
                                 const std::function<std::vector<long>()> &selected = {});

} // namespace analysis
