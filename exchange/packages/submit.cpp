/*
 * Decides which unit records of the current period go into a submission, names the output and has
 * it written as text, a binary package or a ".WDT" package. SetTask reads the task's options,
 * PrepareUnits checks preconditions and fills chosen_ and textForm_, and the name, format and
 * packing steps build on those two, so they need that order; SetUploadOption belongs between them,
 * as SetTask overwrites the option. While packing, a unit passes CheckUnit first and AdjustUnit
 * then edits its written copy. TSubmitHost wraps the packer, rethrows its failures by message and
 * deletes the file after a failed run.
 */
#include "exchange/packages/submit.h"

#include <algorithm>
#include <optional>

#include "exchange/access/task_access.h"
#include "exchange/packages/package10.h"
#include "exchange/packages/tax_text.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/cb_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/text/period_codes.h"
#include "units/codes/unit_codes.h"

namespace exchange::packages {

namespace {

// Ends a command without a message.
[[noreturn]] void EndQuietly() {
  throw rtl::Exception(std::string());
}

// Splits at the last backslash: "C:\out\a.PAT" gives "C:\out". A name without one gives an empty
// string, which MakePackage takes as no folder to create.
std::string FolderOf(const std::string &fileName) {
  const std::size_t slash = fileName.rfind('\\');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash);
}

} // namespace

// --- TDefaultCustomSubmit ----------------------------------------------------

void TDefaultCustomSubmit::SetTask(ITask *task) {
  task_ = task;
  option_ = rtl::StrToIntDef(task->GetOption("UpLoadOption"), 0);
  errorMode_ = task->GetIntOption("UpLoadErrUserMode");
  sdms_ = task->GetBoolOption("IsSDMSReport");
  statistics_ = task->GetBoolOption("IsTJReport");
  deleteSummaries_ = task->GetBoolOption("Taskoption.DeleteHzWhenSubmit");
  ownSummary_ = !task->GetRegisterType();
  // The failing-unit state starts afresh on the first call and for as long as the question is
  // still being asked. Once the user ticks "don't ask again", askFailing_ is false, so a later
  // SetTask keeps the remembered answer in packFailing_.
  if (++setTaskCalls_ == 1 || askFailing_) {
    packFailing_ = true;
    askFailing_ = errorMode_ == 1;
  }
  kindCode_ = GetTaskTagCode(*task);
  letters_ = GetTaskTag(*task);
  ownCode_ = task->GetOwnUserId();
  bbq_ = task->GetCurrentBbq();
}

void TDefaultCustomSubmit::QueryScope(int &option, bool &fixed) {
  // The scope is open to choice when the task's option is upCustom and ownSummary_ holds; it then
  // starts at upLocalNode. A task option of 3 comes back as 3 and fixed.
  fixed = option_ != upCustom || !ownSummary_;
  option = fixed ? option_ : upLocalNode;
}

void TDefaultCustomSubmit::PrepareUnits(const std::vector<int> &records) {
  IRpReportData *info = task_->GetUnitReport()->GetData();
  const bool summaryNeeded = (sdms_ || statistics_) && ownSummary_ && option_ == upAll;
  // An SDMS task lacking its own summary record (type "9") stops here, ahead of the GD_TYPE check.
  // The same lookup below serves statistics tasks, so the order decides which message the user
  // sees first.
  if (summaryNeeded && sdms_ && !info->Locate(bbq_, ownCode_, "9"))
    throw rtl::Exception("请先汇总,再上报!");
  if (sdms_ && ownSummary_ && units::IsProvinceLevelOrgan(ownCode_) &&
      task_->GetOption("GD_TYPE").empty())
    throw rtl::Exception("省局上报注册单位必须选择国税或者地税!");
  if (summaryNeeded && !info->Locate(bbq_, ownCode_, "9"))
    throw rtl::Exception("请先汇总,再上报!");
  if (task_->IsRoundingBalanced() && records.size() > 1)
    throw rtl::Exception("舍位平衡状态不能上报多户!");
  // Cleared after the checks above, so a refused call leaves the earlier choice in place.
  chosen_.clear();
  {
    // The unit records are read a stretch at a time, as the list gives them.
    std::optional<xbase::TStepReadScope> stretches;
    // The report may have no table, in which case the optional stays empty and no read scope is
    // opened. The enclosing block ends the scope as soon as the records are collected.
    if (taskmodel::TRpDataset *table = info->GetTable())
      stretches.emplace(*table);
    // Records that cannot be reached are dropped without a message, so chosen_ can be shorter than
    // records.
    for (int record : records)
      if (info->GotoRecNo(record))
        chosen_.push_back(record);
  }
  // One record of a task with a nonzero kind other than SDZD, and not SDMS, goes as text; two such
  // records go as a binary package. Letters beginning with "KT" and statistics tasks use text
  // whatever the count. The count is that of the records passed in, not of chosen_.
  textForm_ = (records.size() == 1 && kindCode_ != 0 && kindCode_ != KindCode("SDZD") && !sdms_) ||
              letters_.compare(0, 2, "KT") == 0 || statistics_;
}

