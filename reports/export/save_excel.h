// The save-as routines that turn a task's reports into Excel files: the
// current report as one file, the whole task, several reports as one file,
// and several reports for several units as one file per unit or per
// report. No display: the questions they ask go through the hooks of
// TExcelFilesRun, the commands (reports/forms/report_commands.h) give the
// windows and the resource manager's groups (ExcelRunOptions).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace exchange {
class ITask;
}
namespace lib {
class IProgress;
}

namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace reports {

inline constexpr const char *SavedFloatAlias = "另存未命名";
// "另存为固定分析表": a fixed analysis table (kind 2) copied into a new
// table "SubFloat<n>" (the first free n) with the alias SavedFloatAlias,
// its file written, listed in the task and its index, the task file
// written. nullptr for another kind.
taskmodel::TReport *SaveFloatAsReport(taskmodel::TTask &task, taskmodel::TReport &source);

// The workbook path for a chosen path: its extension becomes ".xlsx".
std::string ExcelTargetPath(const std::string &path);
// A file name without \ / : * ? " < > | and TAB; "_" when nothing is left.
std::string CleanExcelFileName(const std::string &name);

// One report by name, the whole task, or several reports into one file
// (an empty list query gives no sheet); each path's extension becomes
// ".xlsx".
void ReportToExcelFile(exchange::ITask &task, const std::string &report, const std::string &path,
                       lib::IProgress *progress, int titleMode = 0);
void SaveTaskAsExcel(exchange::ITask &task, const std::string &path, lib::IProgress *progress,
                     int titleMode = 0);
void ReportsToExcel(exchange::ITask &task, const std::vector<std::string> &reports,
                    const std::string &path, lib::IProgress *progress, int titleMode = 0);

struct TExcelUnit {
  std::string Code;
  std::string Name;
  std::string BType = "0";
};

// Where the many-files run writes, as the chooser's options give it.
struct TSaveExcelRec {
  bool UnitNameAsFileName = true;
  int UnitNameDisplay = 2; // 1 code, 2 name, 3 code and name, 4 name and code
  std::string Folder;
  bool WithPeriod = false;
  // When the files are documents of a group of the resource manager: for
  // a workbook's path, the caption of the group's document that has this
  // workbook's file, so that the run asks before replacing it; else the
  // group gets a new document for the path and nullopt (written without
  // asking). Unset: plain files on disk.
  std::function<std::optional<std::string>(const std::string &path)> ListedDocument;
};

// The overwrite question's answers.
enum class TOverwrite { Yes, No, Abort };

class TExcelFilesRun {
public:
  // Asked for an existing file (in resource mode its document's name):
  // the answer, and whether to keep it for the rest of the run
  // ("以后不再询问"). Without it every existing file is kept.
  std::function<TOverwrite(const std::string &shown, bool &dontAskAgain)> AskOverwrite;

  // Writes the files and returns those written, in order. "中止" ends the
  // run by rtl::ECancelException; the task's period and unit come back on
  // every way out.
  std::vector<std::string> Run(exchange::ITask &task, const std::vector<TExcelUnit> &units,
                               const std::vector<std::string> &reports,
                               const TSaveExcelRec &options, lib::IProgress *progress,
                               int titleMode = 0);

private:
  bool MayWrite(const std::string &path, const TSaveExcelRec &options);
  bool AskedToOverwrite(const std::string &shown);

  TOverwrite answer_ = TOverwrite::No;
  bool askAgain_ = true;
};

// "<name>" of a unit by the naming of the options.
std::string ExcelUnitText(const TExcelUnit &unit, int naming);

} // namespace reports
