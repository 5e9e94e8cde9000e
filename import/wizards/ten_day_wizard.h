// The ten-day and five-day import wizard without its window: history data
// (one text file) or submitted packages of a folder by format, the units
// chosen, the mapping lines to the task's second data report and the
// importer that runs them with the count settings of "datanum.txt".
//
// Pages: "issave" (history or submitted data, "导入到累计"), "file" (the
// history file), "path" (folder and format), "selectuser", "progress".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "import/wizards/package_folder_wizard.h"

namespace import {

enum class TTenDayFormat { Rsw, Gcrs, Text };

class TTenDayImportWizard : public TPackageFolderWizard {
public:
  explicit TTenDayImportWizard(taskmodel::TTask &task);

  // "导入" + the task's caption + "数据".
  std::string Caption() const;
  // "file": the history file must exist; it maps to the second data report.
  void TakeHistoryFile();
  // Letters "A" to "C" for a ten-day task, "A" to "F" for a five-day one.
  void ListPackageFolder() override;
  std::unique_ptr<TImportData> MakeImporter(calc::TTaskReportTables &tables, IImportHost &host,
                                            lib::IProgress *progress) override;

  bool History = true;
  bool Cumulative = false;
  TTenDayFormat Format = TTenDayFormat::Text;
  std::string File;
};

} // namespace import