void TDefaultCustomSubmit::GetPackageFileName(std::string &fileName, bool &fixed) {
  TPackageNameFacts facts;
  facts.Letters = letters_;
  facts.Period = bbq_;
  facts.UnitCount = static_cast<int>(chosen_.size());
  facts.OwnCode = ownCode_;
  facts.TaskName = task_->GetTaskName();
  facts.SdmsTask = sdms_;
  facts.StatisticsTask = statistics_;
  // The unit's code is looked up for a single-unit package alone; doing so moves the unit report
  // to that record.
  if (chosen_.size() == 1) {
    IRpReportData *info = task_->GetUnitReport()->GetData();
    if (!info->GotoRecNo(chosen_.front()))
      throw rtl::Exception("Can not locate user");
    facts.UnitCode = info->GetUserId();
  }
  // Area "000000" is tested first and gets the tag "0"; province-level and separate-city codes
  // take GD_TYPE. Other codes leave the tag as TPackageNameFacts sets it.
  const std::string area = units::tUserIdFunc::AreaCodeOf(ownCode_);
  if (area == "000000")
    facts.SdmsTypeTag = "0";
  else if (units::IsProvinceLevelOrgan(ownCode_) || units::IsSeparateCityCode(ownCode_))
    facts.SdmsTypeTag = task_->GetOption("GD_TYPE");
  const TPackageName name = PackageFileName(facts);
  fileName = name.Name;
  fixed = name.Fixed;
}

void TDefaultCustomSubmit::QueryFormat(int &format, bool &fixed) {
  // Rests on textForm_, so the answer is meaningful after PrepareUnits. The user gets no choice,
  // since MakePackage picks its writer by the same flag.
  format = textForm_ ? 0 : 1;
  fixed = true;
}

void TDefaultCustomSubmit::QueryWay(int, bool &fixed) {
  fixed = false;
}

bool TDefaultCustomSubmit::WayAllowed(int way) {
  // swMail is refused, as is a number outside TSubmitWay.
  return way == swDisk || way == swFtp || way == swServer;
}

bool TDefaultCustomSubmit::AcceptUnit(TPackageUnit &) {
  return true;
}

bool TDefaultCustomSubmit::CheckUnitAudit(const TPackageUnit &unit, const std::string &checkFlags) {
  // Summary units (type "9") skip the audit unless the task asks for it. With upLocalNode they are
  // checked like the others.
  if (option_ != upLocalNode && unit.BType == "9" &&
      !task_->GetBoolOption("isSubmitCheckHzUserAudit"))
    return true;
  // Missing flags have different defaults: no data flag counts as failed, no info flag as passed.
  // So "" fails, "1" passes, and "10" passes only when uploadCheckInfoAudit is off.
  const char data = checkFlags.size() > 0 ? checkFlags[0] : '0';
  const char info = checkFlags.size() > 1 ? checkFlags[1] : '1';
  if (data == '1' && (!task_->GetBoolOption("uploadCheckInfoAudit") || info == '1'))
    return true;
  const std::string who = "用户：\"" + unit.UserName + "\"";
  // Mode 0 stops the whole package at the first failing unit. Mode 1 asks while askFailing_ holds;
  // otherwise packFailing_ decides, which is true until an answer changes it.
  if (errorMode_ == 0)
    throw rtl::Exception(who + "的数据没有通过审核，上报中止！");
  if (errorMode_ == 1 && askFailing_) {
    bool dontAsk = false;
    const int answer = Ask ? Ask(who + "的数据没有通过审核，是否上报此用户的数据？",
                                 {"上报", "忽略此户", "中止"}, dontAsk)
                           : 0;
    if (answer == 3)
      EndQuietly();
    // A closed box leaves the unit out.
    packFailing_ = answer == 1;
    // From here on the answer just stored in packFailing_ applies to the remaining failing units
    // without a question.
    if (dontAsk)
      askFailing_ = false;
  }
  return packFailing_;
}

