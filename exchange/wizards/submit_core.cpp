/*
 * Runs the submission or export of a task's data behind its pages. Startup and FirstNext settle
 * the scope and the units of the current period, WayNext and PeriodsNext the transport and the
 * periods, and RunFolder writes a package per period into a folder; an export then bundles them
 * into one archive. units_ holds record numbers of the current period, and periodUnits_ their
 * counterparts for the periods in checked_, in the same order. Packing works on the task's current
 * period, so the code switches it and puts the earlier one back afterwards. Questions, progress
 * and status reach the user through replaceable hooks.
 */
#include "exchange/wizards/submit_core.h"

#include <algorithm>

#include "common/files/file_paths.h"
#include "common/files/file_texts.h"
#include "common/files/folder_tree.h"
#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "exchange/access/net_task.h"
#include "exchange/access/task_access.h"
#include "exchange/net/server_client.h"
#include "exchange/transports/ftp_client.h"
#include "exchange/transports/mail_client.h"
#include "exchange/wizards/dataset_export.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/checks.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/task/task.h"
#include "units/registry/work_folders.h"

namespace exchange::wizards {

namespace {

// Runs a clean-up on every way out of a scope.
template <class F> class SubmitScopeExit {
public:
  explicit SubmitScopeExit(F f) : f_(std::move(f)) {}
  // Also runs while an exception unwinds the stack. Destructors are noexcept by default, so a
  // clean-up that lets an exception out ends the program.
  ~SubmitScopeExit() { f_(); }
  // A copy would run the same clean-up a second time.
  SubmitScopeExit(const SubmitScopeExit &) = delete;
  SubmitScopeExit &operator=(const SubmitScopeExit &) = delete;

private:
  F f_;
};

// The unit report's cells of the returned-data user and date.
bool IsReturnCell(const std::string &fieldName) {
  return gbk::SameText(fieldName, "BACKUSER") || gbk::SameText(fieldName, "BACKUPDATE");
}

// Code and type run together, "1001" and "9" giving "10019". CheckFullSubmission builds the user
// list's keys the same way, and the two forms must stay alike for the comparison to work.
std::string SubmitUnitKey(IRpReportData &info) {
  return info.GetUserId() + info.GetBType();
}

} // namespace

// Joining the structure hash to the GUID gives tasks with the same GUID but different structures
// separate ids.
std::string TaskServerId(ITask &task) {
  return task.GetTaskGuid() + "." + task.GetStructureHash();
}

// Kind "ftp", place "host" and user "u1" give "submit.ftp/host/u1". Passwords are found again by
// this exact text, so changing the pattern loses those already stored.
std::string SubmitSecretName(const std::string &kind, const std::string &where,
                             const std::string &user) {
  return "submit." + kind + "/" + where + "/" + user;
}

TSubmitWizardCore::TSubmitWizardCore(taskmodel::TTask &task, TSubmitEnvironment environment,
                                     TSubmitQuestions questions, bool exportMode)
    : task_(task), environment_(std::move(environment)), questions_(std::move(questions)),
      exportMode_(exportMode), verb_(exportMode ? "导出" : "上报"),
      host_(std::make_unique<packages::TSubmitHost>()) {
  // The returned-data user and date stay at home: the unit report's cells
  // named so, by field name or by title, as the returned-data form finds
  // them. A unit report without them has nothing to leave out, and the
  // packers then read each record whole rather than value by value.
  IRpReport *units = TaskAccessOf(task_).GetUnitReport();
  std::vector<int> returnIndexes;
  std::vector<std::string> returnFields;
  // The null test in the loop condition lets a task without a unit report pass with nothing
  // collected.
  for (int i = 0; units && i < units->GetDataCellCount(); ++i) {
    TRpDataCellInfo info;
    if (units->GetDataCellInfo(i, info) &&
        (IsReturnCell(info.FieldName) ||
         (info.DataCell && IsReturnCell(info.DataCell->Extras().DBFieldName)))) {
      returnIndexes.push_back(i);
      returnFields.push_back(info.FieldName);
    }
  }
  // The callback captures copies of the name and lists, because the host keeps it after these
  // locals are gone.
  if (!returnIndexes.empty())
    host_->SetCallback([unitReport = units->GetName(), returnIndexes,
                        returnFields](const std::string &, const std::string &, const std::string &,
                                      const std::string &report, const std::string &cell, int index,
                                      std::string &value) {
      if (report.empty() || !gbk::SameText(report, unitReport))
        return;
      // A value may arrive with its cell's name or, when that is empty, with its index alone,
      // hence the two lists. A match is blanked, so the value leaves empty.
      const bool returned =
          cell.empty()
              ? std::find(returnIndexes.begin(), returnIndexes.end(), index) != returnIndexes.end()
              : std::any_of(returnFields.begin(), returnFields.end(),
                            [&](const std::string &f) { return gbk::SameText(f, cell); });
      if (returned)
        value.clear();
    });
  host_->SetAsk(questions_.AskWithButtons);
  host_->SetMenuPath(environment_.MenuPath);
}

// Either client may be missing or already disconnected; only a connection still open is closed.
TSubmitWizardCore::~TSubmitWizardCore() {
  if (ftp_ && ftp_->Connected())
    ftp_->Disconnect();
  if (smtp_ && smtp_->Connected())
    smtp_->Quit();
}

common::TStringMap &TSubmitWizardCore::TaskSettings() {
  return task_.TaskUseInfo();
}
common::TStringMap &TSubmitWizardCore::OptionSettings() {
  return common::system::GetOptionConfig();
}

// --- Units -------------------------------------------------------------------------------

std::string TSubmitWizardCore::OwnUnitType() const {
  // Register type 1 acts as a base unit, "0"; any other type submits its summary record, "9".
  return task_.RegInfo.RegisterType == 1 ? "0" : "9";
}

// Returns 0 when the period has no such record, and callers use that as false. The search moves
// the data cursor, so a caller in the middle of a scan must collect its records first.
int TSubmitWizardCore::OwnUnitAt(const std::string &bbq, const std::string &btype) {
  ITask &access = TaskAccessOf(task_);
  IRpReportData *info = access.GetUnitReport()->GetData();
  return info->Locate(bbq, access.GetOwnUserId(), btype) ? info->GetRecNo() : 0;
}

// Returns record numbers rather than a position, so callers can move the cursor and come back with
// GotoRecNo.
std::vector<int> TSubmitWizardCore::AllUnitsAt(const std::string &bbq) {
  IRpReportData *info = TaskAccessOf(task_).GetUnitReport()->GetData();
  std::vector<int> records;
  info->UseMainIndex();
  for (bool more = info->First(); more; more = info->Next())
    if (info->GetBbq() == bbq)
      records.push_back(info->GetRecNo());
  return records;
}

std::vector<int> TSubmitWizardCore::SubordinatesAt(const std::string &bbq) {
  ITask &access = TaskAccessOf(task_);
  const std::string own = access.GetOwnUserId();
  IRpReportData *info = access.GetUnitReport()->GetData();
  std::vector<int> records;
  info->UseMainIndex();
  // Takes direct children only. The own code is left out here because its record may name itself
  // as parent; the summary record is added once, at the end, if the period has one.
  for (bool more = info->First(); more; more = info->Next())
    if (info->GetBbq() == bbq && info->GetUpId() == own && info->GetUserId() != own)
      records.push_back(info->GetRecNo());
  if (const int summary = OwnUnitAt(bbq, "9"))
    records.push_back(summary);
  return records;
}

std::vector<int> TSubmitWizardCore::UnitsOfCurrentPeriod(int scope) {
  ITask &access = TaskAccessOf(task_);
  const std::string bbq = access.GetCurrentBbq();
  IRpReportData *info = access.GetUnitReport()->GetData();
  // The main window's hook decides when it is set. Without it, all units come from a scan and the
  // selection shrinks to the current unit.
  auto fromMainWindow = [&](bool all) {
    std::vector<int> records;
    if (environment_.SelectedUnitRecords) {
      for (long record : environment_.SelectedUnitRecords(all))
        records.push_back(static_cast<int>(record));
      return records;
    }
    if (all)
      return AllUnitsAt(bbq);
    const TRpUnitInfo unit = access.GetCurrentUnit();
    if (info->Locate(bbq, unit.UserId, unit.BType))
      records.push_back(info->GetRecNo());
    return records;
  };
  // In this state the scope is ignored and the current unit is the one candidate. If its record is
  // not found, the empty result makes FirstNext refuse.
  if (access.IsRoundingBalanced()) {
    const TRpUnitInfo unit = access.GetCurrentUnit();
    if (info->Locate(bbq, unit.UserId, unit.BType))
      return {info->GetRecNo()};
    return {};
  }
  switch (scope) {
  case packages::upLocalNode:
    if (const int own = OwnUnitAt(bbq, OwnUnitType()))
      return {own};
    return {};
  case packages::upLocalAndDirectSubNode:
    return SubordinatesAt(bbq);
  case packages::upAll:
    return fromMainWindow(true);
  case packages::upSelected:
    return fromMainWindow(false);
  default:
    throw rtl::Exception("请选择上报哪些用户的数据");
  }
}

// Compares the period's records with the user list. It applies only when the register type is not
// 1 and the task's option demands it, and a task without a user list passes.
void TSubmitWizardCore::CheckFullSubmission() {
  if (task_.RegInfo.RegisterType == 1 || !task_.Options().Option.IsSubmitAllInBbhList)
    return;
  ITask &access = TaskAccessOf(task_);
  IRpReportData *info = access.GetUnitReport()->GetData();
  std::vector<std::string> keys;
  for (int record : AllUnitsAt(access.GetCurrentBbq()))
    if (info->GotoRecNo(record))
      keys.push_back(SubmitUnitKey(*info));
  struct Entry {
    std::string key, code, name;
  };
  std::vector<Entry> listed;
  IUserList *list = access.GetUserList();
  if (!list)
    return;
  for (bool more = list->First(); more && !list->Eof(); more = list->Next())
    listed.push_back(
        {list->GetUserId() + list->GetBType(), list->GetUserId(), list->GetUserName()});
  const std::string message = "上报的报表户和报表户清单中的不一致，必须上报全部下级数据。";
  // Different counts fail at once, without naming a unit. With equal counts, records 10010 and
  // 10020 against listed 10010 and 10030 fail at 10030, and the message names that unit.
  if (keys.size() != listed.size())
    throw rtl::Exception(message);
  // The binary search below needs the keys in order.
  std::sort(keys.begin(), keys.end());
  for (const Entry &entry : listed)
    if (!std::binary_search(keys.begin(), keys.end(), entry.key))
      throw rtl::Exception(message + "\r\n请确认\"" + entry.code + "(" + entry.name +
                           ")\"是否没有录入完整或者没有上报？");
}

// --- Start-up and the first pages --------------------------------------------------------

bool TSubmitWizardCore::Startup() {
  // Returns false only when the user cancels the question about the selected units. FirstNext may
  // also be called from here, which skips the first page, and its exceptions pass through to the
  // caller.
  ITask &access = TaskAccessOf(task_);
  host_->SetTask(&access);
  scope_ = task_.UploadOption();
  // Answering no, or having no AskYesNo hook, goes on with the normal scope choice.
  if (access.IsRoundingBalanced() && questions_.AskYesNo &&
      questions_.AskYesNo("您是否要" + verb_ + "舍位平衡状态下的数据?", "请确定")) {
    FirstNext(packages::upLocalNode);
    return true;
  }
  std::string description;
  if (scope_ == 1)
    description = verb_ + "本级(做为基层户" + verb_ + ")";
  else if (scope_ == 2)
    description = verb_ + "本级及直接下级";
  else if (scope_ == 3)
    description = verb_ + "全部";
  const int selected = environment_.SelectedCount;
  // Scopes 0 and 4 have no description to offer as the alternative, so they are not asked about.
  // Two selected units ask in any case, a single one only while the unit tree is shown.
  if (!exportMode_ && scope_ != 0 && scope_ != 4 &&
      (selected > 1 || (selected >= 1 && environment_.UnitTreeShown))) {
    const int answer = questions_.AskYesNoCancel
                           ? questions_.AskYesNoCancel(
                                 "您选择了" + std::to_string(selected) + "户的报表，您希望" +
                                 description + ",还是" + verb_ + "所选择的报表户？\r\n\r\n" +
                                 " ***选择【是】" + verb_ + "您所选择的报表户；\r\n ***选择【否】" +
                                 description + "；\r\n ***选择【取消】中止" + verb_ + "。")
                           : 0;
    // 0 also stands for a missing hook, so without anyone to ask the start is cancelled. 1 takes
    // the selected units; any other answer keeps the task's scope.
    if (answer == 0)
      return false;
    if (answer == 1) {
      FirstNext(packages::upSelected);
      return true;
    }
  }
  // 0 means the task prescribes nothing, so the scope used last time is offered.
  if (scope_ == 0)
    scope_ = TaskSettings().IntValueOf("submit.userscope", 0);
  host_->QueryScope(scope_, scopeFixed_);
  // Comes after QueryScope and so overrides the scope the host may have set.
  if (task_.RegInfo.RegisterType == 1)
    scope_ = packages::upSelected;
  if (scope_ == 0)
    scope_ = packages::upSelected;
  // An export opens on the period page: its units are the scope shown.
  if (scopeFixed_ || exportMode_)
    FirstNext(scope_);
  return true;
}

// periodUnits_ is either empty or pairs with checked_ entry by entry, same codes in the same
// order. Code that changes one must rebuild or clear the other.
void TSubmitWizardCore::CheckInvariants() const {
  SYS_ASSERT(!running_);
  SYS_ASSERT(periodUnits_.empty() || periodUnits_.size() == checked_.size());
  for (std::size_t i = 0; i < periodUnits_.size(); ++i)
    SYS_ASSERT(periodUnits_[i].first == checked_[i]);
}

// The run must be marked as over and the task must be back in the period it started from.
void TSubmitWizardCore::CheckRunEnded(const std::string &period) {
  SYS_ASSERT(!running_);
  SYS_ASSERT(TaskAccessOf(task_).GetCurrentBbq() == period);
}

void TSubmitWizardCore::FirstNext(int scope) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  // The range test relies on upLocalNode being the lowest scope value and upSelected the highest.
  if (scope < packages::upLocalNode || scope > packages::upSelected)
    throw ESubmitPageError("请选择上报哪些用户的数据", "first_Radio_Self");
  scope_ = scope;
  TaskSettings().SetIntValue("submit.userscope", scope);
  units_ = UnitsOfCurrentPeriod(scope);
  // The scope is already stored by now, so a refused choice is still the one offered next time. A
  // missing own record means the data has not been summarised, hence the separate message.
  if (units_.empty())
    throw rtl::Exception(scope == packages::upLocalNode ? "请先汇总再上报！"
                                                        : "没有可以上报的数据！");
  // Only the scope of all units claims to be complete, so only it is compared with the user list.
  if (scope == packages::upAll)
    CheckFullSubmission();
  host_->SetUploadOption(scope);
  host_->PrepareUnits(units_);
  way_ = TaskSettings().IntValueOf("submit.way", 0);
  wayFixed_ = false;
  host_->QueryWay(way_, wayFixed_);
  for (int w = 0; w < 4; ++w)
    waysAllowed_[w] = host_->WayAllowed(w);
  firstDone_ = true;
  // Moves past the way page when there is nothing to choose. An export uses the disk way even if
  // the host has fixed another.
  if (wayFixed_ || exportMode_)
    WayNext(exportMode_ ? packages::swDisk : way_);
}

