// What list queries and horizontal lists read off their report: the
// indicators linked to the report's data cells, the grouping basis, the
// variable-length source the indicators come from, and generated names.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/areas/indicator_rules.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TDataCell;
class THoriList;
class TListQuery;
class TGroupDefCell;
class TReport;
class TTask;
class TZb;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *DefaultListName = "清单列表";

// The title when not blank; else "清单列表<n>" with the smallest n >= 1
// that no report of the task has as its caption.
std::string ListDefaultName(const taskmodel::TTask &task, const std::string &title);
// The same over any set of sheets: `taken` tells a caption in use.
std::string ListDefaultName(const std::string &title,
                            const std::function<bool(const std::string &caption)> &taken);

// The cell's detail name; else the text of the nearest text cell above it
// in its column; else `text` as it was.
std::string DataCellCaption(const taskmodel::TDataCell &cell, const std::string &text);

// The indicators linked to a list report's data cells, in the report's
// data-cell order, each (name, indicator); an indicator without caption
// takes DataCellCaption. The last grouping basis found, or nullptr.
struct TListIndicators {
  std::vector<std::pair<std::string, taskmodel::TZb *>> Indicators;
  taskmodel::TGroupDefCell *GroupDef = nullptr;
  bool HasGrouping = false;
};
TListIndicators CollectIndicators(taskmodel::TReport &report);

// The variable-length report the indicators read: `planarRpf` when named;
// else the report of the indicators' cells, each of which must be a
// non-total cell of a variable-length table (the last one's report wins).
// nullptr, and `planarRpf` unchanged, when an indicator is a calculated
// indicator or any other cell.
taskmodel::TReport *ResolvePlanarSource(const taskmodel::TTask &task,
                                        const taskmodel::TReport &report,
                                        const std::vector<std::string> &indicators,
                                        std::string &planarRpf);

// The same over any task: `find` gives a report by name (nullptr when
// none), `isCalcItem` tells a calculated indicator.
using TReportFinder = std::function<taskmodel::TReport *(const std::string &name)>;
using TCalcItemTest = std::function<bool(const std::string &name)>;
taskmodel::TReport *ResolvePlanarSource(const TReportFinder &find, const TCalcItemTest &isCalcItem,
                                        const taskmodel::TReport &report,
                                        const std::vector<std::string> &indicators,
                                        std::string &planarRpf);

inline constexpr const char *NoListIndicatorsText = "指标不能全为空!";
inline constexpr const char *RedefineIndicatorsHint = "请回到设计系统重新定义指标";

// The report a list reads: the one named by `planarRpf`, else the task's
// unit-list report; nullptr when neither is found.
taskmodel::TReport *ListSourceReport(const taskmodel::TTask &task, const std::string &planarRpf);

// The report a list query reads, found as its preparation finds it: the
// table `planarRpf` names; else the variable-length table its indicators
// all come from (ResolvePlanarSource, which keeps that name in
// `planarRpf`); else the unit-list report. nullptr when none is found.
taskmodel::TReport *ResolveListSource(const taskmodel::TTask &task,
                                      const taskmodel::TReport &report,
                                      const std::vector<std::string> &indicators,
                                      std::string &planarRpf);

// Compiles the grouping expression on the source report and keeps the
// compiled form; empty when it compiles, else "分组依据公式<text>有误!".
std::string CompileGroupExp(calc::TTaskCalc &calc, taskmodel::TReport &source,
                            taskmodel::TGroupDefCell &group);
// The same with the caller's compiler.
std::string CompileGroupExp(const TQuietCompile &compile, taskmodel::TReport &source,
                            taskmodel::TGroupDefCell &group);

// Empty when the list query on `report` may run, its source resolved as
// ResolveListSource does (the query is not changed); else the whole message:
// "在清单查询表<name>中发现以下错误:", the fault, and the hint to redefine
// the indicators. The caller shows it.
std::string CheckListQuery(calc::TTaskCalc &calc, taskmodel::TReport &report,
                           const taskmodel::TListQuery &query);

// Raises "在横向列表:<NAME>中发现以下错误:" with the fault when the
// horizontal list has no indicator or one that is no data, total or
// calculated cell of the allowed kinds.
void CheckHoriList(const taskmodel::TTask &task, taskmodel::TReport &report);

} // namespace analysis
