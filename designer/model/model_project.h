// TRpProject: the design program's task. Its parameters are the runtime's
// task file items (taskmodel::TTaskHeader, read and written by
// task_prj.h with the design program's rules) and its option text the
// runtime's taskmodel::TTaskOptions, so a task opened and saved unchanged
// keeps every byte of TASK.PRJ; this class gives them the designer's names
// and holds the sheets, the registration record of task.ini and the
// designer's own option keys.
//
// Sheets: the listed codes in list order, each with its sheet once read.
// A listed sheet whose file is missing leaves the list at opening; one
// whose file exists but cannot be read keeps its code (the file is left
// as it is) and UnreadSheets names it, so that saving says so instead of
// dropping it from the task.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/filters/filter_library.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_registration.h"
#include "taskmodel/task_files/task_prj.h"

namespace lib {
class IProgress;
}

namespace designer::model {

class TTaskImpl;

inline constexpr const char *TaskFileOpenErrorCaption = "文件打开错误";
inline constexpr const char *TaskFileUnreadableText =
    "读报表任务失败，可能是任务参数文件已损坏 或 网络未连通！";
inline constexpr const char *TaskFileNoWriteText =
    "不能读写报表任务参数，可能是你在任务路径下没有写权利 或 网络已断开！";
inline constexpr const char *TaskLoginFailedText = "任务登录失败!";
inline constexpr const char *SheetFilesDamagedText = "任务内的部分报表文件已损坏！";
inline constexpr const char *SheetLoadFailedText = "文件装入失败";
inline constexpr const char *SheetLoadFailedCaption = "文件错误";
inline constexpr const char *DbStructureLockedText = "任务已注册不能修改修改数据库结构!";
inline constexpr const char *DbStructureQuestionText = "将修改数据库结构,继续吗?";
inline constexpr const char *SheetsKeptUnreadText =
    "以下报表文件无法读出，已保留在任务中，文件未作改动:";
inline constexpr const char *PickingModeNoWriteText = "取表元状态下不能保存任务!";

// The designer's rule for formula adjustment after rows or columns change.
enum : std::uint8_t { epQuery = 0, epAlways = 1, epnever = 2 };

// "X.QRP\" gives "X": the path without its last character, its last
// element, without its last four characters.
std::string TaskNameOfFolder(std::string_view folder);

class TRpProject;
// A header text as printed: each "%name%" that names a cell or header
// object of the information sheet, or one of YEAR, MONTH, JIDU, USERID and
// USERNAME (any case), becomes as many "_" as the name has characters;
// other names, and a "%" left open, stay as they are.
std::string ExpandPercentNames(const TRpProject &task, std::string_view text);

class TRpProject : public taskmodel::IReportTask, public taskmodel::IReportFileTask {
public:
  TRpProject();
  ~TRpProject() override;
  TRpProject(const TRpProject &) = delete;
  TRpProject &operator=(const TRpProject &) = delete;

  // --- Opening and writing ---
  // The open sequence: the folder (the shell's dialog when empty), TASK.PRJ,
  // the login, every listed sheet, the missing folders; the messages go to
  // the shell's boxes. False leaves nothing written.
  bool OpenTask(std::uint8_t mode, const std::string &folder);
  // Reads TASK.PRJ (with the sheet list) without the sheets; raises the
  // reader's messages.
  void ReadTaskFile(const std::string &path);
  // Writes TASK.PRJ through a temporary file. The sheet list is the
  // listed codes, read or not; the information-sheet code is the first
  // information table's. Refused in cell-picking mode.
  void WriteTaskFile();
  // TASK.PRJ's bytes as WriteTaskFile writes them, the calculated
  // indicators without cell-id tags.
  std::string TaskFileBytes();
  // The header as a stream; without the sheet list for undo snapshots.
  void WriteHeader(rtl::TStream &stream);
  // The task's own settings as an undo step keeps them: the header in the
  // task file's form (formulas as tagged in memory) and the designer's
  // option keys as they stand and as they were read.
  struct THeaderState {
    std::string Bytes;
    std::uint8_t ExpAdjustOpt = epAlways;
    bool CreateNeedWizard = false;
    int SetSpaceOption = 0;
    std::uint8_t ReadExpAdjustOpt = epAlways;
    bool ReadCreateNeedWizard = false;
    int ReadSetSpaceOption = 0;
    bool ReadDesignerKeys = false;
  };
  THeaderState HeaderState();
  // Puts the settings back. The sheet list, the task's name and folder and
  // the file's own layout stay as they are now (a renamed folder is not
  // renamed back).
  void RestoreHeaderState(const THeaderState &state);
  std::string TaskFilePath() const;