bool TDefaultCustomSubmit::CheckUnit(const TPackageUnit &unit, const std::string &checkFlags) {
  // With deleteSummaries_, the summaries of other units are left out of an SDMS package and the
  // own one stays. This comes before the audit, so a dropped summary raises no question.
  if (sdms_ && ownSummary_ && deleteSummaries_ && (option_ == upAll || option_ == upSelected) &&
      unit.BType == "9" && unit.UserId != ownCode_) {
    if (progress_)
      progress_->SetDetail(unit.UserId + " " + unit.UserName + "已忽略.");
    return false;
  }
  return CheckUnitAudit(unit, checkFlags);
}

void TDefaultCustomSubmit::AdjustUnit(TPackageUnit &unit) {
  // The unit is a copy for the package; for the own node alone it is written as type "0" whatever
  // the report says.
  if (option_ == upLocalNode)
    unit.BType = "0";
  if (option_ == upLocalAndDirectSubNode && unit.UpId == ownCode_)
    unit.BType = "0";
  // CheckUnit drops the other summaries under these same conditions, so a unit's parent may be
  // absent from the package. Type "0" units are therefore hung directly under the own unit. Keep
  // the two conditions in step.
  if (sdms_ && ownSummary_ && deleteSummaries_ && (option_ == upAll || option_ == upSelected) &&
      unit.BType == "0")
    unit.UpId = ownCode_;
}

bool TDefaultCustomSubmit::UnitsMatchPrevious() {
  if (progress_)
    progress_->SetMessage("正在检查同户数据集...");
  const std::string previous = taskmodel::BbqShiftBack(bbq_, task_->GetPeriodType(), 1);
  // Holds the chosen records not yet matched to a unit of the previous period; sorted for the
  // binary search below.
  std::vector<int> left = chosen_;
  std::sort(left.begin(), left.end());
  IRpReportData *info = task_->GetUnitReport()->GetData();
  struct TUnit {
    std::string code, type, name;
  };
  // The previous period's units are copied out first, because Locate moves the same cursor that
  // First and Next walk.
  std::vector<TUnit> earlier;
  for (bool more = info->First(); more; more = info->Next())
    if (info->GetBbq() == previous)
      earlier.push_back({info->GetUserId(), info->GetBType(), info->GetUserName()});
  bool same = true;
  for (const TUnit &unit : earlier) {
    if (progress_)
      progress_->SetDetail("正在检查:" + unit.name);
    // A unit gone from the current period is a mismatch at once. One that is present but not
    // chosen is not counted as a difference.
    if (!info->Locate(bbq_, unit.code, unit.type)) {
      same = false;
      break;
    }
    auto at = std::lower_bound(left.begin(), left.end(), info->GetRecNo());
    if (at != left.end() && *at == info->GetRecNo())
      left.erase(at);
  }
  // Whatever is left is new this period: with A and B before and A, B and C chosen now, C remains
  // and the result is false.
  same = same && left.empty();
  if (progress_) {
    if (same)
      progress_->SetDetail("检查同户数据集OK");
    progress_->SetDetail(std::string());
  }
  return same;
}

void TDefaultCustomSubmit::AskAboutPrevious() {
  const std::string area = units::tUserIdFunc::AreaCodeOf(ownCode_);
  // The comparison is limited to SDMS tasks submitting everything with period type 1. A period
  // such as "202401", with "01" at its fifth and sixth characters, is skipped.
  if (!sdms_ || !ownSummary_ || area == "000000" || option_ != upAll || bbq_.substr(4, 2) == "01" ||
      task_->GetBoolOption("TaskOption.IsSubmitAllInBbhList") || task_->GetPeriodType() != 1)
    return;
  if (UnitsMatchPrevious() || !askPrevious_)
    return;
  const std::string path = MenuPath ? MenuPath() : std::string();
  const std::string question = path.empty()
                                   ? std::string("本期上报的报表户与前期不一致你确定要上报吗?")
                                   : "本期上报的报表户与前期不一致,您可以用主菜单[" + path +
                                         "]处理一致后再上报.\r\n你确定要上报吗?";
  bool dontAsk = false;
  const int answer = Ask ? Ask(question, {"上报", "取消"}, dontAsk) : 0;
  // SetTask does not turn askPrevious_ back on, so the tick lasts for the life of this object.
  if (dontAsk)
    askPrevious_ = false;
  // Cancel, a closed box and an absent Ask all stop the command here.
  if (answer != 1)
    EndQuietly();
}

