// The rules of "从Excel中导入数据" (the window is excel_wizard_form.h): the
// task's Excel import scripts, files "<name>.spt" in "_Resource\exceldata"
// of the task folder, kept, named, checked and chosen; the workbooks
// picked; and the run of TExcelScriptItem over every ticked workbook.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "import/excel/excel_import.h"
#include "import/excel/excel_script.h"

namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
}
namespace calc {
class TTaskCalc;
class TTaskReportTables;
} // namespace calc

namespace import {

class IImportHost;

inline constexpr const char *ExcelWizardCaption = "从Excel中导入数据";
inline constexpr const char *ExcelScriptExt = ".spt";
inline constexpr const char *NoExcelScriptText = "请新建导数据的脚本！";
inline constexpr const char *EmptyExcelScriptText = "请定义导数据的脚本！";
inline constexpr const char *NoExcelFileText = "请添加待导入数据的Excel文件！";
inline constexpr const char *ExcelImportingText = "正在导入数据...";
inline constexpr const char *ExcelImportDoneText = "导入数据完成";
// The script's form, shown by "帮助" when the help file is not installed.
inline constexpr const char *ExcelScriptHelpText =
    "导数据脚本的格式(空行不计)：\r\n"
    "1. 可选的注释：第一行以\"{\"开始，到以\"}\"结束的行为止。\r\n"
    "2. [task]\r\n"
    "3. 三行：bbq=公式、userid=公式、btype=公式，在单位信息表上计算；\r\n"
    "   $fn 代表工作簿的文件名(不含目录和扩展名)。\r\n"
    "4. [id]\r\n"
    "5. 代码对照行：任务中的报表户代码=Excel中的代码；\r\n"
    "   或 $id=公式，公式中 $userid 代表Excel中的代码。\r\n"
    "6. 每张报表一节：[报表名=工作表名]，其后为\r\n"
    "   表元或表元区域=Excel单元格或区域(如 C5:D8=B3:C6)，\r\n"
    "   变长表可加 horz=true(横向展开)和 line=行数(数据的结束位置)。";
// Settings of option.cfg.
inline constexpr const char *ExcelFromDirKey = "importexceldata.fromdir";
inline constexpr const char *ExcelFromFileDirKey = "importexceldata.fromfiledir";

// The text a new script receives: the explaining comment and the skeleton.
std::vector<std::string> ExcelScriptTemplate();

class TExcelImportWizard {
public:
  struct TFile {
    std::string Name;
    bool Ticked = true;
  };

  TExcelImportWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables, calc::TTaskCalc &calc,
                     IImportHost &host);

  // Passed on to the engine: a stored unit a workbook is for becomes the
  // current unit before its question.
  TExcelScriptItem::TCurrentUnitEvent OnCurrentUnit;

  // --- Scripts -----------------------------------------------------------
  // Makes the folder, lists its scripts and shows the first.
  void Open();
  std::string ScriptFolder() const;
  const std::vector<std::string> &Scripts() const { return scripts_; }
  // The script shown; empty when none.
  const std::string &Current() const { return current_; }
  // The memo's lines.
  std::vector<std::string> Lines;
  // Saves the memo into the script shown, loads the chosen one when its
  // file exists, and saves the memo into the chosen one.
  void Select(const std::string &name);
  // Writes the memo into the file of the script shown.
  void Save();
  // "新建Excel脚本1", or the first "新建Excel脚本<n>" not taken.
  std::string ProposedName() const;
  // Why a name cannot be given, or empty: empty, taken (any case; the
  // current name itself when `renaming`), or holding a tab or one of
  // / \ : * ? " < > |.
  std::string NameRefusal(const std::string &name, bool renaming) const;
  // The new script with the template, shown. The name was not refused.
  void NewScript(const std::string &name);
  void DeleteCurrent();
  void RenameCurrent(const std::string &name);
  // The text file as a script named after it; `askOverwrite` is asked
  // when that name exists (false stops). True when taken.
  bool ImportText(const std::string &file,
                  const std::function<bool(const std::string &name)> &askOverwrite);
  // The check of the memo; no script or an empty memo fail first.
  TExcelScriptCheck Check();

  // --- Workbooks ---------------------------------------------------------
  std::vector<TFile> Files; // sorted by name
  // An existing .xls or .xlsx file not listed yet (any case), ticked.
  bool AddFile(const std::string &file);
  // Every .xls file of the folder (no sub folders). The number added.
  int AddFolder(const std::string &folder);
  void TickAll(bool ticked);
  int TickedCount() const;
  // "共计 %d 个Excel文件"
  std::string CountText() const;

  // --- Run ---------------------------------------------------------------
  // Checks again, then imports every ticked workbook in list order; a stop
  // asked of the progress ends before the next workbook. Raises what the
  // engine raises ("terminal" when the user chose "中止").
  void Run(lib::IProgress *progress);
  int Imported() const { return imported_; }

private:
  std::string ScriptPath(const std::string &name) const;
  void LoadCurrent();

  taskmodel::TTask &task_;
  calc::TTaskReportTables &tables_;
  calc::TTaskCalc &calc_;
  IImportHost &host_;
  std::vector<std::string> scripts_;
  std::string current_;
  int imported_ = 0;
};

} // namespace import
