// The demo as `make run` opens it: the builder's demo task (DemoTask) with
// what the system's own builders add to a task in use.
#pragma once

#include <filesystem>

namespace samples::demo {

inline constexpr const char *DemoCountyCode = "330100000";
inline constexpr const char *DemoCountyName = "县税务局";
inline constexpr const char *DemoListTitle = "企业纳税情况清单";
inline constexpr const char *DemoChartName = "资产负债构成";

// Writes "<parent>/Demo.QRP" afresh: DemoTask under the county bureau
// (DemoCountyCode, the first unit, the districts' superior, holding their
// totals), registered to it as the installation's own unit, with a list
// report of the enterprises' figures (titled DemoListTitle, with a totals
// row, sorted by the tax total, descending) and a bar chart of the balance
// sheet (DemoChartName). Returns the folder.
std::filesystem::path BuildDemoTask(const std::filesystem::path &parent);

} // namespace samples::demo