bool TDefaultCustomSubmit::MakePackage(const std::vector<int> &, lib::IProgress *progress,
                                       const std::string &fileName) {
  // Set before anything else because the comparison and CheckUnit report through progress_. The
  // records argument is not used; the units come from chosen_.
  progress_ = progress;
  AskAboutPrevious();
  const std::string folder = FolderOf(fileName);
  if (!folder.empty())
    fs::ForceDirectories(folder);
  TPackage10Writer writer;
  writer.Task = task_;
  writer.Progress = progress;
  writer.UploadOption = option_;
  writer.SubmitOptions = options_;
  writer.OnCellValue = onCellValue_;
  writer.HeadValues = HeadValues;
  writer.Admit = [this](TPackageUnit &unit, const std::string &flags) {
    // The check has to come first: it treats type "9" specially, and AdjustUnit may turn that type
    // into "0".
    if (!CheckUnit(unit, flags))
      return false;
    AdjustUnit(unit);
    return true;
  };
  const int written =
      textForm_ ? writer.WriteText(fileName, chosen_) : writer.Write(fileName, chosen_);
  // When no unit was admitted, the file is removed and the command ends without a message.
  if (written == 0) {
    fs::DeleteFile(fileName);
    EndQuietly();
  }
  if (progress)
    progress->SetDetail("成功打包" + rtl::IntToStr(written) + "户．");
  return true;
}

// --- TSombrinSubmit ----------------------------------------------------------

bool TSombrinSubmit::MakePackage(const std::vector<int> &records, lib::IProgress *progress,
                                 const std::string &fileName) {
  // The length test keeps the subtraction from wrapping on short names. The comparison ignores
  // case, so "a.wdt" also takes the version 3.0 path.
  if (fileName.size() < 4 || rtl::UpperCase(fileName.substr(fileName.size() - 4)) != ".WDT")
    return TDefaultCustomSubmit::MakePackage(records, progress, fileName);
  progress_ = progress;
  if (progress)
    progress->SetRange(0, static_cast<std::int32_t>(records.size()), 1, 0);
  // Here the units come from records as passed, not from chosen_.
  TBookmarkIterator units(records, *task_);
  TMyTRpMakeDataPackage maker;
  maker.OnCellValue = onCellValue_;
  maker.OnHeadLines = [this](TRpMakeDataPackage &, std::string &lines) { lines = options_; };
  maker.Progress = progress;
  maker.Task = task_;
  maker.CompressBody = true;
  maker.Units = &units;
  maker.UnitCount = static_cast<int>(records.size());
  maker.UseDisplayValues = task_->IsRoundingBalanced();
  maker.OnReportFilter = [](IRpReport &report, bool &exclude) {
    exclude = report.GetBoolProperty("isAuditNote");
  };
  maker.OnUnit = [this](TRpMakeDataPackage &, TPackageUnit &unit, bool &skip) {
    // The maker stands on the unit's record of the unit report.
    skip = !CheckUnit(unit, task_->GetUnitReport()->GetData()->GetCheckFlags());
    if (skip)
      return;
    AdjustUnit(unit);
    // A period starting with six dashes has all its dashes turned into zeros: "------00" becomes
    // "00000000".
    if (unit.Bbq.compare(0, 6, "------") == 0)
      std::replace(unit.Bbq.begin(), unit.Bbq.end(), '-', '0');
    // Goes further than AdjustUnit, which changes direct children alone: here a summary deeper
    // down also becomes "0", while the own one keeps "9".
    if (unit.BType == "9" &&
        (option_ == upLocalNode || (option_ == upLocalAndDirectSubNode && unit.UserId != ownCode_)))
      unit.BType = "0";
    if (progress_)
      progress_->SetDetail(unit.UserId + " " + unit.UserName);
  };
  maker.SaveToFile(fileName);
  return true;
}

// --- TSubmitHost -------------------------------------------------------------

