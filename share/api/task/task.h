// TTask: one opened task folder "<name>.QRP\" with its parameter file
// TASK.PRJ (task_prj.h), its reports, data sets, periods and registration.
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
#include "share/api/codes/code_dictionary.h"
#include "share/api/context/task_context.h"
#include "share/api/tables/same_unit_sets.h"
#include "share/api/task/report_index.h"
#include "share/api/task/task_attachments.h"
#include "share/api/task/task_options.h"
#include "share/api/task/task_prj.h"
#include "share/api/task/task_registration.h"
#include "share/api/task/task_report_seam.h"

namespace shareapi {

class IChangeLog;
class IReturnReader;
class ILinkWorkbook;

inline constexpr const char *MainDataSetName = "main";
inline constexpr const char *AuditNoteReportName = "AUDITNOTE_SYS";

inline constexpr const char *TaskFileMissingText = "找不到任务文件:";
inline constexpr const char *TaskFileMissingTail = ",可能任务已被移走或者网络未连通!";
inline constexpr const char *ReportFileMissingText = "找不到报表文件:";
inline constexpr const char *ContinueQuestionText = "是否继续?";
inline constexpr const char *NoteFileTitle = "填报说明";
inline constexpr const char *IntroFileTitle = "调查说明";
inline constexpr const char *CloseTableFailedText = "关闭报表数据表失败,数据集没有切换:";

// Names with the report objects the task owns (an object may be missing:
// the report is listed but not opened).
class TReportList {
public:
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string &Name(int index) const {
    return entries_.at(static_cast<std::size_t>(index)).Name;
  }
  TTaskReport *Report(int index) const {
    return entries_.at(static_cast<std::size_t>(index)).Report.get();
  }
  // Without regard to ASCII case; -1 when none.
  int IndexOf(const std::string &name) const;
  void Add(const std::string &name, std::unique_ptr<TTaskReport> report = nullptr);
  void SetReport(int index, std::unique_ptr<TTaskReport> report);
  std::unique_ptr<TTaskReport> Extract(int index);
  void Delete(int index);
  void Clear() { entries_.clear(); }

private:
  struct Entry {
    std::string Name;
    std::unique_ptr<TTaskReport> Report;
  };
  std::vector<Entry> entries_;
};

// The area code of a unit code, by the reporting-unit rules, which
// register it at start-up. Without a rule no unit is a top unit.
using TAreaCodeRule = std::function<std::string(std::string_view unitCode)>;
void RegisterAreaCodeRule(TAreaCodeRule rule);

// Progress of a full opening (the runtime shows it in its wait window).
class ITaskOpenProgress {
public:
  virtual ~ITaskOpenProgress() = default;
  // The number of steps; the opening stands at step 1.
  virtual void Start(int steps) = 0;
  // The next step with its text; false stops the opening, which then raises
  // rtl::ECancelException and leaves the folder as it was.
  virtual bool Step(const std::string &text) = 0;
};

inline constexpr const char *OpeningReportText = "正在打开报表:";
inline constexpr const char *PreparingFormulasText = "正在初始化任务公式...";

// Parts of the item texts of ListReports.
enum : int { lrName = 1, lrAlias = 2, lrCaption = 4 };
struct TListedReport {
  std::string Text;
  TTaskReport *Report = nullptr;
};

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

  // --- Reports ---------------------------------------------------------------
  TTaskReport *DataReport(int index) const { return DataReports.Report(index); }
  // Data reports, then other reports (ASCII case ignored); nullptr when none.
  TTaskReport *ReportByName(const std::string &name) const;
  TTaskReport *FindReport(const std::string &name) const { return ReportByName(name); }
  TTaskReport *UnitReport() const { return ReportByName(UnitReportName); }
  bool IsUnitReportName(const std::string &name) const;
  TTaskReport *SecondDataReport() const;
  // Opens "_Reports\<name>.RPF" of every name of the list through the
  // loader; a missing file asks whether to go on (no cancels silently).
  // A loader that reads side by side has the files read on several threads
  // at once; the questions, steps and messages come in list order all the
  // same.
  void OpenReports(TReportList &names);
  void AddReport(std::unique_ptr<TTaskReport> report);
  // Moves the analysis reports (kind 2 and above) to OtherReports.
  void SplitOtherReports();
  // Once the reports are open: when the task has no notes report yet, asks
  // the registered maker for one and lists it among the data reports under
  // AuditNoteReportName (never in the task file, the index or a save).
  void EnsureAuditNote();
  // The notes report; nullptr when the task keeps none.
  TTaskReport *AuditNoteReport() const;
  // The loader the task reads its report files through; may be null.
  IReportLoader *ReportLoader() const { return reportLoader_; }
  // Every open report of DataReports, then of OtherReports, whose kind is
  // in the set, with a text of the parts asked (lrName, lrAlias: each after
  // a blank; lrCaption: joined on), one leading blank taken off.
  std::vector<TListedReport> ListReports(std::bitset<8> kinds, int parts) const;
  // The name made safe for a file name, then with 0, 1, ... appended until
  // no report, dynamic analysis or index entry has it.
  std::string UniqueRptName(const std::string &name) const;
  // Every open data report and every open other report that is not
  // temporary is visible exactly when its name is in the list (ASCII case
  // ignored); a report whose flag changes is marked changed.
  void MarkReportsVisible(const std::vector<std::string> &names);