// -1 tells "nothing stored yet" apart from way 0, which FirstNext takes as its default.
int TSubmitWizardCore::StoredWay() const {
  return task_.TaskUseInfo().IntValueOf("submit.way", -1);
}

void TSubmitWizardCore::WayNext(int way) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (way < 0 || way > 3)
    throw ESubmitPageError("请选择数据包的上报方式！", "way_Radio_File");
  way_ = way;
  TaskSettings().SetIntValue("submit.way", way);
  // The period list is built once, with the current period ticked. Coming back to this page later
  // keeps the ticks made since.
  if (!periods_.empty())
    return;
  ITask &access = TaskAccessOf(task_);
  const std::string current = access.GetCurrentBbq();
  for (int i = 0; i < access.GetBbqCount(); ++i) {
    const std::string code = access.GetBbq(i);
    periods_.push_back({code, access.GetBbqCaption(code), code == current});
  }
}

void TSubmitWizardCore::PeriodsNext(const std::vector<std::string> &checked, int way) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (checked.empty())
    throw ESubmitPageError("请选择需要上报的报表期！", "ListView_selectbbq");
  // checked_ must be set before BuildPeriodUnits, which reads it. The way is tested after that, so
  // a bad way leaves the units built and in step with checked_.
  checked_ = checked;
  for (TSubmitPeriod &period : periods_)
    period.Checked = std::find(checked.begin(), checked.end(), period.Code) != checked.end();
  BuildPeriodUnits();
  if (way < 0 || way > 3)
    throw rtl::Exception("请选择数据包的上报方式！");
  way_ = way;
  TaskSettings().SetIntValue("submit.way", way);
  host_->Way = way;
}