TSubmitHost::TSubmitHost() : impl_(std::make_unique<TSombrinSubmit>()) {}
TSubmitHost::~TSubmitHost() = default;

// The packer's failures, a stop included, reach the caller as plain ones
// with the same message.
template <class F> auto TSubmitHost::Guard(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const rtl::Exception &e) {
    // A new exception carries the message alone, so a derived type is lost and a quiet stop keeps
    // its empty text. Exceptions not derived from rtl::Exception pass through.
    throw rtl::Exception(e.Message);
  }
}

void TSubmitHost::SetAsk(TAskEvent ask) {
  impl_->Ask = std::move(ask);
}

void TSubmitHost::SetMenuPath(std::function<std::string()> path) {
  impl_->MenuPath = std::move(path);
}

void TSubmitHost::SetTask(ITask *task) {
  task_ = task;
  Guard([&] { impl_->SetTask(task); });
}

void TSubmitHost::QueryScope(int &option, bool &fixed) {
  // Defaults are set before the call, so the caller's variables are defined even when the packer
  // throws.
  option = 0;
  fixed = false;
  Guard([&] { impl_->QueryScope(option, fixed); });
}

void TSubmitHost::PrepareUnits(const std::vector<int> &records) {
  Guard([&] { impl_->PrepareUnits(records); });
}

void TSubmitHost::SetUploadOption(int option) {
  option_ = option;
  Guard([&] { impl_->SetUploadOption(option); });
}

void TSubmitHost::GetPackageFileName(std::string &fileName, bool &fixed) {
  GetPackageFileNameExt(fileName, fixed, ".PAT");
}

void TSubmitHost::GetPackageFileNameExt(std::string &fileName, bool &fixed,
                                        const std::string &extension) {
  fixed = false;
  // Needs SetTask first, as it reads task_. Title "T", period "202405" and own code "110000" give
  // "T202405(110000).PAT".
  fileName = task_->GetTaskTitle() + task_->GetCurrentBbq() + "(" + task_->GetOwnUserId() + ")" +
             extension;
  Guard([&] { impl_->GetPackageFileName(fileName, fixed); });
}

void TSubmitHost::QueryFormat(int &format, bool &fixed) {
  format = 0;
  fixed = false;
  Guard([&] { impl_->QueryFormat(format, fixed); });
}

void TSubmitHost::QueryWay(int way, bool &fixed) {
  fixed = false;
  Guard([&] { impl_->QueryWay(way, fixed); });
}

bool TSubmitHost::WayAllowed(int way) {
  return Guard([&] { return impl_->WayAllowed(way); });
}

bool TSubmitHost::AcceptUnit(TPackageUnit &unit) {
  return Guard([&] { return impl_->AcceptUnit(unit); });
}

void TSubmitHost::SetOption(const std::string &text) {
  impl_->SetOption(text);
}

void TSubmitHost::SetCallback(TRpMakeDataPackage::TCellValueEvent event) {
  onCellValue_ = std::move(event);
}

bool TSubmitHost::MakePackage(const std::vector<int> &records, lib::IProgress *progress,
                              const std::string &fileName) {
  // The host keeps its own copy of the callback and passes it on before each run, as its own
  // writer below needs it too.
  impl_->SetCallback(onCellValue_);
  bool made = false;
  try {
    made = impl_->MakePackage(records, progress, fileName);
  } catch (const rtl::Exception &e) {
    // A quiet stop comes this way as well, so no partly written file stays under this name.
    fs::DeleteFile(fileName);
    throw rtl::Exception(e.Message);
  }
  if (made)
    return true;
  if (progress)
    progress->SetRange(0, static_cast<std::int32_t>(records.size()), 1, 0);
  // Reached when the packer returned false. Units are then filtered by AcceptUnit, without the
  // audit rules of CheckUnit.
  TBmlistBbhIterator units(records, *task_->GetUnitReport()->GetData());
  TRpMakeDataPackage maker;
  maker.OnCellValue = onCellValue_;
  maker.Progress = progress;
  maker.Units = &units;
  maker.Task = task_;
  maker.OnUnit = [this](TRpMakeDataPackage &, TPackageUnit &unit, bool &skip) {
    skip = !impl_->AcceptUnit(unit);
  };
  maker.SaveToFile(fileName);
  return true;
}

} // namespace exchange::packages