  // --- Saving (model_save.cpp) ---
  // The save command: the checks (one message for a failing one), the
  // question whether to save anyway (the validity byte then 0), then
  // TASK.PRJ, the sheets that need it and the side files written all or
  // nothing, and the registration. The progress gets each step's text.
  // True when the task was saved; false when the clerk chose not to save
  // an invalid task, a check or a write failed (shown) or in cell-picking
  // mode, and the task then stays open with its changes.
  bool SaveTask(lib::IProgress *progress = nullptr);
  // The writing part of the save, after the checks gave `valid` (stored
  // as the validity byte): TASK.PRJ, the sheets that need it and the side
  // files all or nothing, then the registration; false when a write failed
  // (shown) or in cell-picking mode.
  bool WriteWholeTask(bool valid, lib::IProgress *progress = nullptr);
  // The checks before saving; each failing one shows its message.
  bool CheckBeforeSave(IFormulaService &formulas, lib::IProgress *progress = nullptr);
  // Every calculated indicator compiles against the information sheet.
  bool CheckCalcItems(IFormulaService &formulas);
  // A record table whose data row holds the six fields of an audit-detail
  // table.
  bool IsAuditDetailCandidate(TRPForm &sheet) const;

  // --- The task's fields ---
  std::string TaskFolder; // ends with a backslash
  taskmodel::TTaskHeader Header;
  taskmodel::TTaskOptions &Options() { return *options_; }
  const taskmodel::TTaskOptions &Options() const { return *options_; }
  taskmodel::TRegisterInfo RegInfo;
  bool Modified = true;
  bool CellIndexingOn = false;
  // Set by reading: the option text lacks "useColorPlanColor", leaves it
  // blank or says "TRUE" in any case.
  bool useColorPlanColor = false;
  // Designer-only option keys.
  std::uint8_t ExpAdjustOpt = epAlways;
  bool CreateNeedWizard = false;
  int SetSpaceOption = 0;
  // The open formula dialog's marks, painted on the sheets: the cell whose
  // name it inserted last and the cells its expression references ("C3"
  // or "B2->C3"). Not stored.
  std::string PointedCell;
  std::vector<std::string> MarkedCells;
  // Read at opening and kept in the side files (task_side_files.h).
  analysis::TFilters2 Filters;
  rtl::TStringList PeriodList;

  const std::string &TaskName() const { return Header.TaskName; }
  const std::string &TaskTitle() const { return Header.TaskCaption; }
  bool IsValid() const { return Header.IsValid; }
  double TaskVersion() const { return Header.Version; }
  bool CodeCheckIsError() const { return !Header.UnitCodeCheckIsWarning; }
  const std::string &UpCodeCheck() const { return Header.ParentCodeCheckText; }
  const std::string &UserCodeCheck() const { return Header.UnitCodeCheckText; }
  const std::string &InfoSheetCodeStored() const { return Header.UnitReportName; }
  std::uint8_t PeriodType() const { return Header.BbqKind; }
  std::uint8_t UnitCodeStructureFormat() const { return Header.StoredBits; }
  bool IsNationalStandardCode() const { return Header.UseridIsIdc != 0; }
  double AdjustMagnitude() const { return Header.AdjustRate; }
  std::uint8_t AdjustDecimals() const { return Header.ReservedDec; }
  int UserIdLen() const { return Options().Option.UserIdLen; }
  TNumericDefault NumericDefault() const { return TaskNumericDefault(Options().Option); }
  // Sets the task's default type, width and decimals and the program's.
  void SetNumericDefault(const TNumericDefault &value);

  // --- Login (kept enciphered in "pinfo") ---
  bool LoginRequired() const { return Options().LoginFlag(); }
  const std::string &LoginUser() const { return Options().LoginUser(); }
  bool PasswordMatches(std::string_view typed) const { return Options().PasswordMatches(typed); }
  bool Login();
  // What the main window does once a task is open: when useColorPlanColor
  // was read set, every sheet marked for it takes its colour scheme, the
  // flag is cleared and the task is modified (the next save writes
  // "false"). True when it did.
  bool ApplyPlanColours();

