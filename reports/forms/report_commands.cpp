/*
 * Carries out the main window's report exports, package wizards and analysis refreshes.
 * InstallReportCommands registers the module, and the module binds command names to handlers that
 * hold the window's host. Handlers that need the task return quietly when none is open, and the
 * exports post pending sheet edits before they read a report. The window's Excel exports then ask
 * for a target, write under a wait window and offer the result for viewing. The forecast module
 * gets the two sheet exports, which work from a sheet and an owner widget instead of a host.
 */
#include "reports/forms/report_commands.h"

#include "analysis/olap/olap_definition.h"
#include "common/files/file_paths.h"
#include "common/system/system_info.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "exchange/access/net_task.h"
#include "exchange/access/report_access.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "reports/charts/chart_list.h"
#include "reports/export/report_excel.h"
#include "reports/export/report_html.h"
#include "reports/export/save_excel.h"
#include "reports/export/sheet_picture.h"
#include "reports/forms/anlalyse_temple_form.h"
#include "reports/forms/chart_book_rows.h"
#include "reports/forms/manager/manage_rpf_form.h"
#include "reports/forms/packages/apk_wizards.h"
#include "reports/forms/rotate_analysis.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/small_commands.h"
#include "runtime/dialogs/excel_file_chooser.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/unitpanel/unit_panel.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/forms/indicators/forecast_form.h"

#include <QWidget>

namespace reports {

namespace {

constexpr const char *SaveExcelCaption = "保存为Excel";

// The one file written: offered for viewing.
void OfferToView(const std::string &path, QWidget *owner) {
  // Callers hand over only a path, so the file on disk is the sign of success: without it no
  // question is asked.
  if (!fs::FileExists(path))
    return;
  if (controls::AskYesNo(SavedExcelQuestion(path), owner))
    runtime::OpenSavedFile(path, owner);
}

// The units of the selected unit-list records.
std::vector<TExcelUnit> SelectedUnits(exchange::ITask &task, const std::vector<int> &records) {
  std::vector<TExcelUnit> units;
  // A missing unit report or missing data gives an empty list, not a failure.
  exchange::IRpReport *list = task.GetUnitReport();
  exchange::IRpReportData *data = list ? list->GetData() : nullptr;
  if (!data)
    return units;
  // GotoRecNo moves the data object's current record and the three getters read from it, so they
  // must run right after a successful move. A record it can't reach is skipped, so the result may
  // be shorter than the selection.
  for (int record : records)
    if (data->GotoRecNo(record))
      units.push_back({data->GetUserId(), data->GetUserName(), data->GetBType()});
  return units;
}

// The answer is a set of bits: a button and the tick box can be present together, hence masks
// instead of comparisons. Button 1 (是) gives Yes and button 3 (中止) gives Abort; anything else, the
// second button included, gives No. dontAskAgain is assigned on each call, whichever button was
// pressed.
TOverwrite AskOverwriteFile(const std::string &shown, bool &dontAskAgain, QWidget *owner) {
  const int answer = controls::AskWithButtons("文件：\"" + shown + "\"已经存在，\r\n\r\n是否覆盖？",
                                              "请确定", "以后不再询问", "是\r\n否\r\n中止", owner);
  dontAskAgain = answer & controls::kAskCheck1;
  if (answer & controls::kAskButton1)
    return TOverwrite::Yes;
  if (answer & controls::kAskButton3)
    return TOverwrite::Abort;
  return TOverwrite::No;
}

// The shown sheet is painted afresh once an export ends, also after a
// failure: the export moved the task between units and back.
class TRepaintAfterExport {
public:
  explicit TRepaintAfterExport(runtime::ICommandHost &host) : host_(host) {}
  ~TRepaintAfterExport() { host_.Session().Book().InvalidateCurrentSheet(); }
  TRepaintAfterExport(const TRepaintAfterExport &) = delete;
  TRepaintAfterExport &operator=(const TRepaintAfterExport &) = delete;

private:
  runtime::ICommandHost &host_;
};

} // namespace

TSaveExcelRec ExcelRunOptions(const runtime::TExcelFilesOptions &options) {
  TSaveExcelRec run;
  run.UnitNameAsFileName = options.UnitNameAsFileName;
  run.UnitNameDisplay = options.UnitNameDisplay;
  run.Folder = options.Folder;
  run.WithPeriod = options.WithPeriod;
  // ListedDocument stays unset unless the resource tab was used and has a group. The function
  // keeps the bare group pointer, so the group must outlive the returned options.
  if (runtime::IResourceGroup *group = options.ResourceTab ? options.Group : nullptr)
    run.ListedDocument = [group](const std::string &path) -> std::optional<std::string> {
      const std::string caption = common::ExtractFileName(path);
      const int found = runtime::FindExcelDocument(*group, caption);
      // An entry is reused only when its file has the same extension, letter case ignored. With a
      // listed "A.xls" and a new "A.xlsx" the extensions differ, so a second entry is added and
      // nothing is returned; with a listed "A.XLSX" that entry's caption is returned.
      if (found < 0 || !gbk::SameText(common::ExtractFileExt(group->DocumentFile(found)),
                                      common::ExtractFileExt(path))) {
        group->AddDocument(caption, path);
        return std::nullopt;
      }
      return group->DocumentCaption(found);
    };
  return run;
}

void SaveReportsAsExcelFiles(runtime::ICommandHost &host, const std::vector<std::string> &reports) {
  taskmodel::TTask &task = host.Session().Task();
  exchange::ITask &access = exchange::TaskAccessOf(task);
  // The selection is read before the options dialog opens, so the run covers the units that were
  // selected when the command started.
  const std::vector<TExcelUnit> units = SelectedUnits(access, host.Units().SelectedRecords());
  runtime::TExcelFilesOptions chosen;
  if (!runtime::AskExcelFilesOptions(task, chosen, host.Owner()))
    return;
  const TSaveExcelRec options = ExcelRunOptions(chosen);
  TExcelFilesRun run;
  QWidget *owner = host.Owner();
  run.AskOverwrite = [owner](const std::string &shown, bool &dontAskAgain) {
    return AskOverwriteFile(shown, dontAskAgain, owner);
  };
  std::vector<std::string> files;
  {
    // These locals go in reverse order: the wait scope ends first, then its wait object, and the
    // repaint request comes last. The block closes before the question below, so the wait is over
    // when the user is asked.
    TRepaintAfterExport repaint(host);
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, SaveExcelCaption);
    try {
      // Only a cancel is swallowed. Another kind of exception leaves the function from here, and
      // the repaint still happens on the way out.
      files = run.Run(access, units, reports, options, &wait, host.Session().Book().TitleMode);
    } catch (const rtl::ECancelException &) {
      return; // "中止": what was written stays, nothing is offered
    }
  }
  if (files.empty())
    return;
  const int answer = common::widgets::ShowMessageBox(
      ViewFilesQuestion(files.size()), "请确定",
      lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION | lib::MB_TOPMOST, owner);
  // Yes opens each written file, No opens the folder of the first one, Cancel does neither.
  // front() is valid because an empty list has already returned above.
  if (answer == lib::IDYES)
    for (const std::string &file : files)
      runtime::OpenOnDesktop(file, true);
  else if (answer == lib::IDNO)
    runtime::OpenOnDesktop(common::ExtractFilePath(files.front()), true);
}