// ask and skip belong to one kind of question and live with the caller. Ticking the box with 忽略
// sets ask to false and skip to true, and later calls return true without a question.
bool TSubmitWizardCore::AskSkip(const std::string &text, bool &ask, bool &skip) {
  if (!ask)
    return skip;
  bool dontAsk = false;
  const int answer =
      questions_.AskWithButtons ? questions_.AskWithButtons(text, {"忽略", "取消"}, dontAsk) : 0;
  // Answers count the buttons from 1, so 2 is 取消 and ends the step with an empty message. 0, a
  // missing hook, counts as not skipping.
  if (answer == 2)
    throw rtl::Exception("");
  const bool skipIt = answer == 1;
  if (dontAsk) {
    ask = false;
    skip = skipIt;
  }
  return skipIt;
}

void TSubmitWizardCore::BuildPeriodUnits() {
  // checked_ already holds the new periods, so the old units no longer match. Should a question
  // below be cancelled, the empty list still satisfies CheckInvariants.
  periodUnits_.clear();
  if (units_.empty())
    return;
  // Built aside: a question cancelled half-way leaves no period's units.
  std::vector<std::pair<std::string, std::vector<int>>> built;
  ITask &access = TaskAccessOf(task_);
  IRpReportData *info = access.GetUnitReport()->GetData();
  const std::string current = access.GetCurrentBbq();
  for (const std::string &bbq : checked_) {
    std::vector<int> list;
    const std::string caption = access.GetBbqCaption(bbq);
    // The units chosen on the first page are taken as they stand, since their record numbers
    // belong to this period.
    if (bbq == current) {
      list = units_;
    } else if (scope_ == packages::upLocalNode) {
      // Without an own record the list stays empty whatever the answer; the question serves to let
      // the user cancel. BeginPeriod later passes over the empty period.
      if (const int own = OwnUnitAt(bbq, OwnUnitType()))
        list.push_back(own);
      else
        AskSkip(caption + " 的数据没有汇总，是否忽略？", askNoSummary_, skipNoSummary_);
    } else if (scope_ == packages::upLocalAndDirectSubNode) {
      list = SubordinatesAt(bbq);
      if (list.empty())
        AskSkip(caption + " 没有可上报的数据，是否忽略？", askNoData_, skipNoData_);
    } else if (scope_ == packages::upAll) {
      list = AllUnitsAt(bbq);
      // The other units can go without the summary record: 忽略 drops the whole period, while any
      // other answer short of cancelling keeps the units found.
      if (!OwnUnitAt(bbq, "9") &&
          AskSkip(caption + " 的数据没有汇总，是否忽略？", askNoSummary_, skipNoSummary_))
        list.clear();
    } else {
      // Record numbers differ between periods, so each unit is looked up again by code and type.
      // Locate moves the cursor, hence the GotoRecNo in every round. A unit absent from this
      // period is left out.
      for (int record : units_) {
        if (!info->GotoRecNo(record))
          throw rtl::Exception("查找报表户失败！");
        const std::string code = info->GetUserId(), btype = info->GetBType();
        if (info->Locate(bbq, code, btype))
          list.push_back(info->GetRecNo());
      }
    }
    // Added even when the list is empty, because periodUnits_ must have one entry per checked
    // period.
    built.emplace_back(bbq, std::move(list));
  }
  periodUnits_ = std::move(built);
}

