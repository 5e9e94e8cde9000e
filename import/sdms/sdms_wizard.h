// The SDMS import wizard without its window ("导入SDMS数据"): the options
// and the cell script checked and handed to the engine, the folder's files
// by the tax-office letters chosen, the file pairs ticked in a tree of
// periods and units, the run and its summary.
//
// Pages: note, option (data set letters, script, code settings), folder,
// files, progress, finish. Each page's "下一步" is one operation here; a
// refusal raises its message and the window stays on the page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "import/sdms/sdms_import.h"

namespace import {

inline constexpr const char *SdmsWizardCaption = "导入SDMS数据";
inline constexpr const char *SdmsNoLetterText = "至少选择一个税务局类型的数据";
inline constexpr const char *SdmsNoFileText = "找不到任何SDMS数据包!";
inline constexpr const char *SdmsNothingTickedText = "没有选择任何SDMS数据包!";

// A file pair of the tree: its period, unit and files, ticked or not.
struct TSdmsPairEntry {
  std::string Period, PeriodCaption, Unit, Caption, MainFile, DetailFile;
  bool Ticked = true;
};

class TSdmsImportWizard {
public:
  TSdmsImportWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host,
                    calc::TTaskCalc *calc);

  TImportSdMsData &Engine() { return engine_; }
  TSdMsOption &Options() { return engine_.Options; }
  // The data-set tab is shown to a top-level SDMS unit only.
  bool ShowsDataTab() const;
  // "行业代码:…", "单位代码:…", "树型结构:…".
  std::vector<std::string> SettingLabels() const;
  // "你想将哪个目录下的数据导入到<caption>下?"
  std::string FolderQuestion() const;

  // "option": the script checked and loaded, the mask from the letters.
  void LeaveOptionPage();
  // "folder": the options written with the folder, the files listed and
  // grouped; raises SdmsNoFileText when no pair has a main file.
  void LeaveFolderPage();
  // "开始": the ticked pairs collected again.
  void Start();
  // The import; the summary lines of the finish page.
  std::vector<std::string> Run(lib::IProgress *progress);

  std::vector<std::string> ScriptLines;
  bool National = false, Local = false, Foreign = false, Central = false, NoLimit = true;
  std::string Mask = "*.*";
  std::string Folder;
  std::vector<TSdmsPairEntry> Pairs;

private:
  taskmodel::TTask &task_;
  TImportSdMsData engine_;
};

} // namespace import
