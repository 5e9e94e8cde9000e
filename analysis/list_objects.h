// What list queries and horizontal lists read off their report: the
// indicators linked to the report's data cells, the grouping basis, the
// variable-length source the indicators come from, and generated names.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace taskmodel {
class TDataCell;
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

} // namespace analysis
