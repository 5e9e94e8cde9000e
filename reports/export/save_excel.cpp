/*
 * Turns a task's reports into workbooks through the Excel exporter, and copies an analysis table
 * into a new saved report. TExcelFilesRun::Run makes one file per unit or one per report: it moves
 * the task from unit to unit, gives each file its path, asks MayWrite, then exports and saves. The
 * task's current unit is shared state that decides what the reports show, so a unit must be
 * located before its sheets are written.
 */
#include "reports/export/save_excel.h"

#include <memory>
#include <set>

#include "calc/task/task_calc.h"
#include "common/files/file_paths.h"
#include "exchange/access/task_access.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/xls/xlsx_book.h"
#include "reports/export/report_excel.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace reports {

namespace {

// A list query without a single row gives no sheet.
bool IsEmptyListQuery(exchange::IRpReport &report) {
  // Only list queries are tested; one that has no data object counts as not empty and is exported.
  taskmodel::TReport *model = report.GetReportObject();
  return model && model->Kind == taskmodel::rkList && report.GetData() &&
         report.GetData()->GetRecordCount() == 0;
}

std::string InFolder(const std::string &folder, const std::string &name) {
  return common::IncludeTrailingBackslash(folder) + name + xls::WorkbookExt;
}

// The task's period and unit as they were, put back on every way out.
class TKeepTaskUnit {
public:
  explicit TKeepTaskUnit(exchange::ITask &task)
      : task_(task), bbq_(task.GetCurrentBbq()), unit_(task.GetCurrentUnit()) {}
  ~TKeepTaskUnit() {
    // An exception leaving a destructor would end the program, hence the catch. The period goes
    // first and the unit is then located in it; if no unit was current at the start, only the
    // period is put back.
    try {
      task_.SetCurrentBbq(bbq_);
      if (!unit_.UserId.empty())
        task_.LocateUnit(bbq_, unit_.UserId, unit_.BType);
    } catch (const rtl::Exception &) {
      // Best effort while unwinding: the sheets show the unit they reach.
    }
  }
  TKeepTaskUnit(const TKeepTaskUnit &) = delete;
  TKeepTaskUnit &operator=(const TKeepTaskUnit &) = delete;

private:
  exchange::ITask &task_;
  std::string bbq_;
  exchange::TRpUnitInfo unit_;
};

} // namespace

std::string ExcelTargetPath(const std::string &path) {
  return common::ChangeFileExt(path, xls::WorkbookExt);
}

std::string CleanExcelFileName(const std::string &name) {
  std::string clean;
  for (std::size_t i = 0; i < name.size();) {
    // The name is walked by characters, not bytes: the second byte of a GBK character can equal a
    // backslash or a bar, and dropping it would break the character. A/B:C becomes ABC.
    const std::size_t len = gbk::CharLen(name, i);
    const char c = name[i];
    const bool removed = len == 1 && (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' ||
                                      c == '"' || c == '<' || c == '>' || c == '|' || c == '\t');
    if (!removed)
      clean.append(name, i, len);
    i += len;
  }
  return clean.empty() ? "_" : clean;
}

// For code 01 and name North, 3 gives 01(North) and 4 gives North(01); 2 and any value not listed
// give the name.
std::string ExcelUnitText(const TExcelUnit &unit, int naming) {
  switch (naming) {
  case 1:
    return unit.Code;
  case 3:
    return unit.Code + "(" + unit.Name + ")";
  case 4:
    return unit.Name + "(" + unit.Code + ")";
  default:
    return unit.Name;
  }
}

void ReportToExcelFile(exchange::ITask &task, const std::string &report, const std::string &path,
                       lib::IProgress *progress, int titleMode) {
  exchange::IRpReport *found = task.GetReportByName(report);
  if (!found)
    throw rtl::Exception("报表" + report + "不存在");
  ExportReportToXls(*found, ExcelTargetPath(path), progress, titleMode);
}

void SaveTaskAsExcel(exchange::ITask &task, const std::string &path, lib::IProgress *progress,
                     int titleMode) {
  ExportTaskToXls(task, ExcelTargetPath(path), progress, titleMode);
}

void ReportsToExcel(exchange::ITask &task, const std::vector<std::string> &reports,
                    const std::string &path, lib::IProgress *progress, int titleMode) {
  TRpExportExcel exporter(progress);
  exporter.TitleMode = titleMode;
  for (const std::string &name : reports) {
    exchange::IRpReport *report = task.GetReportByName(name);
    if (report && !IsEmptyListQuery(*report))
      exporter.ExportReport(*report);
  }
  exporter.SaveToFile(ExcelTargetPath(path));
}

bool TExcelFilesRun::MayWrite(const std::string &path, const TSaveExcelRec &options) {
  std::string shown = path;
  const bool exists = fs::FileExists(path);
  // The hook is called for every path, even when no file is there yet, because it also enters new
  // documents in the group. A caption it returns only replaces the path in the question; whether
  // to ask still depends on the file on disk.
  if (options.ListedDocument) {
    const std::optional<std::string> listed = options.ListedDocument(path);
    if (!listed)
      return true;
    shown = *listed;
  }
  return !exists || AskedToOverwrite(shown);
}

