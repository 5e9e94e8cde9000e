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

#include "import/wizards/monthly_wizard.h"

namespace import {

enum class TTenDayFormat { Rsw, Gcrs, Text };

class TTenDayImportWizard {
public:
  explicit TTenDayImportWizard(taskmodel::TTask &task);

  // "导入" + the task's caption + "数据".
  std::string Caption() const;
  // "file": the history file must exist; it maps to the second data report.
  void TakeHistoryFile();
  // "path": the folder's packages of the format (letters "A" to "C" for a
  // ten-day task, "A" to "F" for a five-day one), a unit entry each.
  void ListPackageFolder();
  // "selectuser": the files of the ticked entries, each mapped to the
  // second data report.
  void KeepTickedUnits();

  std::unique_ptr<TImportData> MakeImporter(calc::TTaskReportTables &tables, IImportHost &host,
                                            lib::IProgress *progress);

  bool History = true;
  bool Cumulative = false;
  TTenDayFormat Format = TTenDayFormat::Text;
  std::string File, Folder;
  std::vector<TTickedEntry> Units;
  std::vector<std::string> Files, Unmatched, MappingLines;

private:
  taskmodel::TTask &task_;
};

} // namespace import
