// The electronic monthly import wizard without its window: the Fendry
// history tables (current values, cumulative values) with the national or
// local part of the unit map, or the packages of a folder by format, the
// units chosen, and the importer that runs them.
//
// Pages: "issave" (history or submitted data, "忽略隐藏行列"), "show"
// (the history format: FENDRY only), "file" (the two tables, "国税" or
// "地税"), "path" (folder and format), "selectuser", "progress".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "import/wizards/package_folder_wizard.h"

namespace import {

inline constexpr const char *ElectronicWizardCaption = "导入电月报数据";

// The unit map's lines the choice "国税"/"地税" keeps: national leaves out
// every task code beginning with "2", local every one beginning with "1".
std::vector<std::string> NationalOrLocalMapLines(const std::vector<std::string> &lines,
                                                 bool national);

enum class TElectronicFormat { Rsw, Gcrs, Fendry };

class TElectronicImportWizard : public TPackageFolderWizard {
public:
  explicit TElectronicImportWizard(taskmodel::TTask &task);

  // "file": the current-values table must exist; it and, when it exists,
  // the cumulative-values table map to the second data report.
  void TakeHistoryTables();
  void ListPackageFolder() override;
  std::unique_ptr<TImportData> MakeImporter(calc::TTaskReportTables &tables, IImportHost &host,
                                            lib::IProgress *progress) override;

  bool History = true;
  bool VisibleOnly = true;
  bool National = true;
  TElectronicFormat Format = TElectronicFormat::Gcrs;
  std::string CurrentTable, CumulativeTable;
};

} // namespace import