bool TExcelFilesRun::AskedToOverwrite(const std::string &shown) {
  // Once the user chooses not to be asked again, the stored Yes or No serves the later files of
  // the run. Abort throws before that choice is looked at, and without a hook the answer is No.
  if (askAgain_) {
    bool dontAskAgain = false;
    answer_ = AskOverwrite ? AskOverwrite(shown, dontAskAgain) : TOverwrite::No;
    if (answer_ == TOverwrite::Abort)
      throw rtl::ECancelException("");
    if (dontAskAgain)
      askAgain_ = false;
  }
  return answer_ == TOverwrite::Yes;
}

std::vector<std::string> TExcelFilesRun::Run(exchange::ITask &task,
                                             const std::vector<TExcelUnit> &units,
                                             const std::vector<std::string> &reports,
                                             const TSaveExcelRec &options, lib::IProgress *progress,
                                             int titleMode) {
  // The object can run more than once, so an answer kept from an earlier run must not decide this
  // one.
  answer_ = TOverwrite::No;
  askAgain_ = true;
  std::vector<std::string> noted;
  if (units.empty() || reports.empty())
    return noted;
  TKeepTaskUnit keep(task);
  const std::string bbq = task.GetCurrentBbq();
  const std::string periodSuffix =
      options.WithPeriod ? "-" + task.GetBbqCaption(bbq) : std::string();
  // Files of this run by upper-case name: a second unit (or report) of an
  // equal name gets its code added instead of replacing the first's file.
  std::set<std::string> named;
  // Names are compared in upper case because Windows file names ignore case. Units 01 and 02, both
  // named North, give North.xlsx and North(02).xlsx. A name stays taken even when its file is then
  // not written.
  auto uniquePath = [&](const std::string &text, const std::string &code) {
    std::string path = InFolder(options.Folder, CleanExcelFileName(text + periodSuffix));
    if (!named.insert(gbk::UpperCase(path)).second) {
      path = InFolder(options.Folder, CleanExcelFileName(text + "(" + code + ")" + periodSuffix));
      named.insert(gbk::UpperCase(path));
    }
    return path;
  };

  if (options.UnitNameAsFileName) {
    for (const TExcelUnit &unit : units) {
      if (!task.LocateUnit(bbq, unit.Code, unit.BType))
        continue;
      const std::string path = uniquePath(ExcelUnitText(unit, options.UnitNameDisplay), unit.Code);
      if (!MayWrite(path, options))
        continue;
      ReportsToExcel(task, reports, path, progress, titleMode);
      if (fs::FileExists(path))
        noted.push_back(path);
    }
    return noted;
  }

  for (const std::string &name : reports) {
    exchange::IRpReport *report = task.GetReportByName(name);
    if (!report)
      continue;
    taskmodel::TReport *model = report->GetReportObject();
    const std::string path = uniquePath(model ? model->TitleByMode(titleMode) : name, name);
    if (!MayWrite(path, options))
      continue;
    TRpExportExcel exporter(progress);
    exporter.TitleMode = titleMode;
    for (const TExcelUnit &unit : units) {
      // The unit is located before the emptiness test, so the record count is asked with this unit
      // current and not the one before.
      if (!task.LocateUnit(bbq, unit.Code, unit.BType) || IsEmptyListQuery(*report))
        continue;
      exporter.ExportReport(*report, ExcelUnitText(unit, options.UnitNameDisplay));
    }
    // With no sheet nothing is saved, and a file already at the path stays as it was.
    if (exporter.SheetCount() == 0)
      continue;
    exporter.SaveToFile(path);
    if (fs::FileExists(path))
      noted.push_back(path);
  }
  return noted;
}

taskmodel::TReport *SaveFloatAsReport(taskmodel::TTask &task, taskmodel::TReport &source) {
  if (source.Kind != taskmodel::rkFormatCalc)
    return nullptr;
  auto copy = std::make_unique<calc::TCalcReport>(source.Task);
  taskmodel::CopyReportDefinition(*copy, source);
  copy->Name = task.Reports().UniqueRptName("SubFloat");
  // The links are cleared so that the copy does not share those of its source.
  copy->LinkSource = nullptr;
  copy->LinkTarget = nullptr;
  copy->Alias = SavedFloatAlias;
  copy->IsTemporary = false;
  // Ownership passes to the task here and copy is empty afterwards, so the rest works through
  // added. The report's own file is written before the task file, so the task file is not
  // rewritten if that save throws.
  taskmodel::TReport &added = taskmodel::AddBuiltReport(task, std::move(copy));
  taskmodel::SaveReportToFile(added,
                              task.Paths().TaskFolder() + "_Reports\\" + added.Name + ".RPF");
  task.HeaderChanged = true;
  task.WriteTaskFile();
  added.DefinitionChanged = false;
  return &added;
}

} // namespace reports
