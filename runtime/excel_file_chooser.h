// The chooser "保存" of where Excel workbooks go: a folder on disk (tab
// "磁盘文件", with the drive picker) or a group of the resource manager
// (tab "Ostrel资源管理器"). One-file mode asks for a name; several-files
// mode (per-unit workbooks) asks only for the target and naming options.
// The rules are excel_file_rules.h's.
#pragma once

#include <string>

#include "runtime/session/excel_file_rules.h"

class QWidget;

namespace taskmodel {
class TTask;
}

namespace runtime {

struct TExcelFilesOptions {
  bool ResourceTab = false;
  bool UnitNameAsFileName = true;
  int UnitNameDisplay = 2; // 1 code, 2 name, 3 code and name, 4 name and code
  IResourceGroup *Group = nullptr;
  std::string Folder;
  bool WithPeriod = false;
};

// One file: the file-name part of name is proposed; true and the chosen
// path in name, else false and an empty name.
bool AskExcelFileName(taskmodel::TTask &task, std::string &name, QWidget *parent = nullptr);
// Several files: true and the options when confirmed.
bool AskExcelFilesOptions(taskmodel::TTask &task, TExcelFilesOptions &options,
                          QWidget *parent = nullptr);

} // namespace runtime