namespace {

// The report the window shows, once the sheets' edits are posted; null
// without an open task or a report.
taskmodel::TReport *PostedCurrentReport(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return nullptr;
  // Posted before the report is fetched, so the pointer handed out is the one that is current
  // after the edits went in.
  host.PostChanges();
  return host.Session().Book().CurrentReport();
}

} // namespace

std::string SavedExcelQuestion(const std::string &path) {
  // It was an export: the word says so, and the path is the one the clerk
  // knows, not the stored form.
  return "已经成功的导出 \"" + fs::ShownPath(path) + "\" .\r\n是否要立即查看？";
}

std::string ViewFilesQuestion(std::size_t count) {
  return "一共生成了" + std::to_string(count) +
         "个Excel文件，您是否要立即查看？\r\n\r\n * 点击\"是\"，打开所有文件\r\n * 点击\"否\"，"
         "查看文件目录";
}

// Chooses between two exports. With two or more units selected and a data report it hands over to
// SaveReportsAsExcelFiles; with fewer units, or a report that isn't a data report, it writes a
// single workbook.
void RunSaveReportAsExcel(runtime::ICommandHost &host) {
  taskmodel::TReport *report = PostedCurrentReport(host);
  if (!report)
    return;
  runtime::TOstrelSession &session = host.Session();
  exchange::ITask &access = exchange::TaskAccessOf(session.Task());
  const std::vector<int> selected = host.Units().SelectedRecords();
  if (selected.size() >= 2 && report->IsDataReport()) {
    SaveReportsAsExcelFiles(host, {report->Name});
    return;
  }
  // name goes in as the suggested title and comes back as the user's choice; a false result ends
  // the command with nothing written.
  std::string name = report->TitleByMode(session.Book().TitleMode);
  if (!runtime::AskExcelFileName(session.Task(), name, host.Owner()))
    return;
  // The target path is worked out once, so the file written and the file offered for viewing are
  // the same.
  const std::string path = ExcelTargetPath(name);
  {
    TRepaintAfterExport repaint(host);
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, SaveExcelCaption);
    ReportToExcelFile(access, report->Name, path, &wait, session.Book().TitleMode);
  }
  OfferToView(path, host.Owner());
}

