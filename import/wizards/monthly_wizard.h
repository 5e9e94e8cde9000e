// The monthly import wizard without its window: the source kind and
// format, the folder's files, the periods, units and report lines chosen,
// the mapping lines they give and the importer that runs them.
//
// Pages as the window shows them: "issave" (history or submitted data),
// "savepath" (history folder), "choicebbq" (periods), "pkgpath" (package
// folder), "choiceuser" (units), "choicefiles" (report lines), "progress".
// Each page's "下一步" is one operation here; a refusal raises its message
// and the window stays on the page.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace taskmodel {
class TTask;
}
namespace calc {
class TTaskReportTables;
}
namespace lib {
class IProgress;
}

namespace import {

class IImportHost;
class TImportData;

inline constexpr const char *MonthlyWizardCaption = "导入计统月报数据";
inline constexpr const char *WizardValuesFileName = "copyOtherData.ini";
inline constexpr const char *NothingToImportText = "没有数据可以导入！";
inline constexpr const char *NoPeriodTickedText = "没有报表期数据可以导入！";
inline constexpr const char *NoPackageText = "没有数据包！";
inline constexpr const char *NoUnitTickedText = "没有用户的数据可以导入";
inline constexpr const char *FolderMissingText = "目录不存在:";
inline constexpr const char *NoPackageFileText = "没有数据包文件";
inline constexpr const char *NoUnitFileText = "至少导入一个用户的文件！";

// The entries of the folder whose upper-cased names match the wildcard
// mask ("*", "?", "[set]"), with their full paths, sorted, into `matching`;
// every other entry whose extension is the mask's into `others`.
void ListSourceFiles(const std::string &folder, const std::string &mask,
                     std::vector<std::string> &matching, std::vector<std::string> &others);

// The wizard's control values, one line each in the window's order; a
// file of fewer lines leaves the rest at their defaults.
std::vector<std::string> ReadWizardValues(const taskmodel::TTask &task);
void WriteWizardValues(const taskmodel::TTask &task, const std::vector<std::string> &values);

// The folder without its trailing separators; raises FolderMissingText
// when it does not exist.
std::string CheckedSourceFolder(const std::string &folder);

// An entry of a list page: what it stands for, what it shows, its tick.
struct TTickedEntry {
  std::string Code, Caption;
  bool Ticked = true;
};

// The folder's packages of the mask into `files`, the other files of its
// extension into `unmatched`; an entry for each package (its code by
// `codeOfName`, its name). Raises NoPackageFileText when there is none.
std::vector<TTickedEntry> ListPackageEntries(const std::string &folder, const std::string &mask,
                                             std::vector<std::string> &files,
                                             std::vector<std::string> &unmatched,
                                             std::string (*codeOfName)(const std::string &));

// The packages of the ticked units (their codes by `codeOfName`), each
// mapped to the task's second data report; raises NoUnitFileText when
// none is left.
std::vector<std::string> MapTickedPackages(const taskmodel::TTask &task,
                                           std::vector<std::string> &files,
                                           const std::vector<TTickedEntry> &units,
                                           std::string (*codeOfName)(const std::string &));

// Hands the wizard's choices to the importer: the unmatched files as its
// invalid sources, the progress, the mapping lines, and the unit map of
// "usertable.txt" when `unitMap` is on (through `filter` when given).
void SetUpImporter(TImportData &importer, const taskmodel::TTask &task,
                   const std::vector<std::string> &unmatched, lib::IProgress *progress,
                   const std::vector<std::string> &mappingLines, bool unitMap,
                   std::vector<std::string> (*filter)(const std::vector<std::string> &,
                                                      bool national) = nullptr,
                   bool national = true);

enum class TMonthlyFormat { Rsw, Gcrs, Fendry, Ctais };

class TMonthlyImportWizard {
public:
  explicit TMonthlyImportWizard(taskmodel::TTask &task);
  ~TMonthlyImportWizard();

  // "_Resource\reportTable.txt" into ReportLines, all ticked; raises
  // "文件“<path>”不存在！" when it is missing.
  void LoadReportLines();

  // "savepath": the history folder's tables. RSW fills Periods, FENDRY maps
  // the files at once, GCRS goes on as the package folder does.
  void ListHistoryFolder();
  // "choicebbq": keeps the files of the ticked periods and maps them.
  void KeepTickedPeriods();
  // "pkgpath": the package folder's files of the format and their units.
  void ListPackageFolder();
  // "choiceuser": keeps the files of the ticked units; in pair mode the
  // mapping lines are the main tables alone.
  void KeepTickedUnits();
  // "choicefiles": each file to the reports of its ticked report line.
  void MapFilesToReports();

  // The importer the choices call for, set up with the mapping lines, the
  // unit map and the unmatched files as invalid sources.
  std::unique_ptr<TImportData> MakeImporter(calc::TTaskReportTables &tables, IImportHost &host,
                                            lib::IProgress *progress);
  // The reports a CTAIS file's first three characters name.
  std::string CtaisReportsOfFile(const std::string &code) const;

  bool History = true;
  bool VisibleOnly = true;
  TMonthlyFormat Format = TMonthlyFormat::Rsw;
  std::string Folder;
  // In pair mode the CTAIS main tables are the files, their detail tables
  // left out of the unmatched ones.
  bool PairMode = false;

  std::vector<TTickedEntry> ReportLines, Periods, Units;
  std::vector<std::string> Files, Unmatched, MappingLines;

private:
  void MapOneFile(const std::string &file, std::vector<std::string> &lines) const;
  // Replaces the mapping lines, or raises NothingToImportText when no file
  // maps to reports.
  void MapAll();

  taskmodel::TTask &task_;
};

} // namespace import