// The shared empty list allows returning a reference for an unknown period. References into
// periodUnits_ become invalid when BuildPeriodUnits runs again.
const std::vector<int> &TSubmitWizardCore::UnitsOf(const std::string &bbq) const {
  static const std::vector<int> none;
  for (const auto &[code, list] : periodUnits_)
    if (code == bbq)
      return list;
  return none;
}

bool TSubmitWizardCore::AskOverwrite(const std::string &file) {
  if (!askOverwrite_)
    return overwrite_;
  bool dontAsk = false;
  const int answer =
      questions_.AskWithButtons
          ? questions_.AskWithButtons("文件 " + fs::ShownPath(file) + "\r\n已经存在，是否覆盖？",
                                      {"是", "否"}, dontAsk)
          : 0;
  // Only the first button overwrites; without a hook the answer is 0 and the existing file is
  // kept.
  const bool overwrite = answer == 1;
  if (dontAsk) {
    askOverwrite_ = false;
    overwrite_ = overwrite;
  }
  return overwrite;
}

bool TSubmitWizardCore::OverwriteAllShown() const {
  return task_.Context().IsSdmsTask() && task_.RegInfo.RegisterType == 0;
}

std::string TSubmitWizardCore::OverwriteAllCaption() {
  // One period can be named in the caption; the test also guards front() against an empty list.
  if (checked_.size() != 1)
    return "上级接收数据时替换这几期的全部数据";
  ITask &access = TaskAccessOf(task_);
  return "上级接收数据时替换" + access.GetOwnUserId() + "(" + access.GetOwnUserName() + ")的" +
         access.GetBbqCaption(checked_.front()) + "的全部数据";
}

