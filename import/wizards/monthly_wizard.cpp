/*
 * Turns a folder of monthly source files into an importer ready to run. The listing step sorts the
 * folder's files into Files and Unmatched and offers periods or units to tick; the keep step
 * narrows Files by those ticks; mapping pairs the remaining files with reports through
 * ReportLines; MakeImporter picks the importer class and hands over the results. LoadReportLines
 * has to come before mapping, as an empty list maps nothing. Some of the free functions serve the
 * package folder wizard as well.
 */
#include "import/wizards/monthly_wizard.h"

#include <algorithm>
#include <set>

#include "common/text/wildcard.h"
#include "import/ctais_reader.h"
#include "import/import_engine.h"
#include "import/mapping_files.h"
#include "import/monthly_imports.h"
#include "import/unit_code_map.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace import {

namespace {

std::string ExtensionOf(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool IsDigitByte(char c) {
  return c >= '0' && c <= '9';
}

// Characters 3 and 4 of the name: the source table's number, 0 when they
// are no number.
int YbFileTableNumber(const std::string &path) {
  // "YB07D31.DBF" gives 0 * 10 + 7 = 7, which MapOneFile uses as a one-based position in
  // ReportLines.
  const std::string name = SourceFileName(path);
  if (name.size() < 4 || !IsDigitByte(name[2]) || !IsDigitByte(name[3]))
    return 0;
  return (name[2] - '0') * 10 + (name[3] - '0');
}

// Ten characters and ".DBF" make 14. The letters are compared as they stand, so the name must
// already be in upper case.
bool IsCtaisTableName(const std::string &upperName) {
  return upperName.size() == 14 && (upperName[0] == 'K' || upperName[0] == 'T') &&
         upperName.ends_with(".DBF");
}

} // namespace

// Appends to both lists without clearing them, so callers empty them first. A folder that cannot
// be listed adds nothing and raises nothing. Names are upper-cased for the comparison only; the
// stored path keeps their own case.
void ListSourceFiles(const std::string &folder, const std::string &mask,
                     std::vector<std::string> &matching, std::vector<std::string> &others) {
  const std::optional<std::vector<fs::DirEntry>> entries = fs::ListDir(folder);
  if (!entries)
    return;
  const std::string extension = gbk::UpperCase(ExtensionOf(mask));
  for (const fs::DirEntry &entry : *entries) {
    const std::string upper = gbk::UpperCase(entry.name);
    const std::string path = folder + "\\" + entry.name;
    if (common::MatchWildcard(mask, upper))
      matching.push_back(path);
    else if (!entry.isDirectory && gbk::UpperCase(ExtensionOf(upper)) == extension)
      others.push_back(path);
  }
}

std::vector<std::string> ReadWizardValues(const taskmodel::TTask &task) {
  return TextLines(fs::ReadFile(TaskResourceFile(task, WizardValuesFileName)).value_or(""));
}

void WriteWizardValues(const taskmodel::TTask &task, const std::vector<std::string> &values) {
  std::string text;
  for (const std::string &value : values)
    text += value + "\r\n";
  fs::ForceDirectories(task.Paths().ResourcePath());
  fs::ReplaceFile(TaskResourceFile(task, WizardValuesFileName), text);
}

std::string CheckedSourceFolder(const std::string &path) {
  std::string folder = path;
  // "D:\in\\" becomes "D:\in", so the "\" that ListSourceFiles adds is the only separator. The
  // size test keeps a lone separator from becoming an empty path.
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  if (!fs::DirectoryExists(folder))
    throw rtl::Exception(FolderMissingText + folder);
  return folder;
}

std::vector<TTickedEntry> ListPackageEntries(const std::string &folder, const std::string &mask,
                                             std::vector<std::string> &files,
                                             std::vector<std::string> &unmatched,
                                             std::string (*codeOfName)(const std::string &)) {
  files.clear();
  unmatched.clear();
  ListSourceFiles(CheckedSourceFolder(folder), mask, files, unmatched);
  if (files.empty())
    throw rtl::Exception(NoPackageFileText);
  // One entry per file, not per unit: two packages with the same code give two entries of that
  // code.
  std::vector<TTickedEntry> entries;
  for (const std::string &file : files)
    entries.push_back({codeOfName(file), SourceFileName(file), true});
  return entries;
}

std::vector<std::string> MapTickedPackages(const taskmodel::TTask &task,
                                           std::vector<std::string> &files,
                                           const std::vector<TTickedEntry> &units,
                                           std::string (*codeOfName)(const std::string &)) {
  // Collecting the unticked codes means that one cleared tick drops every file of that code, even
  // when another entry with the same code is ticked.
  std::set<std::string> unticked;
  for (const TTickedEntry &unit : units)
    if (!unit.Ticked)
      unticked.insert(unit.Code);
  std::vector<std::string> kept;
  for (const std::string &file : files)
    if (unticked.count(codeOfName(file)) == 0)
      kept.push_back(file);
  if (kept.empty())
    throw rtl::Exception(NoUnitFileText);
  // Name(1) below is the second report, counted from zero. Both checks come before `files` is
  // replaced, so a throw leaves the full list for another try.
  if (task.DataReports.Count() < 2)
    throw rtl::Exception("任务没有第二张数据报表，不能导入。");
  files = kept;
  std::vector<std::string> lines;
  for (const std::string &file : files)
    lines.push_back(file + "->" + task.DataReports.Name(1));
  return lines;
}

void SetUpImporter(TImportData &importer, const taskmodel::TTask &task,
                   const std::vector<std::string> &unmatched, lib::IProgress *progress,
                   const std::vector<std::string> &mappingLines, bool unitMap,
                   std::vector<std::string> (*filter)(const std::vector<std::string> &, bool),
                   bool national) {
  importer.InvalidSources = unmatched;
  importer.Progress = progress;
  importer.MappingLines = mappingLines;
  if (!unitMap)
    return;
  if (const std::optional<std::string> map =
          fs::ReadFile(TaskResourceFile(task, UnitTableFileName))) {
    const std::vector<std::string> lines = NormalizeUnitTable(TextLines(*map));
    importer.UnitMapLines = filter ? filter(lines, national) : lines;
  }
}

TMonthlyImportWizard::TMonthlyImportWizard(taskmodel::TTask &task) : task_(task) {}

TMonthlyImportWizard::~TMonthlyImportWizard() = default;

void TMonthlyImportWizard::LoadReportLines() {
  const std::string path = TaskResourceFile(task_, ReportTableFileName);
  const std::optional<std::string> text = fs::ReadFile(path);
  if (!text)
    throw rtl::Exception("文件“" + fs::ShownPath(path) + "”不存在！");
  ReportLines.clear();
  for (const std::string &line : TextLines(*text)) {
    std::string shortNames;
    // The line holds reports only; the "->" in front gives it the shape of a mapping line with an
    // empty file part, so the same splitter can be used. Names with no report in the task are left
    // out of the caption.
    for (const std::string &name : SplitMappingLine("->" + line).Reports)
      if (const taskmodel::TReport *report = taskmodel::FileReportOf(task_, name))
        shortNames += (shortNames.empty() ? "" : ",") + report->TitleByMode(1);
    // A line is added even when its caption is empty: MapOneFile finds lines by position, so
    // dropping one would shift the later table numbers.
    ReportLines.push_back({line, shortNames, true});
  }
}

void TMonthlyImportWizard::ListHistoryFolder() {
  // GCRS history is read as submitted packages: the flag is turned off and the package listing
  // fills Units instead of Periods.
  if (Format == TMonthlyFormat::Gcrs) {
    History = false;
    ListPackageFolder();
    return;
  }
  const std::string folder = CheckedSourceFolder(Folder);
  Files.clear();
  Unmatched.clear();
  PairMode = false;
  ListSourceFiles(folder, "????????.DBF", Files, Unmatched);
  if (Files.empty())
    throw rtl::Exception(NothingToImportText);
  if (Format == TMonthlyFormat::Fendry) {
    MapAll();
    return;
  }
  // A table whose name gives no period cannot be placed: it is listed
  // with the unmatched files.
  std::vector<std::string> dated;
  std::set<std::string> seen;
  Periods.clear();
  for (const std::string &file : Files) {
    std::string period;
    try {
      period = RswFilePeriod(file);
    } catch (const rtl::Exception &) {
      Unmatched.push_back(file);
      continue;
    }
    dated.push_back(file);
    if (seen.insert(period).second)
      Periods.push_back({period, task_.Context().BbqCaption(period), true});
  }
  Files = dated;
  if (Files.empty())
    throw rtl::Exception(NothingToImportText);
}

void TMonthlyImportWizard::KeepTickedPeriods() {
  std::set<std::string> ticked;
  for (const TTickedEntry &period : Periods)
    if (period.Ticked)
      ticked.insert(period.Code);
  if (ticked.empty())
    throw rtl::Exception(NoPeriodTickedText);
  std::vector<std::string> kept;
  for (const std::string &file : Files)
    if (ticked.count(RswFilePeriod(file)))
      kept.push_back(file);
  // MapAll works on Files, so the narrowed list goes in first; if nothing maps, the full list is
  // put back and other periods can still be ticked.
  const std::vector<std::string> all = Files;
  Files = kept;
  try {
    MapAll();
  } catch (...) {
    Files = all;
    throw;
  }
}

void TMonthlyImportWizard::ListPackageFolder() {
  const std::string folder = CheckedSourceFolder(Folder);
  Files.clear();
  Unmatched.clear();
  PairMode = false;
  switch (Format) {
  case TMonthlyFormat::Gcrs:
    ListSourceFiles(folder, "YB[0123456789]?[DFG12][0123456]?.DAT", Files, Unmatched);
    break;
  case TMonthlyFormat::Ctais: {
    PairMode = true;
    ListSourceFiles(folder, "[KT]ZB[12]??????.DBF", Files, Unmatched);
    // The detail tables go with their main tables.
    std::erase_if(Unmatched, [](const std::string &file) {
      return common::MatchWildcard("[KT]FB[12]??????.DBF", gbk::UpperCase(SourceFileName(file)));
    });
    // No main tables, so look for single tables instead. The first pass has put those very files,
    // such as "K011000001.DBF", into Unmatched because they share the extension; it must be
    // emptied or they would count as both source and invalid.
    if (Files.empty()) {
      PairMode = false;
      Unmatched.clear();
      ListSourceFiles(folder, "[KT][012]?[12]??????.DBF", Files, Unmatched);
    }
    break;
  }
  default:
    ListSourceFiles(folder, "YB[0123456789]?[DFG12][0123456]?.DBF", Files, Unmatched);
    break;
  }
  if (Files.empty())
    throw rtl::Exception(NoPackageText);
  Units.clear();
  std::set<std::string> seen;
  for (const std::string &file : Files) {
    const std::string code = YbFileUnitCode(file);
    if (seen.insert(code).second)
      Units.push_back({code, code, true});
  }
}

void TMonthlyImportWizard::KeepTickedUnits() {
  std::set<std::string> unticked;
  bool any = false;
  for (const TTickedEntry &unit : Units) {
    if (unit.Ticked)
      any = true;
    else
      unticked.insert(unit.Code);
  }
  if (!any)
    throw rtl::Exception(NoUnitTickedText);
  std::erase_if(Files,
                [&](const std::string &file) { return unticked.count(YbFileUnitCode(file)) > 0; });
  // In pair mode the bare paths are the mapping, with no "->" part, and a call to
  // MapFilesToReports would replace them. Otherwise MappingLines waits for that call.
  if (PairMode)
    MappingLines = Files;
}

void TMonthlyImportWizard::MapFilesToReports() {
  if (std::none_of(ReportLines.begin(), ReportLines.end(),
                   [](const TTickedEntry &line) { return line.Ticked; }))
    throw rtl::Exception(NothingToImportText);
  MapAll();
}

// For "K01" the report K01 is tried first, then K01_1, K01_2 and so on up to the first gap, joined
// as "K01_1+K01_2". If neither exists, the same search runs for "SK01". An empty result means that
// the task has no such report.
std::string TMonthlyImportWizard::CtaisReportsOfFile(const std::string &code) const {
  const auto reportsNamed = [this](const std::string &name) -> std::string {
    if (taskmodel::FileReportOf(task_, name))
      return name;
    std::string joined;
    for (int i = 1; taskmodel::FileReportOf(task_, name + "_" + std::to_string(i)); ++i)
      joined += (joined.empty() ? "" : "+") + name + "_" + std::to_string(i);
    return joined;
  };
  const std::string reports = reportsNamed(code);
  return reports.empty() ? reportsNamed("S" + code) : reports;
}

void TMonthlyImportWizard::MapOneFile(const std::string &file,
                                      std::vector<std::string> &lines) const {
  const std::string name = gbk::UpperCase(SourceFileName(file));
  if (IsCtaisTableName(name)) {
    const std::string reports = CtaisReportsOfFile(name.substr(0, 3));
    if (reports.empty())
      return;
    // The joined text must open a ticked line's Code, so "K01_1+K01_2" needs a line that begins
    // with those reports in that order. The first such line is enough; without one the file gets
    // no mapping.
    for (const TTickedEntry &line : ReportLines)
      if (line.Ticked && line.Code.starts_with(reports)) {
        lines.push_back(file + "->" + reports);
        return;
      }
    return;
  }
  const int number = YbFileTableNumber(file);
  // Zero from YbFileTableNumber fails the first test, so the index cannot go below 0: table 7
  // takes ReportLines[6], provided that line is ticked.
  if (number >= 1 && number <= static_cast<int>(ReportLines.size()) &&
      ReportLines[static_cast<std::size_t>(number - 1)].Ticked)
    lines.push_back(file + "->" + ReportLines[static_cast<std::size_t>(number - 1)].Code);
}

// A file that yields no line is passed over as long as another one maps. Lines gather in a local
// list, so a throw leaves MappingLines as it was.
void TMonthlyImportWizard::MapAll() {
  std::vector<std::string> lines;
  for (const std::string &file : Files)
    MapOneFile(file, lines);
  if (lines.empty())
    throw rtl::Exception(NothingToImportText);
  MappingLines = lines;
}

std::unique_ptr<TImportData> TMonthlyImportWizard::MakeImporter(calc::TTaskReportTables &tables,
                                                                IImportHost &host,
                                                                lib::IProgress *progress) {
  std::unique_ptr<TImportData> importer;
  // The order of the tests matters: History rules out both CTAIS branches, and GCRS is tested
  // before History, so it gets the package importer whichever way the flag stands.
  const bool ctais = !History && Format == TMonthlyFormat::Ctais;
  if (ctais && PairMode)
    importer = std::make_unique<TImportYBPkgCtaisZF>(task_, tables, host);
  else if (ctais)
    importer = MakeMonthlyCtaisTableImport(task_, tables, host);
  else if (Format == TMonthlyFormat::Gcrs)
    importer = std::make_unique<TImportYBPkgGcrs>(task_, tables, host);
  else if (!History)
    importer = MakeMonthlyRswPackageImport(task_, tables, host);
  else if (Format == TMonthlyFormat::Fendry)
    importer = std::make_unique<TImportYuebaoFendry>(task_, tables, host);
  else
    importer = std::make_unique<TImportYuebaoRsw>(task_, tables, host);
  // Set here because SetUpImporter does not take it. The last argument of that call turns the unit
  // map off for both CTAIS importers.
  importer->VisibleOnly = VisibleOnly;
  SetUpImporter(*importer, task_, Unmatched, progress, MappingLines, !ctais);
  return importer;
}

} // namespace import
