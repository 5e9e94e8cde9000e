// Charts into a workbook: for each chart a sheet of its values (one
// column per series, the category labels and the series names beside
// them) and a native chart over those cells.
#pragma once

#include <string>
#include <vector>

#include "reports/charts/chart_info.h"

namespace taskmodel {
class TTask;
}

namespace reports {

// Writes a new workbook at the path (a system path), one sheet per chart
// in list order (null entries skipped), even for names alike but for
// case. A chart whose report the task lacks leaves its sheet empty. The
// file is replaced only once the book is written whole. Raises
// rtl::Exception when it cannot be written.
void ExportChartsToExcel(taskmodel::TTask &task, const std::string &path,
                         const std::vector<const TChatInfo *> &charts);

inline constexpr const char *ChartExcelFailedText = "导出统计图到Excel失败！";

} // namespace reports