  // Every data report (or every report of the list) does the work named.
  void ClearQueryConditions();
  void RefreshDisplays(const std::vector<TTaskReport *> &reports);
  void LoadHistoryValues(const std::string &bbq, const std::string &unitId,
                         const std::string &btype);
  void CloseExtraDatasets();
  void OpenReportTables(const std::vector<TTaskReport *> &reports);
  void CloseTablesOf(const std::vector<TTaskReport *> &reports);
  // The digest other installations compare: the name, kind caption and
  // structure hash of every open data report but the check-note report.
  std::string StructureHash() const;

  // The index of the task's reports ("_Resource\analyse.conf") and the
  // report history ("his.sys"). The index learns every report the task
  // opens; with the option optimizeAnalyseOpen a full opening reads it and
  // leaves the analysis reports it lists closed until asked for.
  TReportInfos &ReportIndex() { return *reportIndex_; }
  const TReportInfos &ReportIndex() const { return *reportIndex_; }
  TReportHistories &ReportHistory() { return *reportHistory_; }
  // The open report of that name, or the one its index entry names,
  // opened now (recorded in the history of this opening); nullptr when the
  // index has no such entry. Raises the loader's message when the file
  // cannot be read.
  TTaskReport *OpenIndexedReport(const std::string &name);
  // The names TASK.PRJ lists, gathered from the report lists.
  void CollectReportNames(rtl::TStringList &names) const;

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

  // --- Paths (from the folder of TaskFile, which ends in a backslash) --------
  std::string TaskFolder() const;
  std::string TaskIniPath() const { return TaskFolder() + "task.ini"; }
  std::string MainUserInfoPath() const { return TaskFolder() + "Userinfo.ini"; }
  std::string LocalIniPath() const { return TaskFolder() + "Local.ini"; }
  std::string UserListPath() const { return TaskFolder() + "userlist\\userlist.dbf"; }
  std::string TaskUserPath() const { return TaskFolder() + "TaskUser.dbf"; }
  std::string LoginLogPath() const { return TaskFolder() + "LoginLog.dbf"; }
  std::string ResourcePath() const { return TaskFolder() + "_Resource"; }
  std::string FilterPath() const { return TaskFolder() + "_Resource\\Filter.sys"; }
  std::string Filter2Path() const { return TaskFolder() + "_Resource\\Filter2.sys"; }
  std::string ChartPath() const { return TaskFolder() + "_Chart\\"; }
  std::string OlapPath() const { return TaskFolder() + "_OLAP\\"; }
  std::string DataRootPath() const { return TaskFolder() + "data\\"; }
  std::string DataSetPath() const { return DataRootPath() + DataSetName + "\\"; }
  std::string ReportFilePath(const std::string &name) const;
  std::string BbqListPath() const { return DataRootPath() + "BBqList.LST"; }
  // "<folder>Userinfo.ini" for the main set, else the set's own file.
  std::string UserInfoPath(const std::string &set) const;
  // "<folder>data\国税\" for kind 1, "地税" 2, "外税" 3, created when missing;
  // empty for another kind.
  std::string TaxOfficeSetPath(int kind) const;
  // The filling notes "_resource\Note\填报说明.*" and the survey
  // introduction "_resource\investigation\调查说明.*": the first such file,
  // empty when none (the folder is made when missing).
  std::string NoteFile() const;
  std::string IntroFile() const;
  // "ABC.WSK" for "D:\T\ABC.QRP\".
  std::string ServerPackageName() const;
  // The task file of the related task of that alias (ASCII case ignored),
  // found in the installed-task registry by its GUID; empty when the alias
  // is unknown, the task is not installed or no registry was given.
  std::string RelatedTaskPath(const std::string &alias) const;
  void SetTaskRegistry(const ITaskRegistry *registry) { taskRegistry_ = registry; }
  const ITaskRegistry *TaskRegistry() const { return taskRegistry_; }

