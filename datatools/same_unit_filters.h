// Indicator filters of a same-enterprise build: each suspected tuple is
// kept only when, for every filter, each period's closing value (the
// current-period formula) is what the next period reports as its previous
// value (the previous-period formula), numbers within the tolerance. The
// values come from the units' records of the source set; a unit whose
// record cannot be reached has no values and confirms nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "datatools/same_unit_match.h"

namespace taskmodel {
class TTask;
}

namespace datatools {

inline constexpr const char *FilterNameEmptyText = "指标名称不能为空!";
inline constexpr const char *FilterNameTakenText = "名字为:%s的指标已经存在!";
inline constexpr const char *CurrentFormulaEmptyText = "本期公式不能为空!";
inline constexpr const char *PreviousFormulaEmptyText = "前期公式不能为空!";
inline constexpr const char *CurrentFormulaInvalidText = "本期公式不合法!";
inline constexpr const char *PreviousFormulaInvalidText = "前期公式不合法!";
inline constexpr const char *FilterTypesDifferText = "本期和前期公式类型不匹配,本期:%s,前期:%s!";
inline constexpr const char *ToleranceNeededText = "当取值公式类型是数值型时误差不能为空!";
inline constexpr const char *ToleranceNotNumberText = "误差值必须为数字!";
inline constexpr const char *ToleranceNotAllowedText = "当取值公式类型不是数值型时误差应该为空!";
inline constexpr const char *FilterSourceNotCurrentTail = "不是当前数据集,无法计算同户指标!";
inline constexpr const char *FilterValuesUnavailableText = "没有可用的公式引擎,无法计算同户指标!";

// True when the earlier unit's current-period value and the later unit's
// previous-period value agree under the filter: numbers (I, N) within the
// tolerance (a difference equal to it agrees), texts (C, M) equal,
// logical values equal ignoring case, dates equal; another type raises.
bool FilterValueMatches(const TSameBbhFilter &filter, const std::string &current,
                        const std::string &previous);

// The values of every filter for one unit of period list `period`; false
// when its record cannot be reached.
using TFilterEvaluator =
    std::function<bool(std::size_t period, const TBbqUser &unit, std::vector<std::string> &current,
                       std::vector<std::string> &previous)>;

// Gives every unit of the structure its filters' values.
void ComputeFilterValues(TSameBbqUsers &users, const TFilterEvaluator &evaluate,
                         lib::IProgress *progress = nullptr);

// Without filters nothing happens. Otherwise drops every tuple in which a
// unit has no values or two neighbouring periods disagree on a filter.
void PruneByFilters(const TSameBbhOption &option, TSameBbqUsers &suspected,
                    lib::IProgress *progress = nullptr);

// Compiles a formula on the task's unit-list report through the open
// task's formula engine; empty when it does not compile or no engine runs.
std::string CompileUnitFormula(taskmodel::TTask &task, const std::string &text);

// The open task's evaluator: the unit-list report stands on each unit's
// record of the current set (the source of the build) while the filters'
// formulas are evaluated. Raises FilterValuesUnavailableText without a
// formula engine.
TFilterEvaluator TaskFilterEvaluator(taskmodel::TTask &task,
                                     const std::vector<TSameBbhFilter> &filters);

// Why the editor refuses a filter; empty when it accepts. `edited` is the
// position of the filter being edited, -1 when adding; `compile` gives a
// formula's compiled form (first byte its type letter) or empty.
std::string SameBbhFilterRefusal(const std::vector<TSameBbhFilter> &filters, int edited,
                                 const std::string &name, const std::string &current,
                                 const std::string &previous, const std::string &tolerance,
                                 const std::function<std::string(const std::string &)> &compile);

} // namespace datatools