// Also called with the box unticked, passing an empty option rather than none.
void TSubmitWizardCore::PassOverwriteAll() {
  host_->SetOption(OverwriteAll ? "OverwriteAll=true" : "");
}

// The host is given the task again after the change, so every change of period has to go through
// here and not through SetCurrentBbq alone.
void TSubmitWizardCore::SwitchTo(const std::string &bbq) {
  ITask &access = TaskAccessOf(task_);
  access.SetCurrentBbq(bbq);
  host_->SetTask(&access);
}

std::pair<std::string, bool> TSubmitWizardCore::DefaultPackageName() {
  // With several periods no single name fits, so each package is named during the run.
  if (checked_.size() != 1)
    return {std::string(), false};
  ITask &access = TaskAccessOf(task_);
  const std::string saved = access.GetCurrentBbq();
  // Declared before the switch, so the earlier period comes back even if asking the host for a
  // name throws.
  SubmitScopeExit restore([&] { SwitchTo(saved); });
  SwitchTo(checked_.front());
  std::string name;
  bool fixed = false;
  host_->GetPackageFileName(name, fixed);
  return {name, fixed};
}

std::string TSubmitWizardCore::PackageExtension() {
  const std::string name = DefaultPackageName().first;
  const std::string ext = common::ExtractFileExt(name);
  // An empty default name, or one without an extension, falls back to ".PAT".
  return ext.empty() ? ".PAT" : ext;
}