  // --- Sheets ---
  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  const std::string &SheetCode(int index) const;
  // nullptr for a listed sheet that could not be read.
  TRPForm *Sheet(int index) const;
  bool IsModified() const;
  void SetAllSheetsModified(bool modified);
  // Lists the sheet under its code; sets Modified.
  bool AddSheet(std::unique_ptr<TRPForm> sheet);
  // The sheet becomes the first of the list (the information sheet's
  // place); Modified when it moved.
  void MoveSheetToFront(TRPForm *sheet);
  // The fresh sheet takes the old one's place in the list (a floating
  // report restored); the old one is returned. Modified.
  std::unique_ptr<TRPForm> ReplaceSheet(TRPForm *old, std::unique_ptr<TRPForm> fresh);
  // Unlists and returns the sheet; Modified in any case.
  std::unique_ptr<TRPForm> RemoveSheet(TRPForm *sheet);
  // The listed sheets in that order, those not named after them in theirs;
  // Modified.
  void OrderSheets(const std::vector<TRPForm *> &order);
  // The listed codes, read or not, in list order; ordering by them puts
  // those codes in that order, the others after them in theirs. Modified
  // when the order changed.
  std::vector<std::string> SheetOrder() const;
  void OrderSheetsByCode(const std::vector<std::string> &codes);
  // The sheet takes the code (its list entry too) and is modified; its old
  // file goes only when the task is saved, so a task closed unsaved still
  // lists the file it has. False when the sheet is not listed.
  bool RenameSheet(TRPForm *sheet, const std::string &code);
  bool HasSheet(std::string_view code) const;
  TRPForm *SheetByName(std::string_view code) const;
  TRPForm *InfoSheet() const;
  std::string InfoSheetCode() const;
  int NextSheetNumber() const;
  std::string SheetFileName(std::string_view code) const;
  // Codes listed whose files exist but did not read at opening.
  std::vector<std::string> UnreadSheets() const;
  // A blank sheet of the kind for this task (not listed yet).
  std::unique_ptr<TRPForm> NewSheet(const std::string &code, int kind, int rows, int cols,
                                    int rowHeight = 22, int colWidth = 72);

  // --- Folders, registration, database ---
  std::string CodeFolder() const;
  bool CanChangeDbStructure(bool ask) const;
  bool IsInherited() const { return RegInfo.IsInherited; }
  void EnsureRegistrationIds();
  void ResetMainVersion();
  void SetCellIndexing(bool on);
  void RebuildCellIndexes();
  // The task as the shared units see it (task_interfaces.h), made on
  // first use and kept for the task's life.
  TTaskImpl &TaskIntf();

  // --- IReportTask, IReportFileTask ---
  std::string UnitReportName() const override { return Header.UnitReportName; }
  taskmodel::TReport *ReportByName(std::string_view name) const override;
  double TaskFileVersion() const override { return Header.Version; }
  int DbVersion() const override { return Options().DbVersion; }
  // A printed label leaves its blanks to fill: see ExpandPercentNames.
  std::string ExpandLabelMacros(std::string_view text, std::string_view cellAbbq) override;

private:
  struct TSheetEntry {
    std::string Code;
    std::unique_ptr<TRPForm> Sheet;
    bool Unread = false; // the file exists and did not read
  };

  void TakeHeader(taskmodel::TTaskHeader fresh, std::unique_ptr<taskmodel::TTaskOptions> options);
  void ReadDesignerKeys();
  void WriteDesignerKeys(std::string &text) const;
  bool OpenSheets();
  // Tells the clerk which listed sheets were kept unread.
  void NoteUnreadSheets() const;
  std::string TaskIniPath() const;

  std::unique_ptr<taskmodel::TTaskOptions> options_;
  std::vector<TSheetEntry> sheets_;
  // Files of renamed sheets, removed by the next whole save.
  std::vector<std::string> retiredSheetFiles_;
  // The designer keys' values as read, so that an unchanged one keeps its
  // stored spelling.
  std::uint8_t readExpAdjustOpt_ = epAlways;
  bool readCreateNeedWizard_ = false;
  int readSetSpaceOption_ = 0;
  bool readDesignerKeys_ = false;
  std::unique_ptr<TTaskImpl> taskIntf_;
};

} // namespace designer::model
