/*
 * Prepares an electronic monthly import, either from history tables or from a folder of packages.
 * TakeHistoryTables fills Files and MappingLines itself, while ListPackageFolder only picks the
 * file mask and leaves the listing to the base class. MakeImporter then chooses the importer and
 * gives it the counts, the mapping and the unit map settings.
 */
#include "import/wizards/electronic_wizard.h"

#include "import/electronic_imports.h"
#include "import/mapping_files.h"
#include "import/monthly_imports.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/task.h"

namespace import {

std::vector<std::string> NationalOrLocalMapLines(const std::vector<std::string> &lines,
                                                 bool national) {
  // The first character of the task code to leave out: for national "0345", TAB, "2101" goes,
  // while a code beginning with neither "1" nor "2" stays in both choices.
  const char left = national ? '2' : '1';
  std::vector<std::string> kept;
  for (const std::string &line : lines) {
    // The character right after the TAB decides, so no blank may stand there. A line without a
    // TAB, or with nothing after it, is kept.
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos && tab + 1 < line.size() && line[tab + 1] == left)
      continue;
    kept.push_back(line);
  }
  return kept;
}

TElectronicImportWizard::TElectronicImportWizard(taskmodel::TTask &task)
    : TPackageFolderWizard(task, &DybFileUnitCode) {}

void TElectronicImportWizard::TakeHistoryTables() {
  if (!fs::FileExists(CurrentTable))
    throw rtl::Exception("本期值数据库文件不存在:" + CurrentTable);
  Files = {CurrentTable};
  // The cumulative table is optional: an empty or missing path is left out without a message, and
  // the current table stays first.
  if (!CumulativeTable.empty() && fs::FileExists(CumulativeTable))
    Files.push_back(CumulativeTable);
  Unmatched.clear();
  MappingLines = MapTickedPackages(task_, Files, {}, &SourceFileName);
}

void TElectronicImportWizard::ListPackageFolder() {
  // RSW names have six characters after the "1" or "2" in fifth place, the other formats two.
  const char *mask = Format == TElectronicFormat::Rsw      ? "DB??[12]??????.DBF"
                     : Format == TElectronicFormat::Fendry ? "DB??[12]??.FPT"
                                                           : "DB??[12]??.DAT";
  ListPackages(mask);
}

std::unique_ptr<TImportData> TElectronicImportWizard::MakeImporter(calc::TTaskReportTables &tables,
                                                                   IImportHost &host,
                                                                   lib::IProgress *progress) {
  int total = 0;
  const TCountSettings counts = CountSettings(total);
  std::unique_ptr<TImportData> importer;
  if (History || Format == TElectronicFormat::Fendry) {
    std::unique_ptr<TTenDayTextImport> text;
    if (History)
      text = std::make_unique<TImportDYB>(task_, tables, host);
    else
      text = std::make_unique<TImportDYBPkgFendry>(task_, tables, host);
    // Of the text importer's count settings only the total is handed over; the DS positions are
    // not.
    text->NationalCount = total;
    importer = std::move(text);
  } else if (Format == TElectronicFormat::Rsw) {
    importer = std::make_unique<TImportDYBPkgRsw>(task_, tables, host);
  } else {
    auto gcrs = std::make_unique<TImportDYBPkgGcrs>(task_, tables, host);
    gcrs->AllColumns = counts.ImportAllColumns;
    gcrs->NationalCount = total;
    importer = std::move(gcrs);
  }
  // Has to be set before the importer loads its target units, since TTenDayTextImport counts the
  // cells with it there.
  importer->VisibleOnly = VisibleOnly;
  // RSW packages resolve their units without the unit map.
  const bool unitMap = History || Format != TElectronicFormat::Rsw;
  // The national or local filter goes along for history only; packages pass none. History with
  // Format at Rsw still uses the unit map.
  SetUpImporter(*importer, task_, Unmatched, progress, MappingLines, unitMap,
                History ? &NationalOrLocalMapLines : nullptr, National);
  return importer;
}

} // namespace import