// FirstNext prepared the host for the current period's units, so scope and units are set again for
// each package. The task must already stand in this period; BeginPeriod sees to that.
bool TSubmitWizardCore::Pack(const std::string &bbq, const std::string &file) {
  const std::vector<int> &units = UnitsOf(bbq);
  host_->SetUploadOption(scope_);
  host_->PrepareUnits(units);
  return host_->MakePackage(units, Progress, file);
}

// Status, Message and Detail do nothing without a receiver, so a run works without a window.
void TSubmitWizardCore::Status(const std::string &text) {
  if (OnStatus)
    OnStatus(text);
}
void TSubmitWizardCore::Message(const std::string &text) {
  if (Progress)
    Progress->SetMessage(text);
}
void TSubmitWizardCore::Detail(const std::string &text) {
  if (Progress)
    Progress->SetDetail(text);
}

void TSubmitWizardCore::ResetBar() {
  if (Progress) {
    Progress->SetRange(0, 100, 1, 0);
    Progress->SetPosition(0, 0);
  }
}

// Switches the period before looking for units, so the task has moved even when the result is
// false. The caller has to restore it in both cases.
bool TSubmitWizardCore::BeginPeriod(const std::string &bbq) {
  ResetBar();
  const std::string caption = TaskAccessOf(task_).GetBbqCaption(bbq);
  Status("正在处理 " + caption + " 的数据...");
  SwitchTo(bbq);
  if (!UnitsOf(bbq).empty())
    return true;
  Detail("在报表期 " + caption + " 中找不到满足要求的报表户");
  return false;
}

