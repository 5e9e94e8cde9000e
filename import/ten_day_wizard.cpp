/*
 * Collects the choices of a ten-day import and builds the importer for them. A history import
 * calls TakeHistoryFile; a package import calls ListPackageFolder, lets the user change the ticks
 * in Units, then calls KeepTickedUnits. Both ways end in MappingLines, which MakeImporter hands
 * over with Unmatched. ListPackageFolder leaves MappingLines alone, so KeepTickedUnits has to run
 * before MakeImporter.
 */
#include "import/ten_day_wizard.h"

#include "import/mapping_files.h"
#include "import/monthly_imports.h"
#include "import/ten_day_imports.h"
#include "import/unit_code_map.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/task/task.h"

namespace import {

TTenDayImportWizard::TTenDayImportWizard(taskmodel::TTask &task) : task_(task) {}

std::string TTenDayImportWizard::Caption() const {
  return "导入" + task_.TaskCaption + "数据";
}

std::string TTenDayImportWizard::TargetReport() const {
  if (task_.DataReports.Count() < 2)
    throw rtl::Exception("任务没有第二张数据报表，不能导入。");
  return task_.DataReports.Name(1);
}

void TTenDayImportWizard::TakeHistoryFile() {
  if (!fs::FileExists(File))
    throw rtl::Exception("文件不存在:" + File);
  // Drops names left by an earlier folder listing, which MakeImporter would otherwise pass on as
  // invalid sources.
  Unmatched.clear();
  MappingLines = {File + "->" + TargetReport()};
}

void TTenDayImportWizard::ListPackageFolder() {
  std::string folder = Folder;
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  if (!fs::DirectoryExists(folder))
    throw rtl::Exception(FolderMissingText + folder);
  const bool tenDay = TaskKindLetters(task_) == "XB";
  // Characters 3 to 5 are the unit, 6 and 7 the month, 8 the part letter, the places TImportXBPkg
  // reads. An "XB" task takes three parts a month, others six.
  std::string mask = std::string("XB[12][0123]?[01]?") + (tenDay ? "[ABC]" : "[ABCDEF]");
  mask += Format == TTenDayFormat::Gcrs ? ".DAT" : Format == TTenDayFormat::Rsw ? ".DBF" : ".TXT";
  Files.clear();
  Unmatched.clear();
  ListSourceFiles(folder, mask, Files, Unmatched);
  if (Files.empty())
    throw rtl::Exception(NoPackageFileText);
  // Rebuilt only once a file was found, with every unit ticked.
  Units.clear();
  for (const std::string &file : Files)
    Units.push_back({XbFileUnitCode(file), SourceFileName(file), true});
}

// Goes by unit code, not by file: unticking one entry drops all files of that code.
void TTenDayImportWizard::KeepTickedUnits() {
  std::vector<std::string> unticked;
  for (const TTickedEntry &unit : Units)
    if (!unit.Ticked)
      unticked.push_back(unit.Code);
  std::vector<std::string> kept;
  for (const std::string &file : Files)
    if (std::find(unticked.begin(), unticked.end(), XbFileUnitCode(file)) == unticked.end())
      kept.push_back(file);
  // Raised before Files is replaced, so the user can tick again. After a success the dropped files
  // are gone until the folder is listed anew.
  if (kept.empty())
    throw rtl::Exception(NoUnitFileText);
  Files = kept;
  MappingLines.clear();
  const std::string report = TargetReport();
  for (const std::string &file : Files)
    MappingLines.push_back(file + "->" + report);
}

std::unique_ptr<TImportData> TTenDayImportWizard::MakeImporter(calc::TTaskReportTables &tables,
                                                               IImportHost &host,
                                                               lib::IProgress *progress) {
  const TCountSettings counts = ReadCountSettings(TaskResourceFile(task_, CountSettingsFileName));
  int total = 0;
  // A total that is no number of up to nine digits becomes 0, which makes the text importers count
  // the task's cells.
  if (!rtl::TryDigitsToInt(counts.Total, total, 9))
    total = 0;
  std::unique_ptr<TImportData> importer;
  // History decides before Format, which then has no effect.
  if (History || Format == TTenDayFormat::Text) {
    std::unique_ptr<TTenDayTextImport> text;
    if (History)
      text = std::make_unique<TImportXB>(task_, tables, host);
    else
      text = std::make_unique<TImportXBPkg>(task_, tables, host);
    text->NationalCount = total;
    text->LocalPositions = counts.LocalPositions;
    text->Cumulative = Cumulative;
    importer = std::move(text);
  } else if (Format == TTenDayFormat::Gcrs) {
    auto gcrs = std::make_unique<TImportXBPkgGcrs>(task_, tables, host);
    gcrs->AllColumns = counts.ImportAllColumns;
    importer = std::move(gcrs);
  } else {
    importer = MakeTenDayRswPackageImport(task_, tables, host);
  }
  importer->InvalidSources = Unmatched;
  importer->Progress = progress;
  importer->MappingLines = MappingLines;
  // Without a unit table the importer keeps its own UnitMapLines. A faulty line raises here, so no
  // importer is returned.
  if (const std::optional<std::string> map =
          fs::ReadFile(TaskResourceFile(task_, UnitTableFileName)))
    importer->UnitMapLines = NormalizeUnitTable(TextLines(*map));
  return importer;
}

} // namespace import
