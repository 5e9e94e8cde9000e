// Storing the units, records and rows of a package that has been read
// whole: the unit's record in the unit report, fixed-report records found
// or appended, the unit's old rows replaced, and missing summary units
// added after the file.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include "exchange/access/row_access.h"
#include "exchange/access/task_access.h"
#include "exchange/access/unit_list_access.h"
#include "exchange/load/package_loader.h"
#include "exchange/load/reload_data.h"
#include "exchange/load/stored_values.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "units/codes/unit_codes.h"

namespace exchange::load {

namespace {

IRpReportData *UnitTable(ITask &task) {
  IRpReport *units = task.GetUnitReport();
  return units ? units->GetData() : nullptr;
}

// The local date of a file time as "YYYYMMDD".
std::string SubmitDateText(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

} // namespace

// A province-level organ's or separate city's summary unit reporting to
// the top keeps its name up to the first "市", else "省", else "自治区".
std::string TDefaultCustomLoadData::ShortenedName(const TLoadUnit &unit) const {
  if (!sdms_ || !TopLevel() || unit.BType != "9" || (unit.UpId != ownUserId_ && unit.UpId != "--"))
    return unit.UserName;
  if (!units::IsProvinceLevelOrgan(unit.UserId) &&
      !units::IsSeparateCityCode(units::tUserIdFunc::AreaCodeOf(unit.UserId)))
    return unit.UserName;
  for (const char *word : {"市", "省", "自治区"})
    if (const std::size_t at = gbk::Find(unit.UserName, word); at != std::string::npos)
      return unit.UserName.substr(0, at + std::strlen(word));
  return unit.UserName;
}

void TDefaultCustomLoadData::CopyUnitToSet(const TLoadUnit &unit, const std::string &dataSet) {
  if (progress_)
    progress_->SetDetail("正在拷贝:" + unit.UserId);
  CopyUnitBetweenSets(*target_, "main", dataSet, unit);
}

void TDefaultCustomLoadData::AppendUnitWhenMissing(const std::string &dataSet,
                                                   const TLoadUnit &unit) {
  IRpReportData *units = target_->GetUnitReport()->GetDataOf(dataSet);
  if (!units || units->Locate(unit.Bbq, unit.UserId, unit.BType))
    return;
  units->Append(unit.Bbq, unit.UserId, unit.BType, unit.UserName);
  units->SetUpId(unit.UpId);
}

namespace {

std::string UnitKeyText(const TLoadUnit &unit) {
  return unit.Bbq + '\t' + unit.UserId + '\t' + unit.BType;
}

} // namespace

void TDefaultCustomLoadData::CheckUnitKey(const TLoadUnit &unit) {
  checked_ = unit;
  std::string fault = UnitPeriodFault(unit.Bbq, unit.BType);
  if (fault.empty())
    if (taskmodel::TTask *task = target_->GetTaskObject())
      fault = UnitCodeFault(*task, unit.UserId, unit.UpId.empty() ? ownUserId_ : unit.UpId, false);
  if (!fault.empty())
    unitFaults_.emplace(UnitKeyText(unit),
                        UnitRefusalText(unit.UserId, unit.UserName, "的" + fault));
}

void TDefaultCustomLoadData::CheckValue(const std::string &report, const TRpDataCellInfo &info,
                                        const std::string &value) {
  const std::string fault = CellValueFault(info, value);
  if (!fault.empty())
    unitFaults_.emplace(UnitKeyText(checked_),
                        UnitRefusalText(checked_.UserId, checked_.UserName,
                                        "的" + report + "表" + info.FieldName + "表元" + fault));
}

bool TDefaultCustomLoadData::CheckUnit(TLoadUnit &unit) {
  if (standard_ && !(standard_->AskOtherBbq(unit) && standard_->AskOverwriteUnit(unit) &&
                     standard_->CheckUnitInList(unit)))
    return false;
  if (target_ && target_->GetRegisterType() == 1)
    return unit.BType == "0" && unit.UserId == ownUserId_;
  return true;
}

bool TDefaultCustomLoadData::IsReportIncluded(IRpReport &report) {
  if (!ignoreInvisible_)
    return true;
  return report.GetBoolProperty("Isvisible") || report.GetBoolProperty("canDisplay");
}

bool TDefaultCustomLoadData::UnitTableMayHold(IRpReportData &units, const TLoadUnit &unit) {
  return !storing_ || !keyBounds_.Lacks(units, taskmodel::MakeUnitKey(unit.Bbq, unit.UserId,
                                                                      unit.BType, keyWidth_));
}

std::string TDefaultCustomLoadData::UnitKey() const {
  return taskmodel::MakeUnitKey(unit_.Bbq, unit_.UserId, unit_.BType, keyWidth_);
}

void TDefaultCustomLoadData::OpenRecord(IRpReportData &data, const std::string &unitKey) {
  OpenRecord(data, unitKey, unit_.Bbq, unit_.UserId, unit_.BType, unit_.UserName);
}

void TDefaultCustomLoadData::OpenRecord(IRpReportData &data, const std::string &unitKey,
                                        const std::string &bbq, const std::string &userId,
                                        const std::string &btype, const std::string &userName) {
  PostOpenRecord();
  data.AppendOpen(bbq, userId, btype, userName);
  openData_ = &data;
  openKey_ = unitKey;
}

void TDefaultCustomLoadData::PostOpenRecord() {
  if (!openData_)
    return;
  // Marked while still open: a failure leaves it to be dropped.
  const bool unitRecord = unitOpen_;
  if (unitRecord) {
    MarkUnitRecord(*openData_);
    unitOpen_ = false;
    unitMarked_ = true;
  }
  IRpReportData &data = *std::exchange(openData_, nullptr);
  data.Post();
  keyBounds_.Appended(data, openKey_);
  if (unitRecord)
    unitRecNo_ = data.GetRecNo();
}

void TDefaultCustomLoadData::OpenUnitRecord(IRpReportData &units) {
  OpenRecord(units, unitKey_);
  units.SetUpId(unit_.UpId);
  unitLate_ = false;
  unitOpen_ = true;
}

void TDefaultCustomLoadData::BeginUnit(TLoadUnit &unit, bool late) {
  PostOpenRecord();
  unitLate_ = unitOpen_ = unitMarked_ = false;
  checkFlag_ = -1;
  flagged_ = false;
  unit_ = unit;
  unitRecNo_ = 0;
  accepted_ = true;
  writeName_ = true;
  IRpReportData *units = UnitTable(*target_);
  // The key as the unit came: the checks below may still change the unit.
  const std::string key = UnitKey();
  existed_ = units && !keyBounds_.Lacks(*units, key) &&
             units->Locate(unit_.Bbq, unit_.UserId, unit_.BType);
  if (existed_)
    unitRecNo_ = units->GetRecNo();
  taxText_.clear();
  if (sdms_ && TopLevel()) {
    // A package of a lower tax kind than the unit holds does not replace
    // its data (an SDDQ task loads it but keeps the stored name). Without
    // a tax-kind cell no kinds are kept.
    if (taxCell_ >= 0) {
      const int fileBits = taxKind_ ? taxKind_ : 7;
      const int highest = existed_ ? TaxKindBits(units->GetValue(taxCell_), true) : 0;
      taxText_ = TaxKindsText(fileBits | highest, taxWidth_);
      if (fileBits < highest) {
        if (sddq_)
          writeName_ = false;
        else
          accepted_ = false;
      }
    }
  } else if (DataSetImport && ownUserId_ != "000000" && unit_.UserId != ownUserId_ &&
             unit_.UpId != ownUserId_) {
    // An imported data set's unit outside the own subtree needs its
    // summary unit here.
    accepted_ = unit_.UpId != "--" && units && units->Locate(unit_.Bbq, unit_.UpId, "9");
  }
  // A unit whose key or values cannot be stored as sent is refused before
  // anything is asked about it; the package's other units go on.
  if (accepted_)
    if (const auto fault = unitFaults_.find(UnitKeyText(unit_)); fault != unitFaults_.end()) {
      accepted_ = false;
      refusedUnits_.push_back(fault->second);
      if (progress_)
        progress_->SetDetail(fault->second);
      if (standard_)
        standard_->UnitRefused(unit_, fault->second);
    }
  if (accepted_)
    accepted_ = CheckUnit(unit_);
  if (!accepted_)
    return;
  // The parent: a named one stays, the own unit keeps "--", any other
  // unit hangs below the own unit or where the unit list puts it.
  if (unit_.UpId.empty() || unit_.UpId == "--") {
    const std::string ownType = summaryInstall_ ? "9" : "0";
    if (unit_.UserId == ownUserId_ && unit_.BType == ownType) {
      unit_.UpId = "--";
    } else {
      unit_.UpId = ownUserId_;
      if (IUserList *list = OpenUserList(*target_);
          list && list->Locate(unit_.UserId, unit_.BType)) {
        const std::string listed = list->GetUpId();
        if (!listed.empty() && listed != "--")
          unit_.UpId = listed;
      }
    }
  }
  const std::string &storedKey = unitKey_ = UnitKey();
  if (units && !existed_ && late) {
    unitLate_ = true; // appended with its unit report, or at the unit's end
  } else if (units && !existed_) {
    // Appended with its parent; its values and marks follow on the same
    // record (LocateAt stays on it).
    units->AppendOpen(unit_.Bbq, unit_.UserId, unit_.BType, unit_.UserName);
    units->SetUpId(unit_.UpId);
    units->Post();
    keyBounds_.Appended(*units, storedKey);
    unitRecNo_ = units->GetRecNo();
  }
  if (!(sddq_ && TopLevel()))
    for (int i = 0; i < target_->GetReportCount(); ++i) {
      IRpReport *report = target_->GetReport(i);
      if (!report->IsPlanar() || !IsReportIncluded(*report))
        continue;
      IRpReportData2 *rows = report->GetData2();
      if (rows && !keyBounds_.Lacks(*rows, storedKey) &&
          rows->Locate(unit_.Bbq, unit_.UserId, unit_.BType)) {
        rows->DeleteUnitRows();
        NoteDeletedFrom(*report);
      }
    }
  if (progress_)
    progress_->SetDetail(unit_.UserId + " " + unit_.UserName);
  unit = unit_;
}

void TDefaultCustomLoadData::BeginReport(IRpReport &report) {
  PostOpenRecord();
  newRecord_ = false;
  if (!accepted_ || report.IsPlanar() || !IsReportIncluded(report))
    return;
  IRpReportData *data = report.GetData();
  const std::string &key = unitKey_;
  if (&report == unitReport_) {
    if (unitLate_) {
      // The new unit's record takes the report's values before it is
      // written; its marks go with it when the report ends.
      OpenUnitRecord(*data);
      return;
    }
    unitMarked_ = false; // its values change again: marked again at the end
  }
  // The unit report's record was found or appended when the unit began.
  const bool found =
      &report == unitReport_ && unitRecNo_ > 0
          ? data->LocateAt(unitRecNo_, unit_.Bbq, unit_.UserId, unit_.BType)
          : !keyBounds_.Lacks(*data, key) && data->Locate(unit_.Bbq, unit_.UserId, unit_.BType);
  // A new record takes its values before it is written.
  if (!found) {
    OpenRecord(*data, key);
    newRecord_ = true;
  }
}

void TDefaultCustomLoadData::EndReport(IRpReport &) {
  PostOpenRecord();
}

void TDefaultCustomLoadData::AppendRow(IRpReport &report) {
  if (!accepted_ || !IsReportIncluded(report))
    return;
  newRecord_ = true;
  // Its values and tags follow; written when the row ends.
  OpenRecord(*report.GetData2(), unitKey_);
}

void TDefaultCustomLoadData::SetRowTags(IRpReport &report, const std::string &option,
                                        const std::string &total, const std::string &check) {
  if (!accepted_ || !IsReportIncluded(report))
    return;
  IRpReportData2 *rows = report.GetData2();
  rows->SetShTag(check);
  rows->SetIshj(total);
  rows->SetOption(option);
}

void TDefaultCustomLoadData::EndUnit() {
  PostOpenRecord();
  if (!accepted_)
    return;
  IRpReportData *units = UnitTable(*target_);
  if (!units)
    return;
  if (unitLate_) {
    // No unit report came: appended now, with the marks.
    OpenUnitRecord(*units);
    PostOpenRecord();
  }
  if (!unitMarked_) {
    if (!units->LocateAt(unitRecNo_, unit_.Bbq, unit_.UserId, unit_.BType))
      return;
    MarkUnitRecord(*units);
    unitRecNo_ = units->GetRecNo();
  }
  recordNumbers_.push_back(unitRecNo_);
  // Kept for the copy into the tax data set, which only a top-level tax
  // task makes (Synchronise).
  if (sdms_ && TopLevel())
    written_.push_back(unit_);
}

void TDefaultCustomLoadData::MarkUnitRecord(IRpReportData &units) {
  // A text package's unit without head lines has no name: the stored one
  // stays.
  // The unit line carries the name trimmed: a name cell that differs only
  // in its blanks keeps them, as it arrived in the unit report's values.
  if (writeName_ && !unit_.UserName.empty()) {
    const std::string name = ShortenedName(unit_);
    if (units.GetUserName() != rtl::Trim(name))
      units.SetUserName(name);
  }
  std::string option = units.GetOption();
  option.resize(2, ' ');
  option[1] = '1';
  units.SetOption(option);
  if (sdms_ && !taxText_.empty() && taxKind_)
    units.SetValue(taxCell_, taxText_);
  if (sdms_ && dateCell_ >= 0 && submitDate_ != 0 && unit_.BType == "9" &&
      (unit_.UpId == ownUserId_ || unit_.UpId == "--"))
    units.SetValue(dateCell_, SubmitDateText(submitDate_));
  units.SetShTag("1");
  if (checkFlag_ >= 0) {
    SetFirstOptionFlag(units, checkFlag_ == 1);
    flagged_ = true;
  }
}

void TDefaultCustomLoadData::Synchronise(bool success) {
  // A tax package at the top level keeps a copy of its units in the data
  // set of its kind.
  const std::string taxSet = TaxDataSetName(taxKind_);
  ITaskDataset *current = target_ ? target_->GetDataSetMgr()->GetCurrent() : nullptr;
  if (success && sdms_ && TopLevel() && !taxSet.empty() && current &&
      rtl::SameText(current->GetName(), "main")) {
    if (progress_)
      progress_->SetMessage("正在处理同步...");
    for (const TLoadUnit &unit : written_)
      CopyUnitToSet(unit, taxSet);
    AppendUnitWhenMissing(taxSet,
                          {header_.Bbq, header_.UserId, header_.BType.empty() ? "0" : header_.BType,
                           ownUserId_, header_.UserName});
    AppendUnitWhenMissing(taxSet, {header_.Bbq, ownUserId_, "9", "--", target_->GetOwnUserName()});
  }
  if (reReport_) {
    reReport_ = false;
    TReloadDataClass &reload = GetReloadData();
    if (success)
      reload.CopyToTaxSets();
    reload.SetTask(nullptr);
  }
  // Summary units above a summary unit's package that the unit report
  // lacks are added from the unit list.
  if (!success || recordNumbers_.empty() || !sdms_ || header_.BType != "9")
    return;
  IRpReportData *units = UnitTable(*target_);
  IUserList *list = OpenUserList(*target_);
  if (!units || !list || units->Locate(header_.Bbq, header_.UserId, "9") ||
      !list->Locate(header_.UserId, "9"))
    return;
  std::set<std::string> visited;
  std::string code = header_.UserId;
  while (visited.insert(code).second && list->Locate(code, "9")) {
    const std::string name = list->GetUserName();
    const std::string up = list->GetUpId();
    if (!units->Locate(header_.Bbq, code, "9")) {
      if (progress_)
        progress_->SetDetail("自动添加汇总户:" + code + "(" + name + ")");
      units->Append(header_.Bbq, code, "9", name);
      units->SetUpId(up);
    }
    if (up.empty() || up == "--")
      break;
    code = up;
  }
}

} // namespace exchange::load
