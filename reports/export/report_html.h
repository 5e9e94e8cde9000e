// Report sheets written as static HTML pages that look like the sheet:
// every free-standing head cell becomes an absolutely placed block and the
// grid one absolutely placed table, with the values of the task's current
// period and unit (a variable-length table shows every row of the unit).
//
// The page is GBK, declared "gb2312", lines joined by CR LF. Every text
// that comes from the report (titles, cell texts, font names) is escaped,
// so nothing in a unit's data becomes markup of a page posted elsewhere.
// A page is written to a temporary file and renamed over the target.
#pragma once

#include <string>
#include <vector>

namespace exchange {
class IRpReport;
class ITask;
} // namespace exchange

namespace reports {

// The text with & < > " ' as entities and every space as "&nbsp;"; a text
// that is blank becomes "&nbsp;".
std::string HtmlCellText(const std::string &text);

// The page's lines.
std::vector<std::string> ReportHtmlLines(exchange::IRpReport &report, int titleMode = 0);
// Writes one report's page to the file (a system path).
void ExportReportHtml(exchange::IRpReport &report, const std::string &path, int titleMode = 0);

// The file name a report's page gets in a folder: the detail name when it
// is a usable file name, else the name; ".Html" added.
std::string ReportHtmlFileName(exchange::IRpReport &report);

struct THtmlBatchResult {
  int Written = 0;
  // "不支持导出视图表:" and a line per view table met; empty when none.
  std::string ViewTables;
};
// Writes each report by name into the folder; view tables are left out.
THtmlBatchResult ExportReportsHtml(exchange::ITask &task, const std::vector<std::string> &reports,
                                   const std::string &folder, int titleMode = 0);

} // namespace reports