void TSubmitWizardCore::Finish() {
  if (Progress) {
    Progress->SetRange(0, 100, 1, 0);
    Progress->SetPosition(100, 0);
  }
  Status("请点击\"完成\"按钮退出");
}

// --- Folder way ----------------------------------------------------------------------------

TFolderPageValues TSubmitWizardCore::PrepareFolder() {
  TFolderPageValues values;
  auto [name, fixed] = DefaultPackageName();
  // The packages of an export end up in an archive, so the suggested name carries the archive's
  // extension.
  if (exportMode_ && !name.empty())
    name = common::ChangeFileExt(name, ".EXG");
  values.NameFixed = fixed;
  std::string folder = TaskSettings().ValueOf("submit.upLoadFilePath");
  if (folder.empty())
    folder = units::SystemSetting().UpsendDir;
  folder = common::IncludeTrailingBackslash(folder);
  // One period shows the full file path, "D:\out\" and "a.PAT" giving "D:\out\a.PAT"; several show
  // the folder alone, as their names are made in the run.
  values.Path = checked_.size() > 1 ? folder : folder + name;
  host_->QueryFormat(values.Format, values.FormatFixed);
  return values;
}

// Expects PeriodsNext to have run: checked_ decides whether the text is a folder or a file, and
// periodUnits_ what is packed.
void TSubmitWizardCore::RunFolder(const std::string &pathText) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  const rtl::TExitCheck ended(
      [this, period = TaskAccessOf(task_).GetCurrentBbq()] { CheckRunEnded(period); });
  std::string path = common::TypedPath(pathText);
  const bool several = checked_.size() > 1;
  const std::string folder = several ? path : common::ExtractFilePath(path);
  // A bare file name names no folder to put the package in.
  if (path.empty() || folder.empty())
    throw ESubmitPageError("请选择数据包的存放路径！", "FilePath_Edit");
  TaskSettings().SetValue("submit.upLoadFilePath", folder);
  if (!fs::DirectoryExists(folder) && !common::ForceDirectoryPath(folder))
    throw rtl::Exception("无法创建目录" + fs::ShownPath(folder));
  if (!several) {
    if (!common::IsValidFileName(common::ExtractFileName(path)))
      throw ESubmitPageError("\"" + fs::ShownPath(path) + "\"\r\n不是合法的文件名！",
                             "FilePath_Edit");
    // The typed extension is replaced, so "a.txt" becomes "a.PAT" when the default name ends in
    // ".PAT".
    path = common::ChangeFileExt(path, PackageExtension());
  }
  PassOverwriteAll();
  running_ = true;
  // Locals are destroyed in reverse order, so running_ is false again before the two checks
  // declared above are destroyed; what they check asserts exactly that.
  SubmitScopeExit notRunning([this] { running_ = false; });
  Message("正在打包数文件...");

  ITask &access = TaskAccessOf(task_);
  std::string archive;
  if (exportMode_) {
    // For several periods the archive is named after the current unit: folder "D:\out" and unit
    // "1001" give "D:\out\1001.EXG".
    archive =
        several ? common::IncludeTrailingBackslash(folder) + access.GetCurrentUnit().UserId + ".EXG"
                : common::ChangeFileExt(path, ".EXG");
    // Asked before any packing, so a refusal leaves no packages behind. Without the hook an
    // existing archive is kept.
    if (fs::FileExists(archive) &&
        !(questions_.AskYesNo && questions_.AskYesNo("是否覆盖目标文件" + archive, "文件已经存在")))
      return;
  }
  std::vector<std::string> exported;
  {
    const std::string saved = access.GetCurrentBbq();
    // The block around the loop makes this run before the archive is written, so the rest of the
    // method sees the original period again.
    SubmitScopeExit restore([&] {
      SwitchTo(saved);
      Status("正在" + verb_ + "数据，请等待...");
    });
    for (const std::string &bbq : checked_) {
      if (!BeginPeriod(bbq))
        continue;
      std::string file = path;
      // The host names the package for the period BeginPeriod has just switched to, so this cannot
      // move ahead of that call.
      if (several) {
        bool fixed = false;
        host_->GetPackageFileName(file, fixed);
        file = common::IncludeTrailingBackslash(folder) + file;
      }
      // A declined file is passed over and, in an export, also stays out of the archive.
      if (fs::FileExists(file) && !AskOverwrite(file))
        continue;
      if (Progress)
        Progress->SetPosition(0, 0);
      Pack(bbq, file);
      if (exportMode_)
        exported.push_back(file);
    }
  }
  if (exportMode_ && !exported.empty()) {
    const std::string config = common::ExtractFilePath(exported.back()) + ExportConfigFileName;
    // Removes a configuration file left by an earlier export before the new one is saved.
    fs::DeleteFile(config);
    // A separate copy, because the configuration file joins the archive and the clean-up but is
    // not among the packages listed in its own text.
    std::vector<std::string> files = exported;
    try {
      common::SaveFileText(ExportConfigText(task_.DataSetName, exported), config);
      files.push_back(config);
      WriteDatasetArchive(archive, files);
    } catch (...) {
      // The loose packages are deleted on failure as well as on success, then the exception goes
      // on to the caller.
      for (const std::string &file : files)
        fs::DeleteFile(file);
      throw;
    }
    for (const std::string &file : files)
      fs::DeleteFile(file);
  }
  Message("数据" + verb_ + "完成。");
  Finish();
}

// --- Passwords ------------------------------------------------------------------------------

std::string TSubmitWizardCore::LoadTransportPassword(const std::string &kind,
                                                     const std::string &where,
                                                     const std::string &user,
                                                     const std::vector<std::string> &oldKeys) {
  const std::string name = SubmitSecretName(kind, where, user);
  // A password an older version left in the settings moves to the store.
  for (common::TStringMap *map : {&TaskSettings(), &OptionSettings()})
    for (const std::string &key : oldKeys) {
      // The task's settings come before the options, and a password is written only while the
      // store has none. With two old passwords the first one found wins, and one already stored is
      // not replaced.
      const std::string old = map->TakeValue(key);
      if (!old.empty() && common::system::ReadSecret(name).empty())
        common::system::WriteSecret(name, old);
    }
  return common::system::ReadSecret(name);
}

void TSubmitWizardCore::SaveTransportPassword(const std::string &kind, const std::string &where,
                                              const std::string &user, const std::string &password,
                                              bool keep) {
  // Without keep an empty password overwrites the stored one, so a later load does not bring it
  // back. Kind, place and user must match those used for loading.
  common::system::WriteSecret(SubmitSecretName(kind, where, user), keep ? password : "");
}

} // namespace exchange::wizards
