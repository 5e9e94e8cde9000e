/*
 * Gives data exchange one access object over a loaded task: its registration, units and periods,
 * reports, formulas, options and change log. NetTaskOf creates the object on demand and keeps it
 * as an attachment of the task. Unit calls move the record of the unit report's table and then
 * copy that record into the task's context, which other calls read. Wrappers for reports, logs and
 * helpers are owned here and handed out as plain pointers. Most calls that need the unit report
 * give an empty result or do nothing when the task has none.
 */
#include "exchange/access/net_task.h"

#include "calc/task/task_calc.h"
#include "calc/task/userid_format.h"
#include "common/system/settings_files.h"
#include "exchange/access/report_access.h"
#include "exchange/access/table_access.h"
#include "exchange/access/unit_list_access.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_relations.h"
#include "units/logs/unit_logs.h"
#include "units/records/record_keys.h"

namespace exchange {

namespace {

// A null report gives null as well, so callers need one test for both a missing report and one of
// another class.
taskmodel::TFileTaskReport *NetTaskFileReport(taskmodel::TTaskReport *report) {
  return dynamic_cast<taskmodel::TFileTaskReport *>(report);
}

// A text shorter than the prefix does not match, and case counts.
bool NetTaskStartsWith(const std::string &text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The task keeps its access object as one of its attachments, so that it
// goes with the task and with every reload.
class TaskAccessAttachment : public taskmodel::TTaskAttachment {
public:
  std::string Name() const override { return TaskAccessAttachmentName; }
  void Clear() override { access.reset(); }
  void Load(taskmodel::TTask &) override { access.reset(); }
  std::unique_ptr<TRpNetTask> access;
};

// Runs parallel to kGdTypeLetters: the position of an identifier here selects the letter there.
constexpr const char *kGdTypeIds[] = {"{021B6CB9-912C-4824-AE66-62D29331F28F}",
                                      "{E570D484-67C7-440B-9A76-48E150F6C74E}",
                                      "{CC6C772B-646D-4271-8475-CB526A070978}"};
constexpr const char *kGdTypeLetters[] = {"G", "D", "W"};
// Indexed by the login user's role number, 0 to 2.
constexpr const char *kLoginRoles[] = {"Admin", "Operator", "Readonly"};

} // namespace

// The unit report goes in first, so it has index 0 when there is one, and the loop skips it to
// keep it from being wrapped twice. Reports that are not file reports are left out, so an index
// here need not be the index in the task's DataReports.
TRpNetTask::TRpNetTask(taskmodel::TTask &task) : task_(task) {
  taskmodel::TFileTaskReport *unit = NetTaskFileReport(task_.Reports().UnitReport());
  if (unit) {
    reports_.push_back(std::make_unique<TRpSombrin>(*this, *unit));
    // The pointer stays valid while the vector grows, because the vector moves just the owning
    // pointers and not the wrappers.
    unitReport_ = reports_.back().get();
  }
  for (int i = 0; i < task_.DataReports.Count(); ++i) {
    taskmodel::TFileTaskReport *report = NetTaskFileReport(task_.DataReports.Report(i));
    if (report && report != unit)
      reports_.push_back(std::make_unique<TRpSombrin>(*this, *report));
  }
  BuildOtherReports();
}

TRpNetTask::~TRpNetTask() {
  // The log tables go before the registration is written.
  updateLog_.reset();
  ownChangeLog_.reset();
  if (!registrationChanged_)
    return;
  // A destructor cannot report: a registration that cannot be written
  // stays as the files hold it, as if it had not been changed.
  try {
    task_.RegInfo.SaveToFiles(task_.Paths().TaskIniPath(), task_.Paths().MainUserInfoPath());
  } catch (const std::exception &) {
  }
}

// A report that is no file report leaves a null entry, which keeps the indexes equal to those of
// the task's OtherReports; GetReportByName relies on that. Rebuilding destroys the earlier
// wrappers, so pointers to them end here.
void TRpNetTask::BuildOtherReports() {
  otherReports_.clear();
  for (int i = 0; i < task_.OtherReports.Count(); ++i) {
    taskmodel::TFileTaskReport *report = NetTaskFileReport(task_.OtherReports.Report(i));
    otherReports_.push_back(report ? std::make_unique<TRpSombrin>(*this, *report) : nullptr);
  }
}

// The wrappers are out of date when the count differs or an entry no longer describes the report
// at its index. A null entry counts as out of date too.
bool TRpNetTask::OtherReportsStale() const {
  if (static_cast<int>(otherReports_.size()) != task_.OtherReports.Count())
    return true;
  for (int i = 0; i < task_.OtherReports.Count(); ++i) {
    taskmodel::TFileTaskReport *report = NetTaskFileReport(task_.OtherReports.Report(i));
    if (!otherReports_[i] || !report || !otherReports_[i]->Describes(*report))
      return true;
  }
  return false;
}

// --- Identity and registration ------------------------------------------------

std::string TRpNetTask::GetTaskGuid() {
  return task_.RegInfo.Guid;
}
std::string TRpNetTask::GetMajorVersion() {
  return task_.RegInfo.MainVersion;
}
std::string TRpNetTask::GetMinorVersion() {
  return task_.RegInfo.SecondVersion;
}
std::string TRpNetTask::GetTaskTitle() {
  return task_.TaskCaption;
}
std::string TRpNetTask::GetTaskName() {
  return task_.TaskName;
}

std::string TRpNetTask::GetTaskPath() {
  std::string folder = task_.Paths().TaskFolder();
  if (!folder.empty() && folder.back() == '\\')
    folder.pop_back();
  return folder;
}

std::uint8_t TRpNetTask::GetPeriodType() {
  return task_.BbqKind;
}
std::string TRpNetTask::GetOwnUpId() {
  return task_.RegInfo.UpId;
}
std::string TRpNetTask::GetOwnUserId() {
  return task_.RegInfo.UserId;
}
std::string TRpNetTask::GetOwnUserName() {
  return task_.RegInfo.UserName;
}
std::uint8_t TRpNetTask::GetRegisterType() {
  return task_.RegInfo.RegisterType;
}
bool TRpNetTask::GetPasswordNeeded() {
  return task_.IsPasswordNeeded();
}
std::string TRpNetTask::GetRegUser() {
  return task_.RegUser();
}
// The setters of the registration change it in memory and mark it; the destructor writes the
// files.
void TRpNetTask::SetOwnUpId(const std::string &value) {
  task_.RegInfo.UpId = value;
  registrationChanged_ = true;
}
void TRpNetTask::SetOwnUserId(const std::string &value) {
  task_.RegInfo.UserId = value;
  registrationChanged_ = true;
}
void TRpNetTask::SetOwnUserName(const std::string &value) {
  task_.RegInfo.UserName = value;
  registrationChanged_ = true;
}
void TRpNetTask::SetRegisterType(std::uint8_t value) {
  task_.RegInfo.RegisterType = value;
  registrationChanged_ = true;
}
void TRpNetTask::SetPasswordNeeded(bool value) {
  task_.SetPasswordNeeded(value);
}
void TRpNetTask::SetRegUser(const std::string &value) {
  task_.SetRegUser(value);
}

bool TRpNetTask::CheckRegUser(const std::string &user, const std::string &password) {
  // The user name is compared without regard to case; the password is tested only when the name
  // fits.
  return rtl::SameText(user, task_.RegUser()) && task_.RegPasswordMatches(password);
}

// --- Current unit and periods -------------------------------------------------

void TRpNetTask::TakeUnitFromRecord() {
  TRpSombrinData &data = unitReport_->DataOfSet("");
  taskmodel::TTaskContext &context = task_.Context();
  context.CurrentUnitId = rtl::Trim(data.GetFieldValue("USERID"));
  context.CurrentUpid = rtl::Trim(data.GetFieldValue("UPID"));
  context.CurrentBtype = data.GetFieldValue("BTYPE");
}

TRpUnitInfo TRpNetTask::GetCurrentUnit() {
  // Read from the context and not from the table, so moving the table's record by other means does
  // not change the answer.
  const taskmodel::TTaskContext &context = task_.Context();
  return {context.CurrentUnitId, context.CurrentUnitName(), context.CurrentBtype,
          context.CurrentUpid};
}

void TRpNetTask::AppendUnit(const std::string &bbq, const std::string &userId,
                            const std::string &btype, const std::string &userName,
                            const std::string &upId) {
  if (!unitReport_)
    return;
  TRpSombrinData &data = unitReport_->DataOfSet("");
  data.Append(bbq, userId, btype, userName);
  // Append does not take the UPID, so it is written into the record afterwards. The context stays
  // on the unit it had.
  data.SetFieldValue("UPID", upId);
}

bool TRpNetTask::LocateUnit(const std::string &bbq, const std::string &userId,
                            const std::string &btype) {
  // When the unit is not found the context keeps the previous one.
  if (!unitReport_ || !unitReport_->DataOfSet("").Locate(bbq, userId, btype))
    return false;
  TakeUnitFromRecord();
  return true;
}

bool TRpNetTask::FirstUnit() {
  // The key is the padded period code alone, with no unit code, so the search lands on the first
  // unit of the current period.
  if (!unitReport_ || !unitReport_->DataOfSet("").Seek(units::PadBbqKey(GetCurrentBbq())))
    return false;
  TakeUnitFromRecord();
  return true;
}

bool TRpNetTask::NextUnit() {
  // Continues from the record the table stands on. LocateUnit, AppendUnit or SetUnitCheckFlag
  // called inside a FirstUnit and NextUnit loop moves that record and so changes where the loop
  // goes on.
  if (!unitReport_ || !unitReport_->DataOfSet("").SeekNext(units::PadBbqKey(GetCurrentBbq())))
    return false;
  TakeUnitFromRecord();
  return true;
}

std::string TRpNetTask::GetCurrentBbq() {
  return task_.Context().CurrentBbq;
}
int TRpNetTask::GetBbqCount() {
  return task_.BbqList.Count();
}

std::string TRpNetTask::GetBbq(int index) {
  // An index outside the list gives an empty text, not an error.
  if (index < 0 || index >= task_.BbqList.Count())
    return std::string();
  return task_.BbqList[index];
}

void TRpNetTask::RefreshBbqList() {
  task_.Context().LoadBbqListFromUnitTable();
}

void TRpNetTask::SetCurrentBbq(const std::string &bbq) {
  // The unit table's current record keeps its own period: writing the new
  // code into it would move that unit's return to another period.
  task_.Context().SetBbq(bbq);
}

std::string TRpNetTask::GetBbqCaption(const std::string &bbq) {
  return task_.Context().BbqCaption(bbq);
}

// --- Formulas -------------------------------------------------------------------

std::string TRpNetTask::CompileFormula(const std::string &text) {
  // Formulas are compiled and evaluated by the unit report.
  return unitReport_ ? unitReport_->CompileFormula(text) : std::string();
}

std::string TRpNetTask::EvaluateFormula(const std::string &compiled) {
  return unitReport_ ? unitReport_->EvaluateFormula(compiled) : std::string();
}

std::string TRpNetTask::EvaluateText(const std::string &text) {
  return EvaluateFormula(CompileFormula(text));
}

namespace {

// The task's calculation while one is running over it: it registers
// itself as the task's reader of other returns.
calc::TTaskCalc *NetTaskCalcOf(taskmodel::TTask &task) {
  // Null when no reader is registered or when it is of another class.
  return dynamic_cast<calc::TTaskCalc *>(task.ReturnReader);
}

} // namespace

void TRpNetTask::Execute(const std::string &command, const std::vector<std::string> &args) {
  // CalcExp is the one command known here, with the report's name as first argument. Another
  // command, a missing argument, an unknown report or no running calculation ends without a
  // message.
  if (!rtl::SameText(command, "CalcExp") || args.empty())
    return;
  calc::TTaskCalc *calculation = NetTaskCalcOf(task_);
  taskmodel::TReport *report = taskmodel::FileReportOf(task_, args[0]);
  if (calculation && report)
    calculation->CalculateReport(*report);
}

// The format belongs to one calculation and is kept for as long as that one runs. When the
// calculation has gone or another has taken its place, the old format is dropped, so callers
// should ask again and not store the pointer.
calc::TUseridFormat *TRpNetTask::GetUserIdFormat() {
  calc::TTaskCalc *calculation = NetTaskCalcOf(task_);
  if (!calculation) {
    userIdFormat_.reset();
    userIdFormatOf_ = nullptr;
    return nullptr;
  }
  if (!userIdFormat_ || userIdFormatOf_ != calculation) {
    userIdFormat_ = std::make_unique<calc::TUseridFormat>(*calculation);
    userIdFormatOf_ = calculation;
  }
  return userIdFormat_.get();
}

// --- Reports ----------------------------------------------------------------------

IRpReport *TRpNetTask::GetUnitReport() {
  return unitReport_;
}

IRpReport *TRpNetTask::GetReport(int index) {
  if (index < 0 || index >= GetReportCount())
    return nullptr;
  return reports_[static_cast<std::size_t>(index)].get();
}

IRpReport *TRpNetTask::GetOtherReport(int index) {
  if (index < 0 || index >= GetOtherReportCount())
    return nullptr;
  // May be null for a valid index too, where the task's report is no file report.
  return otherReports_[static_cast<std::size_t>(index)].get();
}

IRpReport *TRpNetTask::GetReportByName(const std::string &name) {
  for (const auto &report : reports_)
    if (rtl::SameText(report->GetName(), name))
      return report.get();
  // The task's own list gives the index, which fits otherReports_ because both have the same
  // order.
  int index = task_.OtherReports.IndexOf(name);
  if (index < 0)
    return nullptr;
  // Has to come before the access below: the index belongs to the task's present list, and an
  // outdated wrapper list could be shorter or ordered differently.
  if (OtherReportsStale())
    BuildOtherReports();
  return otherReports_[static_cast<std::size_t>(index)].get();
}

IUserList *TRpNetTask::GetUserList() {
  // Made at the first call and owned here, like the data set manager and the period helper below.
  if (!userList_)
    userList_ = std::make_unique<TRpUserList>(*this);
  return userList_.get();
}

ITaskDataSetMgr *TRpNetTask::GetDataSetMgr() {
  if (!dataSetMgr_)
    dataSetMgr_ = std::make_unique<TRpTaskDataSetMgr>(*this);
  return dataSetMgr_.get();
}

bool TRpNetTask::IsRoundingBalanced() {
  return task_.Context().BalanceState != 0;
}

taskmodel::TCodeDictionary *TRpNetTask::GetCodeDictionary() {
  return &task_.CodeDictionary();
}

taskmodel::TRegisterInfo *TRpNetTask::GetRegInfo() {
  return &task_.RegInfo;
}

taskmodel::TRpBbq *TRpNetTask::GetBbqHelper() {
  if (!bbqHelper_)
    bbqHelper_ = std::make_unique<taskmodel::TRpBbq>();
  return bbqHelper_.get();
}

// --- Properties -----------------------------------------------------------------

std::string TRpNetTask::GetOption(const std::string &name) {
  const taskmodel::TTaskOptions &options = task_.Options();
  if (rtl::SameText(name, "UpLoadOption"))
    return std::to_string(task_.UploadOption());
  if (rtl::SameText(name, "TaskTag"))
    return options.TaskTag;
  if (rtl::SameText(name, "LoginRole")) {
    std::uint8_t role = task_.LoginUser.UserRole;
    // A role number of 3 or more has no name here and gives an empty text.
    return role < 3 ? kLoginRoles[role] : std::string();
  }
  // This one comes from the system settings and not from the task, with a default when it is not
  // set there.
  if (rtl::SameText(name, "GD_CODENAME"))
    return common::system::GetSystemConfig().ValueOf("GD_CODENAME", "监控属性");
  if (rtl::SameText(name, "GD_TYPE")) {
    for (int i = 0; i < 3; ++i)
      if (options.TaxTypeTag == kGdTypeIds[i])
        return kGdTypeLetters[i];
    return std::string();
  }
  const std::string prefix = "addprops.";
  // "addprops.Region" looks up "Region" among the extra properties. The bare prefix names no
  // property and falls through to the empty result.
  if (name.size() > prefix.size() && rtl::SameText(name.substr(0, prefix.size()), prefix))
    return options.ExtraProps.ValueOf(name.substr(prefix.size()));
  return std::string();
}

void TRpNetTask::SetOption(const std::string &name, const std::string &value) {
  // The only option that can be set; other names are ignored, and a value that is no number is
  // stored as 0.
  if (rtl::SameText(name, "runtimetaxtypeInt"))
    task_.TaxKindOverride = rtl::StrToIntDef(value, 0);
}

int TRpNetTask::GetIntOption(const std::string &name) {
  if (rtl::SameText(name, "UpLoadErrUserMode"))
    return task_.Options().Option.UpLoadErrUserMode;
  return 0;
}

bool TRpNetTask::GetBoolOption(const std::string &name) {
  const taskmodel::TTaskOptions &options = task_.Options();
  const std::string &tag = options.TaskTag;
  // The tag's beginning decides, so several names can hold at once: a tag starting with "SDDQ"
  // answers true to the first three, one starting with "SDJT" to the first two.
  if (rtl::SameText(name, "IsSDMSReport"))
    return NetTaskStartsWith(tag, "SD");
  if (rtl::SameText(name, "IsSDDQReport"))
    return NetTaskStartsWith(tag, "SDDQ") || NetTaskStartsWith(tag, "SDJT") ||
           NetTaskStartsWith(tag, "SDMC");
  if (rtl::SameText(name, "isSDDQ_DQReport"))
    return NetTaskStartsWith(tag, "SDDQ");
  if (rtl::SameText(name, "IsTJReport"))
    return NetTaskStartsWith(tag, "TJ");
  if (rtl::SameText(name, "AllowUpdateUpid"))
    return options.AllowUpdateUpid;
  if (rtl::SameText(name, "Taskoption.IgnoreInvisibleRptData"))
    return options.Option.IgnoreInvisibleRptData;
  if (rtl::SameText(name, "Taskoption.DeleteHzWhenSubmit"))
    return options.Option.DeleteHzWhenSubmit;
  if (rtl::SameText(name, "TaskOption.IsSubmitAllInBbhList"))
    return options.Option.IsSubmitAllInBbhList;
  // Everything else ("isSubmitCheckHzUserAudit", "uploadCheckInfoAudit"
  // among them) is read from the option text as it stands now.
  const std::string &text = options.Text();
  std::size_t start = 0;
  // The text is a list of name=value items parted by semicolons. For "A=1; B = true" and the name
  // "b", the second item is cut out, its name trimmed to "B", and the result is true. The last
  // item ends at the text's end, which puts start past it and stops the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos)
      end = text.size();
    std::string item = text.substr(start, end - start);
    std::size_t eq = item.find('=');
    // The first item with the name decides. Its value must be exactly "true" in lower case; "True"
    // or "1" counts as false.
    if (eq != std::string::npos && rtl::SameText(rtl::Trim(item.substr(0, eq)), name))
      return rtl::Trim(item.substr(eq + 1)) == "true";
    start = end + 1;
  }
  return false;
}

std::string TRpNetTask::GetStructureHash() {
  return task_.Reports().StructureHash();
}

ITable *TRpNetTask::GetUpdateLog() {
  units::TUpdatelogTable *table = nullptr;
  // A change log already attached to the task is preferred, so that both work on the same table.
  if (auto *kept = dynamic_cast<units::TTaskChangeLog *>(task_.ChangeLog)) {
    table = &kept->Table();
  } else {
    if (!ownChangeLog_) {
      // A log of its own needs a table engine: the data sets' one or, failing that, the engine of
      // the unit report's table. With neither the result is null, and a later call tries again.
      xbase::Code4 *engine = task_.DataSets().TableEngine();
      if (!engine && unitReport_)
        engine = &unitReport_->DataOfSet("").GetTable()->Engine();
      if (!engine)
        return nullptr;
      ownChangeLog_ = std::make_unique<units::TTaskChangeLog>(task_, *engine);
    }
    table = &ownChangeLog_->Table();
  }
  // The wrapper is kept until the table behind it changes, for instance when the task gets its own
  // log after a first call.
  if (!updateLog_ || updateLogOf_ != table) {
    updateLog_ = std::make_unique<TRpTable>(*table);
    updateLogOf_ = table;
  }
  return updateLog_.get();
}

std::string TRpNetTask::GetUnitNameCell() {
  return task_.UnitNameCell;
}

std::string TRpNetTask::MakeKey(const std::string &bbq, const std::string &userId,
                                const std::string &btype) {
  // The unit code's width comes from the task's options, so keys fit that task's tables only.
  return taskmodel::MakeUnitKey(bbq, userId, btype, GetUserIdLength());
}

void TRpNetTask::SetUnitCheckFlag(const std::string &bbq, const std::string &userId,
                                  const std::string &btype, bool value) {
  if (!unitReport_)
    return;
  TRpSombrinData &data = unitReport_->DataOfSet("");
  // This moves the unit table's record without touching the context, so GetCurrentUnit still names
  // the earlier unit. An unknown unit changes nothing.
  if (!data.Seek(MakeKey(bbq, userId, btype)))
    return;
  SetFirstOptionFlag(data, value);
}

int TRpNetTask::GetUserIdLength() {
  return task_.Options().Option.UnitCodeWidth();
}

// --- Data sets ---------------------------------------------------------------------

bool TRpNetTask::SwitchDataSet(const std::string &name) {
  // Set names are handled in lower case, so spellings that differ just in case mean the same set.
  const std::string set = rtl::LowerCase(name);
  // Every report's table of the set is had first, so that a damaged or
  // locked table stops the switch before any report has moved.
  for (const auto &report : reports_) {
    taskmodel::TFileTaskReport &file = report->FileReport();
    // A report without a table has nothing to switch and does not hold up the others.
    if (!file.Table())
      continue;
    if (!file.DatasetOf(set, true))
      return false;
    // This was just a trial; the set is let go again, and the switch below opens what it needs.
    file.DropDataset(set);
  }
  // The model's switch puts every report back in the old set when one
  // fails half-way.
  task_.DataSets().SelectDataSet(set);
  // The periods are read from the unit table, which now belongs to the new set.
  task_.Context().LoadBbqListFromUnitTable();
  return true;
}

// --- The task's access object ---------------------------------------------------

TRpNetTask &NetTaskOf(taskmodel::TTask &task) {
  auto *attachment =
      dynamic_cast<TaskAccessAttachment *>(task.Attachment(TaskAccessAttachmentName));
  if (!attachment) {
    auto made = std::make_unique<TaskAccessAttachment>();
    attachment = made.get();
    // The task takes ownership; the plain pointer stays good because the attachment object itself
    // does not move.
    task.AddAttachment(std::move(made));
  }
  // Tested apart from the attachment, which stays with the task when Clear or Load has emptied it.
  if (!attachment->access)
    attachment->access = std::make_unique<TRpNetTask>(task);
  return *attachment->access;
}

ITask &TaskAccessOf(taskmodel::TTask &task) {
  return NetTaskOf(task);
}

} // namespace exchange