void RunSaveTaskAsExcel(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  exchange::ITask &access = exchange::TaskAccessOf(session.Task());
  // The whole task is saved, so its title is the suggestion and no current report is needed.
  std::string name = access.GetTaskTitle();
  if (!runtime::AskExcelFileName(session.Task(), name, host.Owner()))
    return;
  const std::string path = ExcelTargetPath(name);
  {
    TRepaintAfterExport repaint(host);
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, SaveExcelCaption);
    SaveTaskAsExcel(access, path, &wait, session.Book().TitleMode);
  }
  OfferToView(path, host.Owner());
}

std::string HtmlPagePath(const std::string &chosen) {
  // The name keeps its letter case: on Linux another case is another file.
  const std::string ext = rtl::LowerCase(common::ExtractFileExt(chosen));
  return ext == ".htm" || ext == ".html" ? chosen : chosen + ".htm";
}

namespace {

// Writes the page and offers to open it.
void WriteHtmlPage(exchange::IRpReport &page, const std::string &path, int titleMode,
                   QWidget *owner) {
  ExportReportHtml(page, path, titleMode);
  if (fs::FileExists(path) &&
      controls::AskYesNo("已经成功存为" + fs::ShownPath(path) + ",要马上查看吗?", owner))
    runtime::OpenSavedFile(path, owner);
}

// A sheet that stands for one of the task's reports (the forecast's
// result) as the task's access object reads reports.
exchange::TRpSombrin SheetAccess(taskmodel::TFileTaskReport &sheet) {
  // The cast is to a reference, so an access object that isn't a TRpNetTask raises std::bad_cast
  // instead of giving null.
  auto &task = dynamic_cast<exchange::TRpNetTask &>(exchange::TaskAccessOf(sheet.Task()));
  return exchange::TRpSombrin(task, sheet);
}

} // namespace

void SaveSheetAsExcel(taskmodel::TFileTaskReport &sheet, QWidget *owner) {
  // There is no workbook here to ask for a title mode, so mode 0 serves for the suggested name and
  // again for the export.
  std::string name = sheet.Report().TitleByMode(0);
  if (!runtime::AskExcelFileName(sheet.Task(), name, owner))
    return;
  const std::string path = ExcelTargetPath(name);
  {
    exchange::TRpSombrin page = SheetAccess(sheet);
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, SaveExcelCaption);
    ExportReportToXls(page, path, &wait, 0);
  }
  OfferToView(path, owner);
}

void SaveSheetAsHtml(taskmodel::TFileTaskReport &sheet, QWidget *owner) {
  std::string path;
  if (!controls::AskSaveFileName(owner, common::system::GetDesktopDirNoSlash(),
                                 "HTML文件|*.html;*.htm", path, "另存为HTML",
                                 sheet.Report().TitleByMode(0) + ".htm", ".htm"))
    return;
  // The page is a local that WriteHtmlPage borrows for the call. The chosen name passes through
  // HtmlPagePath, so a name without a page extension still gets one.
  exchange::TRpSombrin page = SheetAccess(sheet);
  WriteHtmlPage(page, HtmlPagePath(path), 0, owner);
}

void RunSaveReportAsHtml(runtime::ICommandHost &host) {
  taskmodel::TReport *report = PostedCurrentReport(host);
  if (!report)
    return;
  runtime::TOstrelSession &session = host.Session();
  const int titleMode = session.Book().TitleMode;
  std::string path;
  if (!controls::AskSaveFileName(host.Owner(), common::system::GetDesktopDirNoSlash(),
                                 "HTML文件|*.html;*.htm", path, "另存为HTML",
                                 report->TitleByMode(titleMode) + ".htm", ".htm"))
    return;
  exchange::ITask &access = exchange::TaskAccessOf(session.Task());
  // The report is looked up by name through the task's access object; if it isn't found there, the
  // command ends without writing a file.
  exchange::IRpReport *page = access.GetReportByName(report->Name);
  if (!page)
    return;
  WriteHtmlPage(*page, HtmlPagePath(path), titleMode, host.Owner());
}