  // --- Data sets ---------------------------------------------------------------
  static bool IsMainDataSetName(const std::string &name);
  // Closes every data report's table, makes the set current and opens the
  // tables in its folder (also the main set's beside a tax-office set), then
  // loads the set's own unit. A same-unit comparison set goes to
  // SelectSameUnitSet. A table that cannot be closed stops the switch with
  // a message: the set stays as it was and the tables closed so far are
  // opened again.
  void SelectDataSet(const std::string &set);
  // The data reports read the set's linked set ("LinkedDataset" of its
  // Userinfo.ini, "main" by default) and the unit-list report the set's own
  // folder; nothing changes when the linked set has no folder.
  void SelectSameUnitSet(const std::string &set);
  // The set's Userinfo.ini says "SameBBH=true".
  bool IsSameUnitSetName(const std::string &set) const;
  // "LinkedDataset" of the set's Userinfo.ini; "main" when missing or empty.
  std::string LinkedDataSetOf(const std::string &set) const;
  // Closes the tables and changes the name; opens nothing.
  void SwitchDataSetQuietly(const std::string &set);
  // The engine the report tables open through (the report loader's, which
  // outlives the task); nullptr: the task keeps no tables.
  void SetTableEngine(xbase::Code4 *engine);
  xbase::Code4 *TableEngine() const { return tableEngine_; }
  // The cache of the same-unit sets' unit-list tables; nullptr without an
  // engine. Every change of the current data set empties it.
  TSameBBHDataSetMgr *SameUnitSets() { return sameUnitSets_.get(); }

  // --- Periods and registration -----------------------------------------------
  void LoadBbqList();
  // Writes "data\BBqList.LST" when the data folder exists.
  void SaveBbqList() const;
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
  TStringMap &TaskUseInfo();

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
  // The integer cell titled "户数" of the unit-list report; nullptr when
  // absent or the report is not open.
  IContextDataCell *UnitCountCell = nullptr;
  // Told of the steps of a full opening; may stop it.
  ITaskOpenProgress *OpenProgress = nullptr;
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

private:
  class ContextHost;
  class IndexHost;

  std::unique_ptr<TTaskOptions> options_;
  const ITaskRegistry *taskRegistry_ = nullptr;
  std::unique_ptr<ContextHost> contextHost_;
  std::unique_ptr<TTaskContext> context_;
  std::unique_ptr<IndexHost> indexHost_;
  std::unique_ptr<TReportInfos> reportIndex_;
  std::unique_ptr<TReportHistories> reportHistory_;
  // Held apart so that look-ups of const callers may load groups.
  std::unique_ptr<TCodeDictionary> codeDictionary_;
  // The history was read by a full opening; only then is it saved.
  bool historyLoaded_ = false;
  IReportLoader *reportLoader_;
  std::vector<std::unique_ptr<TTaskAttachment>> attachments_;
  // The last Open went through; only then does destruction save anything.
  bool opened_ = false;
  // The last Open raised: the task is only to be destroyed.
  bool openFailed_ = false;
  std::unique_ptr<TStringMap> taskUseInfo_;
  bool taskUseInfoWhole_ = false;
  xbase::Code4 *tableEngine_ = nullptr;
  std::unique_ptr<TSameBBHDataSetMgr> sameUnitSets_;

  std::vector<TTaskReport *> LoadedDataReports() const;
  void CloseReportTables(const std::vector<TTaskReport *> &reports);
  std::string UserInfoValue(const std::string &set, std::string_view name) const;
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
  void ReportOpenStep(const std::string &text);
  // Asks whether to open the task without the report of the missing file;
  // no raises rtl::ECancelException.
  void AskToGoOnWithout(const std::string &missingPath);
  void OpenReportsSideBySide(TReportList &names, unsigned helpers);
  // The saves of a closing task: the period list, the report history and
  // the session's settings.
  void SaveOnClosing();
  void FreeReports();
  void OpenReportsInTurn(TReportList &names);
  void AddIndexEntry(const TTaskReport &report);
  bool HasReportOrAnalysisNamed(const std::string &name) const;
  // Forgets what points into report objects that a new reading drops.
  void ForgetReportObjects();
  IContextDataCell *FindUnitCountCell() const;
  // The unit list's first character cell titled as the system.cfg key
  // "GD_CODENAME" says: its three characters flag the tax-office data sets.
  IContextDataCell *FindTaxOfficeCell() const;
  void ClearSameUnitSets();
  bool Ask(const std::string &text) const { return AskYesNo && AskYesNo(text); }
};

} // namespace shareapi
