// TTask: one opened task folder "<name>.QRP\" with its parameter file
// TASK.PRJ (task_prj.h), its reports, data sets, periods and registration.
// The reports (TTaskReports), the data sets and periods (TTaskDataSets) and
// the task's files and folders (TTaskPaths) are objects of the task,
// reached by Reports(), DataSets() and Paths().
//
// Life cycle: created empty (data set "main", nothing read); Open reads the
// parameter file and, when asked, every report through the report loader
// it was given; then the current data set, period and unit change while it
// is in use; SaveChanges writes what changed; destruction frees it. A task
// whose Open failed is only destroyed: it then writes nothing anywhere.
//
// Invariants. The parameters read from TASK.PRJ live in the TTaskHeader
// base; the report names live in DataReports and OtherReports (a name may
// stand there without its report object until the report is opened) and
// are gathered from them again at every save. HeaderChanged says the
// parameters differ from the file; a report's own mark says the same of
// its file; both are cleared only after the file was written. Every write
// of TASK.PRJ goes to a temporary file renamed over the old one.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/string_map.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task_attachments.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task/task_registration.h"
#include "taskmodel/task/task_report_seam.h"
#include "taskmodel/task/task_reports.h"
#include "taskmodel/task_files/task_prj.h"

namespace lib {
class IProgress;
}

namespace taskmodel {

class IChangeLog;
class IReturnReader;
class ILinkWorkbook;

inline constexpr const char *MainDataSetName = "main";

inline constexpr const char *TaskFileMissingText = "找不到任务文件:";
inline constexpr const char *TaskFileMissingTail = ",可能任务已被移走或者网络未连通!";
inline constexpr const char *ReportFileMissingText = "找不到报表文件:";
inline constexpr const char *ContinueQuestionText = "是否继续?";
inline constexpr const char *NoteFileTitle = "填报说明";
inline constexpr const char *IntroFileTitle = "调查说明";
inline constexpr const char *CloseTableFailedText = "关闭报表数据表失败,数据集没有切换:";

// The area code of a unit code, by the reporting-unit rules, which
// register it at start-up. Without a rule no unit is a top unit.
using TAreaCodeRule = std::function<std::string(std::string_view unitCode)>;
void RegisterAreaCodeRule(TAreaCodeRule rule);

inline constexpr const char *OpeningReportText = "正在打开报表:";
inline constexpr const char *PreparingFormulasText = "正在初始化任务公式...";

// Yes/no questions the task asks while opening; true for yes.
using TTaskQuestion = std::function<bool(const std::string &text)>;

// One of the task's own checks: the unit-code check, the parent-code check
// and the check run when the task is closed. The compiled forms belong to
// the formula engine, which compiles the text when it runs the check.
struct TTaskCheckItem {
  std::string Text;
  std::string Note;
  bool IsWarning = false;
};

// The user logged into the task (filled by the login of the main window).
// The typed password is checked against the stored one and not kept.
struct TLoginUserInfo {
  std::string UserId; // as typed at login, trimmed; empty: nobody logged in
  std::string UserName;
  std::uint8_t UserRole = 0; // 0 "Admin", 1 "Operator", 2 "Readonly"
};

// The check-notes report of a task, made by the formula engine, which
// registers its maker at start-up: nullptr when the task keeps no notes.
// Without a maker no task keeps notes.
using TAuditNoteMaker = std::function<std::unique_ptr<TTaskReport>(TTask &task)>;
void RegisterAuditNoteMaker(TAuditNoteMaker maker);

// The registry of installed tasks, kept by the reporting-units side.
class ITaskRegistry {
public:
  virtual ~ITaskRegistry() = default;
  // The task file of the installed task with that GUID; empty when none.
  virtual std::string TaskFileOfGuid(const std::string &guid) const = 0;
  // An installed task's file is the path (ASCII case ignored).
  virtual bool HoldsTaskFile(const std::string &path) const {
    (void)path;
    return false;
  }
};

class TTask : public TTaskHeader {
public:
  // The loader may be null for tasks that never open reports.
  explicit TTask(IReportLoader *reportLoader = nullptr);
  ~TTask();
  TTask(const TTask &) = delete;
  TTask &operator=(const TTask &) = delete;

