/*
 * Chooses sources and importer for ten-day and five-day data. History data is a single file mapped
 * straight away by TakeHistoryFile; submitted data goes through ListPackageFolder and the
 * inherited KeepTickedUnits. MakeImporter comes last and relies on the MappingLines and Unmatched
 * those steps left.
 */
#include "import/wizards/ten_day_wizard.h"

#include "import/mapping_files.h"
#include "import/monthly_imports.h"
#include "import/ten_day_imports.h"
#include "import/unit_code_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/task.h"

namespace import {

TTenDayImportWizard::TTenDayImportWizard(taskmodel::TTask &task)
    : TPackageFolderWizard(task, &XbFileUnitCode) {}

std::string TTenDayImportWizard::Caption() const {
  return "导入" + task_.TaskCaption + "数据";
}

void TTenDayImportWizard::TakeHistoryFile() {
  if (!fs::FileExists(File))
    throw rtl::Exception("文件不存在:" + fs::ShownPath(File));
  // An earlier folder listing may have left names here, and MakeImporter would pass them on as
  // invalid sources beside this one file.
  Unmatched.clear();
  if (task_.DataReports.Count() < 2)
    throw rtl::Exception("任务没有第二张数据报表，不能导入。");
  MappingLines = {File + "->" + task_.DataReports.Name(1)};
}

void TTenDayImportWizard::ListPackageFolder() {
  const bool tenDay = TaskKindLetters(task_) == "XB";
  // With RSW chosen, "XB10503A.DBF" fits both masks, while "XB10503D.DBF" fits only the five-day
  // one and is unmatched for a ten-day task.
  std::string mask = std::string("XB[12][0123]?[01]?") + (tenDay ? "[ABC]" : "[ABCDEF]");
  mask += Format == TTenDayFormat::Gcrs ? ".DAT" : Format == TTenDayFormat::Rsw ? ".DBF" : ".TXT";
  ListPackages(mask);
}

std::unique_ptr<TImportData> TTenDayImportWizard::MakeImporter(calc::TTaskReportTables &tables,
                                                               IImportHost &host,
                                                               lib::IProgress *progress) {
  int total = 0;
  const TCountSettings counts = CountSettings(total);
  std::unique_ptr<TImportData> importer;
  // History data takes a text importer whatever Format says. The pointer keeps its text type until
  // the settings common to both text importers are filled in.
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
  SetUpImporter(*importer, task_, Unmatched, progress, MappingLines, true);
  return importer;
}

} // namespace import
