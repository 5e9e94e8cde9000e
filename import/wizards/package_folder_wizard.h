// What the ten-day and electronic monthly wizards share without their
// windows: the package folder's unit entries by a mask, the ticked units'
// packages mapped to the task's second data report, and the count settings
// of "datanum.txt" with the national count read once for both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "import/mapping_files.h"
#include "import/wizards/monthly_wizard.h"

namespace import {

class TPackageFolderWizard {
public:
  virtual ~TPackageFolderWizard() = default;

  // "path": the folder's packages of the chosen format, a unit entry each.
  virtual void ListPackageFolder() = 0;
  // "selectuser": the files of the ticked entries, each mapped to the
  // second data report.
  void KeepTickedUnits();
  virtual std::unique_ptr<TImportData>
  MakeImporter(calc::TTaskReportTables &tables, IImportHost &host, lib::IProgress *progress) = 0;

  std::string Folder;
  std::vector<TTickedEntry> Units;
  std::vector<std::string> Files, Unmatched, MappingLines;

protected:
  using TCodeOfName = std::string (*)(const std::string &);
  TPackageFolderWizard(taskmodel::TTask &task, TCodeOfName codeOfName);

  void ListPackages(const std::string &mask);
  // The task's "datanum.txt"; `nationalCount` is its total, 0 when that is
  // no number.
  TCountSettings CountSettings(int &nationalCount) const;

  taskmodel::TTask &task_;

private:
  TCodeOfName codeOfName_;
};

} // namespace import
