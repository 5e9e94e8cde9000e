// The multi-dimensional analyses the main window starts from: a new
// definition named "OLAP_<n>" (free among reports and analyses) holding
// the cells selected in the workbook as indicators, with the preset
// dimension and analysis range of each command.
#pragma once

#include <memory>

namespace taskmodel {
class TTask;
}

namespace analysis {

class TOlapAnalyseObj;

inline constexpr const char *OlapNoIndicatorText = "至少选择一个指标";

// Without a dimension; the indicators the selection gives.
std::unique_ptr<TOlapAnalyseObj> NewOlapAnalysis(taskmodel::TTask &task);
// "下级单位" over the root's direct subordinates, every unit type.
std::unique_ptr<TOlapAnalyseObj> DefineLowerUnitOlap(taskmodel::TTask &task);
// "报表期" over the selected units: the periods of this year (of this
// month for ten-day and day periods); every period for yearly and weekly
// tasks.
std::unique_ptr<TOlapAnalyseObj> DefinePeriodOlap(taskmodel::TTask &task);
// "历年同期" over every period and the basic units; a yearly task takes
// the period preset.
std::unique_ptr<TOlapAnalyseObj> DefinePastYearsOlap(taskmodel::TTask &task);
// Every period over the selected units, cut by the parts of the period code
// the task's period kind has ("t(1)" the year, "t(2)" the month or quarter,
// "t(3)" the part of a month), each under its part's title.
std::unique_ptr<TOlapAnalyseObj> DefineBbqOlap(taskmodel::TTask &task);

} // namespace analysis