  // --- Opening, reloading, saving -------------------------------------------
  // Reads TASK.PRJ at the path and, when full, opens every report. Raises
  // with the user's message (ETASKERROR for an invalid task); nothing on
  // disk changes when it fails.
  void Open(const std::string &path, bool full);
  // Open on "<folder>\TASK.PRJ".
  void OpenFolder(const std::string &folder, bool full);
  // Reads TASK.PRJ again into the open task and sorts the report names by
  // the kinds their files give; the report objects are dropped, the caller
  // opens them again.
  void Reload(const std::string &path);
  // Writes TASK.PRJ to the path (temporary file, then rename).
  void SaveToFile(const std::string &path);
  // SaveToFile on TaskFile; nothing when it is empty.
  void WriteTaskFile();
  // WriteTaskFile, then the file of every data report.
  void SaveTaskAndReports();
  // Writes TASK.PRJ when HeaderChanged and every changed report; a mark is
  // cleared only once its file is written, so a failed save keeps it.
  void SaveChanges();
  bool IsChanged() const;
  // Items 1 to 26 from / to a stream; the reading replaces every parameter.
  void ReadHeader(rtl::TStream &stream);
  void WriteHeader(rtl::TStream &stream);
  // The task's properties as the property dialogs change them, for undo:
  // the header's form, read back without the reports, their groups, the
  // code groups and what the file on disk was read with.
  void SavePropertySnapshot(rtl::TStream &stream) { WriteHeader(stream); }
  void LoadPropertySnapshot(rtl::TStream &stream);

  // --- Options ---------------------------------------------------------------
  // The option record and the option text's members. Reading TASK.PRJ
  // applies its option text (and the option bytes of items 20 and 21) to a
  // fresh object; writing builds the text back from it, so entries that
  // did not change keep their stored bytes and unknown ones stay.
  TTaskOptions &Options() { return *options_; }
  const TTaskOptions &Options() const { return *options_; }
  TTaskCheckItem UnitCodeCheck() const;
  TTaskCheckItem ParentCodeCheck() const;
  TTaskCheckItem CloseCheck() const;
  // Copies the option record and the options another task's settings
  // carry over, and clears AutoAuditOnEntry; nothing without a task.
  void CopyOptionsFrom(const TTask *other);

  // The task's login (kept enciphered in the option text). The setters
  // rewrite the stored form at once and mark the parameters changed. The
  // password is never handed out: the login asks RegPasswordMatches.
  const std::string &RegUser() const { return options_->LoginUser(); }
  bool IsPasswordNeeded() const { return options_->IsPasswordNeeded(); }
  void SetRegUser(std::string_view user);
  void SetRegPassword(std::string_view password);
  void SetPasswordNeeded(bool needed);
  bool RegPasswordMatches(std::string_view typed) const;
  // Password login is on and the logged-in user may only read.
  bool IsReadonlyLogin() const { return IsPasswordNeeded() && LoginUser.UserRole == 2; }

  // --- Context ---------------------------------------------------------------
  // The current period, unit and record, the switches formulas read, the
  // system macros, marks, suspect and new units, tax-survey rules and
  // queries: one object per task, which reads the task through an adapter
  // the task owns.
  TTaskContext &Context() { return *context_; }
  const TTaskContext &Context() const { return *context_; }

  // --- Reports, data sets and periods, paths -----------------------------------
  TTaskReports &Reports() { return *reports_; }
  const TTaskReports &Reports() const { return *reports_; }
  TTaskDataSets &DataSets() { return *dataSets_; }
  const TTaskDataSets &DataSets() const { return *dataSets_; }
  const TTaskPaths &Paths() const { return *paths_; }