void RunSaveReportAsSvg(runtime::ICommandHost &host) {
  taskmodel::TReport *report = PostedCurrentReport(host);
  if (!report)
    return;
  std::string path;
  if (!controls::AskSaveFileName(host.Owner(), common::system::GetDesktopDirNoSlash(),
                                 "SVG矢量图(*.svg)|*.svg", path, "另存为Emf",
                                 report->TitleByMode(host.Session().Book().TitleMode), ".svg"))
    return;
  // Adjusted before saving, so the message below names the same path that the picture was saved
  // under.
  path = SheetSvgPath(path);
  SaveReportAsSvg(*report, path);
  controls::ShowInfo(SvgInsteadOfEmfText(fs::ShownPath(path)), host.Owner());
}

void RunAnalysisReportEditor(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  runtime::TOstrelSession &session = host.Session();
  // templet is given the address of rows, so rows is declared first and outlives it. Both end with
  // this call.
  TBookChartRows rows(session.Book());
  TAnalyseTemplet templet(session.Calc(), &rows);
  ShowAnalysisReportEditor(session.Task().Paths().TaskFolder(), templet, host.Owner());
}

void RunAnalysisPackageWizard(runtime::ICommandHost &host, bool publish) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  // Loading is also given the workbook, while publishing works from the task alone.
  if (publish)
    PublishAnalysisPackage(session.Task(), host.Owner());
  else
    LoadAnalysisPackage(session.Book(), session.Task(), host.Owner());
}

void RunReportManager(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  ShowReportManager(host);
}

void InstallReportCommandModule(runtime::TCommandRegistry &registry) {
  // The handlers keep a reference to the host, so the host must live as long as the registry can
  // run them.
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aReportManage", [&host] { RunReportManager(host); });
  registry.Install("aSaveAs", [&host] {
    // Without a current report, or when SaveFloatAsReport gives null, the workbook keeps showing
    // what it showed.
    taskmodel::TReport *report = PostedCurrentReport(host);
    if (taskmodel::TReport *saved =
            report ? SaveFloatAsReport(host.Session().Task(), *report) : nullptr)
      host.Session().Book().ShowReport(saved);
  });
  // The target is captured by value because the loop variable is gone when the command runs. 0
  // goes with the refresh of all units, 1 with the refresh of the current one.
  for (int target : {0, 1})
    registry.Install(target == 0 ? "aRefreshAllAnalysisRpf" : "aRefreshCurrentAnalysisRpf",
                     [&host, target] {
                       if (!host.IsTaskOpen())
                         return;
                       host.PostChanges();
                       RefreshAnalysisRpfs(host, target);
                     });
  registry.Install("aRotate", [&host] {
    taskmodel::TReport *report = PostedCurrentReport(host);
    if (!report)
      return;
    // A matching name isn't enough: the analysis must have built this very report object, so a
    // report that merely shares the name isn't rotated. The negative result of IndexOfName is
    // ruled out before ObjAt is called.
    analysis::TdynamicAnalyseObjs &objects = analysis::TaskDynamicAnalyses(host.Session().Task());
    const int at = objects.IndexOfName(report->Name);
    if (at >= 0 && objects.ObjAt(at).BuiltReport == report)
      RotateAnalysis(host.Session().Book(), objects.ObjAt(at));
  });
  registry.Install("aPublishAnalyse", [&host] { RunAnalysisPackageWizard(host, true); });
  registry.Install("aloadanalyse", [&host] { RunAnalysisPackageWizard(host, false); });
  registry.Install("analyReport", [&host] { RunAnalysisReportEditor(host); });
  registry.Install("aSaveAsExel", [&host] { RunSaveReportAsExcel(host); });
  registry.Install("savetaskasExcel", [&host] { RunSaveTaskAsExcel(host); });
  registry.Install("aSaveAsHTML", [&host] { RunSaveReportAsHtml(host); });
  registry.Install("aSaveAsEMF", [&host] { RunSaveReportAsSvg(host); });
  InstallChartCommands(registry);
}

void InstallReportCommands() {
  // Later calls return at once, so the module isn't registered twice and the chart attachment
  // isn't installed again.
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  InstallChartAttachment();
  runtime::RegisterCommandModule(InstallReportCommandModule);
  // The forecast module receives the two sheet exports as plain functions, so their signatures
  // must stay in step with what SetForecastSaves takes.
  totals::SetForecastSaves(SaveSheetAsExcel, SaveSheetAsHtml);
}

} // namespace reports
