#include "exchange/load/reload_data.h"

#include <algorithm>

#include "exchange/access/task_access.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_utils.h"
#include "units/unit_codes.h"

namespace exchange::load {

namespace {

const char *const kMain = "main";

// The unit report's record of (period, code, type) in a data set.
IRpReportData *UnitsOf(ITask &task, const std::string &dataSet) {
  IRpReport *units = task.GetUnitReport();
  return units ? units->GetDataOf(dataSet) : nullptr;
}

} // namespace

int TaxKindBits(const std::string &text, bool highestOnly) {
  std::string digits = rtl::Trim(text);
  if (digits.size() > 8)
    digits = digits.substr(digits.size() - 8);
  digits.insert(0, 8 - digits.size(), '0');
  int bits = 0;
  for (int k = 0; k < 8; ++k)
    if (digits[static_cast<std::size_t>(k)] == '1') {
      bits |= 1 << (7 - k);
      if (highestOnly)
        break;
    }
  return bits;
}

std::string TaxKindsText(int bits, int width) {
  width = std::clamp(width, 0, 8);
  std::string text(static_cast<std::size_t>(width), '0');
  for (int b = 0; b < width; ++b)
    if (bits & (1 << b))
      text[static_cast<std::size_t>(width - 1 - b)] = '1';
  return text;
}

std::string MergeFlagValues(const std::string &main, const std::string &set) {
  if (main.empty())
    return set;
  if (set.empty())
    return main;
  if (main.size() != 2 || set.size() != 2)
    return main;
  std::string merged = "00";
  for (std::size_t i = 0; i < 2; ++i)
    if (main[i] == '1' || set[i] == '1')
      merged[i] = '1';
  if (merged == "11")
    merged = set[0] == '1' ? "1A" : set[1] == '1' ? "A1" : merged;
  return merged;
}

int FindTaxKindCell(ITask &task, int &width) {
  width = 0;
  IRpReport *units = task.GetUnitReport();
  const std::string code = task.GetOption("GD_CODENAME");
  for (int i = 0; units && i < units->GetDataCellCount(); ++i) {
    auto cell = units->GetDataCell(i);
    if (cell && cell->GetProperty("Code") == code) {
      width = cell->GetWidth();
      return i;
    }
  }
  return -1;
}

std::string TaxDataSetName(int kind) {
  return kind == TaxForeign    ? "外税"
         : kind == TaxNational ? "国税"
         : kind == TaxLocal    ? "地税"
                               : "";
}

void TReloadDataClass::ResetQuestions() {
  askReReport_ = true;
}

bool TReloadDataClass::TopLevel() {
  return task_ && units::tUserIdFunc::AreaCodeOf(task_->GetOwnUserId()) == "000000";
}

void TReloadDataClass::SetTask(ITask *task) {
  task_ = task;
  reReportAnswer_ = 1;
  if (TopLevel())
    askReReport_ = false;
}

void TReloadDataClass::SetUnit(const std::string &bbq, const std::string &userId,
                               const std::string &userName, bool local, bool national,
                               bool foreign) {
  bbq_ = bbq;
  userId_ = userId;
  userName_ = userName;
  local_ = local;
  national_ = national;
  foreign_ = foreign;
  sddq_ = task_->GetBoolOption("isSDDQReport");
  taxCell_ = FindTaxKindCell(*task_, taxWidth_);
}

bool TReloadDataClass::IsReReported() {
  if (!task_->GetBoolOption("IsSDMSReport") || task_->GetRegisterType() != 0)
    return false;
  ITaskDataset *current = task_->GetDataSetMgr()->GetCurrent();
  if (!current || !rtl::SameText(current->GetName(), kMain))
    return false;
  IRpReportData *units = task_->GetUnitReport()->GetData();
  units->UseTreeIndex();
  const bool below = units->SeekUnit(bbq_, userId_);
  units->UseMainIndex();
  if (!below)
    return false;
  if (askReReport_) {
    bool dontAsk = false;
    const int answer = Ask ? Ask("是否自动处理" + userId_ + "(" + userName_ +
                                     ")的重报数据？\r\n选‘自动处理’，系统先删除重报户在本地的数据，"
                                     "再读入数据包；\r\n"
                                     "选‘忽略’，直接读入数据包。",
                                 {"自动处理", "忽略"}, dontAsk)
                           : 0;
    reReportAnswer_ = answer == 1 ? 1 : 0;
    if (dontAsk)
      askReReport_ = false;
  }
  return reReportAnswer_ == 1;
}

void TReloadDataClass::RemoveResubmittedUnit() {
  handled_ = false;
  if (!IsReReported())
    return;
  handled_ = true;
  const std::pair<bool, const char *> sets[] = {
      {true, kMain}, {local_, "地税"}, {national_, "国税"}, {foreign_, "外税"}};
  for (const auto &[chosen, name] : sets)
    if (chosen) {
      std::set<std::string> visited;
      DeleteSubtree(name, userId_, visited);
    }
}

void TReloadDataClass::DeleteUnitRecords(const std::string &dataSet, const std::string &userId,
                                         const std::string &btype) {
  for (int i = 0; i < task_->GetReportCount(); ++i) {
    IRpReportData *data = task_->GetReport(i)->GetDataOf(dataSet);
    if (!data)
      continue;
    if (!data->UseMainIndex())
      throw rtl::Exception("can not use main tag!");
    while (data->Locate(bbq_, userId, btype))
      data->Delete();
  }
}

void TReloadDataClass::DeleteSubtree(const std::string &dataSet, const std::string &userId,
                                     std::set<std::string> &visited) {
  // Parent codes come from the tables as they are: a unit met again ends
  // this branch.
  if (!visited.insert(userId).second)
    return;
  DeleteUnitRecords(dataSet, userId, "9");
  IRpReportData *units = UnitsOf(*task_, dataSet);
  if (!units)
    return;
  if (!units->UseTreeIndex())
    throw rtl::Exception("can not uses tree tag");
  while (units->SeekUnit(bbq_, userId)) {
    const std::string child = units->GetUserId();
    const std::string type = units->GetBType();
    if (type == "9" && !visited.count(child))
      DeleteSubtree(dataSet, child, visited);
    else
      DeleteUnitRecords(dataSet, child, type);
    units->UseTreeIndex();
  }
  units->UseMainIndex();
}

void TReloadDataClass::CopyToTaxSets() {
  if (!handled_)
    return;
  std::vector<const char *> from;
  if (foreign_)
    from = {"国税", "地税"};
  else if (national_)
    from = {"外税", "地税"};
  else if (local_)
    from = {"外税", "国税"};
  for (const char *set : {"外税", "国税", "地税"}) {
    if (std::find_if(from.begin(), from.end(),
                     [&](const char *name) { return std::string(name) == set; }) == from.end())
      continue;
    const std::string kind = std::string(set) == "外税"   ? "100"
                             : set == std::string("国税") ? "10"
                                                          : "01";
    std::set<std::string> visited;
    CopySubtree(set, userId_, kind, visited);
  }
  handled_ = false;
}

void TReloadDataClass::CopySubtree(const std::string &from, const std::string &userId,
                                   const std::string &kind, std::set<std::string> &visited) {
  if (!visited.insert(userId).second)
    return;
  IRpReportData *source = UnitsOf(*task_, from);
  IRpReportData *main = UnitsOf(*task_, kMain);
  if (!source || !main)
    return;
  const int kindBits = TaxKindBits(kind);
  if (!source->UseTreeIndex())
    throw rtl::Exception("can not uses tree tag");
  // The children first, so that copying (which moves the source table)
  // cannot lose the place.
  std::vector<std::pair<std::string, std::string>> children;
  for (bool found = source->SeekUnit(bbq_, userId); found;
       found = source->SeekNextUnit(bbq_, userId))
    children.emplace_back(source->GetUserId(), source->GetBType());
  source->UseMainIndex();
  for (const auto &[child, type] : children) {
    bool notLower = true;
    std::string merged = kind;
    const bool inMain = main->Locate(bbq_, child, type);
    if (inMain && taxCell_ >= 0) {
      const std::string stored = main->GetValue(taxCell_);
      notLower = kindBits >= TaxKindBits(stored);
      merged = TaxKindsText(kindBits | TaxKindBits(stored), taxWidth_);
    }
    if (notLower || sddq_)
      CopyUnit(from, child, type);
    if (inMain && taxCell_ >= 0 && main->Locate(bbq_, child, type))
      main->SetValue(taxCell_, merged);
    if (type == "9")
      CopySubtree(from, child, kind, visited);
  }
}

void TReloadDataClass::CopyUnit(const std::string &from, const std::string &userId,
                                const std::string &btype) {
  CopyUnitBetweenSets(*task_, from, kMain, {bbq_, userId, btype, "", ""});
}

void CopyUnitBetweenSets(ITask &task, const std::string &from, const std::string &to,
                         const TLoadUnit &unit) {
  for (int i = 0; i < task.GetReportCount(); ++i) {
    IRpReport *report = task.GetReport(i);
    if (report->IsPlanar()) {
      IRpReportData2 *source = report->GetData2Of(from);
      IRpReportData2 *target = report->GetData2Of(to);
      if (!source || !target)
        continue;
      if (target->Locate(unit.Bbq, unit.UserId, unit.BType))
        target->DeleteUnitRows();
      if (source->LocateEx(unit.Bbq, unit.UserId, unit.BType, true))
        for (bool more = source->FirstRow(); more; more = source->NextRow()) {
          target->AppendRow(unit.Bbq, unit.UserId, unit.BType);
          target->CopyRecordFrom(*source);
        }
      continue;
    }
    IRpReportData *source = report->GetDataOf(from);
    IRpReportData *target = report->GetDataOf(to);
    if (!source || !target || !source->Locate(unit.Bbq, unit.UserId, unit.BType))
      continue;
    if (!target->Locate(unit.Bbq, unit.UserId, unit.BType))
      target->Append(unit.Bbq, unit.UserId, unit.BType, unit.UserName);
    target->CopyRecordFrom(*source);
  }
}

TReloadDataClass &GetReloadData() {
  static TReloadDataClass instance;
  return instance;
}

} // namespace exchange::load
