// The main window's save-as commands for reports, given to the runtime
// through its command door: "另存为Excel" (aSaveAsExel: the current report,
// or one file per unit or per report when several units are selected) and
// "另存任务到Excel" (savetaskasExcel: the whole task); "另存为HTML"
// (aSaveAsHTML: the current report as a page); "发布分析表" (aPublishAnalyse)
// and "装入分析表" (aloadanalyse), the package wizards; "另存为Emf"
// (aSaveAsEMF), which writes SVG; "报表管理" (aReportManage) and the batch
// refreshes of analysis tables (aRefreshAllAnalysisRpf,
// aRefreshCurrentAnalysisRpf); "另存为固定分析表" (aSaveAs).
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace runtime {
class ICommandHost;
class TCommandRegistry;
struct TExcelFilesOptions;
} // namespace runtime
namespace taskmodel {
class TFileTaskReport;
}

namespace reports {

struct TSaveExcelRec;

// The start-up entry: every main window made afterwards gets the commands.
// Once per program, after the application object exists.
void InstallReportCommands();
// The module itself (installs the commands into a window's registry).
void InstallReportCommandModule(runtime::TCommandRegistry &registry);

void RunSaveReportAsExcel(runtime::ICommandHost &host);
// The reports for the units selected in the main window, one workbook per
// unit or per report as the options dialog says; the files offered for
// viewing.
void SaveReportsAsExcelFiles(runtime::ICommandHost &host, const std::vector<std::string> &reports);
void RunSaveTaskAsExcel(runtime::ICommandHost &host);
// The many-files run's options from the chooser's: on the resource tab
// each workbook is a document of the chosen group, found by its name with
// ".xlsx" or ".xls"; a document of an older version (".xls") keeps its own
// file and the new workbook gets an entry of its own, else the group would
// never show it.
TSaveExcelRec ExcelRunOptions(const runtime::TExcelFilesOptions &options);
void RunSaveReportAsHtml(runtime::ICommandHost &host);
// The chosen page name, ".htm" appended unless it ends in ".htm" or ".html"
// (any case); the letters stay as typed.
std::string HtmlPagePath(const std::string &chosen);
// A sheet that is none of the task's reports (the forecast's result) as a
// workbook or a page, the file asked for as for the current report.
void SaveSheetAsExcel(taskmodel::TFileTaskReport &sheet, QWidget *owner);
void SaveSheetAsHtml(taskmodel::TFileTaskReport &sheet, QWidget *owner);
// "另存为Emf" (aSaveAsEMF): the current report as an SVG picture.
void RunSaveReportAsSvg(runtime::ICommandHost &host);

// The chart commands (chart_commands.cpp): "统计图" from the menu (aChat, a
// chart without series) and from the sheet (aRpChat, the selected block
// or the selected numeric cells), "统计图管理" (aManageChart).
void RunNewChart(runtime::ICommandHost &host, bool fromSelection);
void RunManageCharts(runtime::ICommandHost &host);
void InstallChartCommands(runtime::TCommandRegistry &registry);

// "已经成功的导出 "<path>" ." and whether to view it, the path as the
// clerk knows it.
std::string SavedExcelQuestion(const std::string &path);
// "一共生成了<n>个Excel文件，您是否要立即查看？..." with its two hints.
std::string ViewFilesQuestion(std::size_t count);

} // namespace reports
