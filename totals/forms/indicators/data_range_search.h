// "异常取值范围检索" (AQueryDataRange): after the value-range settings are
// confirmed, the unit list shows the units whose values break a chosen
// range. The query is the task's formula query ("CHECKQBE") on the unit
// report: each chosen range condition negated, "(!(<range>))", the parts
// joined by "|".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace calc {
class TDataRangeSelect;
}
namespace runtime {
class ICommandHost;
}
namespace taskmodel {
class TTask;
}

namespace totals {

inline constexpr const char *RangeQueryCaption = "公式";

// The query over every numeric cell of the data reports with a range that
// the selection names ("<report>-><cell>"), in report and cell order; a
// part that does not compile (`compiles` false) is left out. Empty when no
// part is left.
std::string BuildRangeCheckCondition(taskmodel::TTask &task, const calc::TDataRangeSelect &select,
                                     const std::function<bool(std::string_view)> &compiles);

// The command: the settings dialog, then the query run through the unit
// list (its units shown, the title marked as a query result).
void RunQueryDataRangeCommand(runtime::ICommandHost &host);

} // namespace totals