  // --- Code groups -------------------------------------------------------------
  // The groups of the task's "_Resource" folder, listed again whenever the
  // task file is set; a group loads on first use and a load failure raises
  // the reader's message. Group conditions evaluate through the context's
  // formula engine on the report they name (the unit-list report when none).
  TCodeDictionary &CodeDictionary() { return *codeDictionary_; }
  // nullptr when the task has no group of that name.
  TCode *LookupCodeGroup(std::string_view name) const;
  // The code is a leaf of the group (any code of a flat group); false for
  // an unknown group.
  bool IsCodeValid(std::string_view group, std::string_view code) const;
  // The code's main text; empty for an unknown group or code.
  std::string CodeCaption(std::string_view group, std::string_view code) const;
  // The code exists and its direct parent is `parent`.
  bool IsDirectChildCode(std::string_view group, std::string_view parent,
                         std::string_view code) const;
  // The code evaluator: an expression on the named report (the unit-list
  // report when empty); empty when it does not compile or there is no
  // formula engine.
  std::string EvaluateCodeFormula(const std::string &report, const std::string &expression);

  // --- Related tasks ----------------------------------------------------------
  // The registry Paths().RelatedTaskPath looks related tasks up in.
  void SetTaskRegistry(const ITaskRegistry *registry) { taskRegistry_ = registry; }
  const ITaskRegistry *TaskRegistry() const { return taskRegistry_; }

  // --- Registration and checks ----------------------------------------------
  bool IsRegistrationIncomplete() const;
  bool IsOwnUnitTotal(const std::string &unitId, const std::string &btype) const;
  std::string TaskIdentity() const;

  // Mode 0 runs the check kinds 1..5, mode 1 kind 0, mode 2 kinds 0..5;
  // another mode is stored and keeps the kinds.
  void SetAuditScope(std::uint8_t mode);
  bool IsAuditKindSelected(int kind) const {
    return kind >= 0 && kind < 256 && AuditKinds.test(static_cast<std::size_t>(kind));
  }
  // The report named by the option AuditDetailRpt; nullptr when the name
  // is empty or the report is not open.
  TTaskReport *AuditDetailReport() const;
  bool HasAuditDetailReport() const { return AuditDetailReport() != nullptr; }
  // Check notes are kept: the detail report exists and NeedAuditNote is set.
  bool NeedsAuditNotes() const;
  std::uint8_t UploadOption() const { return Options().Option.UpLoadOption; }
  void SetUploadOption(std::uint8_t option) { Options().Option.UpLoadOption = option; }

  // CR LF name=value lines of "taskuseinf.ini" in the task folder, loaded
  // on first use (a file that cannot be read gives an empty map). Written
  // back when the task is freed, if it was read whole and changed.
  common::TStringMap &TaskUseInfo();

  // --- Attachments of later subsystems ---------------------------------------
  // Adds an attachment besides the registered ones (it loads at the next
  // opening).
  void AddAttachment(std::unique_ptr<TTaskAttachment> attachment);
  // nullptr when the task has none of that name.
  TTaskAttachment *Attachment(const std::string &name) const;

  // --- Members (names of the system) -----------------------------------------
  double OpenTime;
  std::string TaskFile;
  std::string DataSetName = MainDataSetName;
  bool HeaderChanged = false;
  TReportList DataReports;
  TReportList OtherReports;
  rtl::TStringList BbqList;
  TRegisterInfo RegInfo;
  std::uint8_t AuditScope = 0;
  std::bitset<256> AuditKinds;
  // Questions of the task model (while opening, before a data set is
  // refreshed); without one every question is answered no.
  TTaskQuestion AskYesNo;
  // The unit codes and names of the last query's result, in its order.
  rtl::TStringList QueryUnitIds;
  rtl::TStringList QueryUnitNames;
  // Forces the tax-office kind (1, 2 or 3) whatever the tax-type tag; 0
  // none.
  int TaxKindOverride = 0;
  // The integer cell of the unit-list report whose row label is "户数";
  // nullptr when absent or the report is not open.
  IContextDataCell *UnitCountCell = nullptr;
  // Told of the steps of a full opening (bar 0 from 1 to the number of
  // steps; each step's text as the message, then Step, ProcessMessages and
  // CheckCancel); a stop raises rtl::ECancelException and leaves the folder
  // as it was. The runtime shows it in its wait window.
  lib::IProgress *OpenProgress = nullptr;
  // The cell change log of the task folder (kept by the units side); the
  // report tables of a survey task tell it what their saves change.
  IChangeLog *ChangeLog = nullptr;
  // Reads formulas at other returns of the report tables; set by the
  // formula side while it calculates the task (report_reference_values.h).
  IReturnReader *ReturnReader = nullptr;
  // The open workbook's side of link cells; a link given a new text shows
  // its rows from the first through it. nullptr without a workbook.
  ILinkWorkbook *LinkBook = nullptr;
  TLoginUserInfo LoginUser;
  double LoginTime = 0;
  double LogoutTime = 0;
  // The last selection on a sheet of the task was made in range mode.
  bool RangeSelectMode = false;
  // The current selection spans reports (set by the selection across
  // reports of the main form).
  bool CrossReportSelection = false;
  // The sheets show the rounding-balance root cells ("醒目显示舍位平衡根表元").
  bool HighlightBalanceRoots = false;

private:
  friend class TTaskReports;
  class ContextHost;

  std::unique_ptr<TTaskOptions> options_;
  const ITaskRegistry *taskRegistry_ = nullptr;
  std::unique_ptr<ContextHost> contextHost_;
  std::unique_ptr<TTaskContext> context_;
  std::unique_ptr<TTaskPaths> paths_;
  std::unique_ptr<TTaskReports> reports_;
  // Held apart so that look-ups of const callers may load groups.
  std::unique_ptr<TCodeDictionary> codeDictionary_;
  std::vector<std::unique_ptr<TTaskAttachment>> attachments_;
  // The last Open went through; only then does destruction save anything.
  bool opened_ = false;
  // The last Open raised: the task is only to be destroyed.
  bool openFailed_ = false;
  std::unique_ptr<common::TStringMap> taskUseInfo_;
  bool taskUseInfoWhole_ = false;
  // Last: its comparison tables go before anything else of the task.
  std::unique_ptr<TTaskDataSets> dataSets_;

  // TaskFile and the code dictionary on its "_Resource" folder.
  void SetTaskFile(const std::string &path);
  void ReadTaskFileBytes(const std::string &path, std::string &bytes, bool reload) const;
  // The option bytes of items 20 and 21 into the option record and back.
  static void TakeStoredOptions(const TStoredTaskOptions &stored, TTaskOption &option);
  // A header read into `fresh` (its groups bound to `groupsTask`) with the
  // options it carries.
  static std::unique_ptr<TTaskOptions> ReadFreshHeader(rtl::TStream &stream, TTaskHeader &fresh,
                                                       TTask *groupsTask);
  void PutStoredOptions();
  // The steps after the reading; a reload does not derive the tax-type tag.
  void FinishOpening(bool opening);
  // AuditTagPre from the code group of check-formula levels: the first code
  // whose condition holds on the unit-list report, when two characters long.
  void ChooseAuditTagPrefix();
  // The saves of a closing task: the period list, the report history and
  // the session's settings.
  void SaveOnClosing();
  // Forgets what points into report objects that a new reading drops.
  void ForgetReportObjects();
  IContextDataCell *FindUnitCountCell() const;
  // The unit list's first character cell titled as the system.cfg key
  // "GD_CODENAME" says: its three characters flag the tax-office data sets.
  IContextDataCell *FindTaxOfficeCell() const;
  bool Ask(const std::string &text) const { return AskYesNo && AskYesNo(text); }
};

} // namespace taskmodel
