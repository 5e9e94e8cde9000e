/*
 * Replaces the old records of a summary unit that is sent again, and copies units between the data
 * sets "main", 外税, 国税 and 地税. The order is SetTask, SetUnit, RemoveResubmittedUnit before the new
 * data is stored, then CopyToTaxSets; handled_ ties the last two together. Children are found by
 * parent code under the unit report's tree index, records under its main index, so a walk switches
 * back when it is done. Tax kinds travel as bits, 4 for 外税, 2 for 国税 and 1 for 地税, and are merged
 * by OR.
 */
#include "exchange/load/reload_data.h"

#include <algorithm>

#include "exchange/access/task_access.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/units/report_row_copies.h"
#include "units/codes/unit_codes.h"

namespace exchange::load {

namespace {

const char *const kMain = "main";

// The unit report's record of (period, code, type) in a data set.
IRpReportData *UnitsOf(ITask &task, const std::string &dataSet) {
  IRpReport *units = task.GetUnitReport();
  return units ? units->GetDataOf(dataSet) : nullptr;
}

} // namespace

// Reads from the right end: the last digit is bit 0, and only a '1' sets a bit. "100" gives 4,
// "01" gives 1, and "110" gives 6, or 4 with highestOnly. Blank text gives 0.
int TaxKindBits(const std::string &text, bool highestOnly) {
  std::string digits = rtl::Trim(text);
  // Cutting to eight characters also keeps the unsigned padding length below from wrapping round.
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

// The inverse of TaxKindBits for a cell of the given width: bits 5 in width 3 give "101". Bits
// beyond the width are dropped, so 4 in width 2 gives "00".
std::string TaxKindsText(int bits, int width) {
  width = std::clamp(width, 0, 8);
  std::string text(static_cast<std::size_t>(width), '0');
  for (int b = 0; b < width; ++b)
    if (bits & (1 << b))
      text[static_cast<std::size_t>(width - 1 - b)] = '1';
  return text;
}

// Joins two two-place flags; an empty side yields to the other, and any other length leaves main's
// value. When both places end up set, 'A' marks the place that did not come from the set: main
// "10" with set "01" gives "A1", main "01" with set "10" gives "1A". If the set has no '1' at all,
// main's "11" stays.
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

// Takes the first unit report cell whose "Code" equals the task option. Without a match or a unit
// report the result is -1 with width 0, so the index must be tested before use.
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

// Turns the questions on again but keeps the remembered answers. Called after SetTask, it also
// brings back the re-report question that SetTask turned off at the top level.
void TReloadDataClass::ResetQuestions() {
  askReReport_ = true;
  askOverwrite_ = true;
}

bool TReloadDataClass::TopLevel() {
  return task_ && units::tUserIdFunc::AreaCodeOf(task_->GetOwnUserId()) == "000000";
}

void TReloadDataClass::SetTask(ITask *task) {
  task_ = task;
  // With the question off at the top level, this 1 is the answer IsReReported gives, so
  // re-reported units are replaced there without asking.
  reReportAnswer_ = 1;
  if (TopLevel())
    askReReport_ = false;
}

// Needs a task set before, as task_ is used unchecked. The flag cells are collected anew for each
// unit.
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
  flagCellOf_.clear();
  flagCells_.clear();
  IRpReport *units = task_->GetUnitReport();
  for (int i = 0; units && i < task_->GetReportCount(); ++i) {
    IRpReport *report = task_->GetReport(i);
    const std::string cell = report->GetProperty("addprops.JLCELLNAME");
    if (cell.empty())
      continue;
    const int index = units->IndexOfCellName(cell);
    flagCellOf_[report->GetName()] = index;
    // A set, so reports that share a flag cell have it merged once. A negative index may get in
    // here and is skipped where the cells are used.
    flagCells_.insert(index);
  }
}

// True when the unit already has units below it in "main" and the user, or the remembered answer,
// wants them replaced. A closed box, or no Ask handler, counts as "忽略".
bool TReloadDataClass::IsReReported() {
  if (!task_->GetBoolOption("IsSDMSReport") || task_->GetRegisterType() != 0)
    return false;
  ITaskDataset *current = task_->GetDataSetMgr()->GetCurrent();
  if (!current || !rtl::SameText(current->GetName(), kMain))
    return false;
  IRpReportData *units = task_->GetUnitReport()->GetData();
  // Under the tree index SeekUnit looks for a child of userId_, not for the unit itself. The main
  // index is restored before any return, since Locate elsewhere relies on it.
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
  // Lets the later CopyToTaxSets run; if the unit is not replaced, that call does nothing.
  handled_ = true;
  const std::pair<bool, const char *> sets[] = {
      {true, kMain}, {local_, "地税"}, {national_, "国税"}, {foreign_, "外税"}};
  for (const auto &[chosen, name] : sets)
    if (chosen) {
      // A fresh set for each data set, because the same unit codes occur in several of them.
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
    // DeleteSubtree may come here with the unit table on its tree index, while Locate needs the
    // main one.
    if (!data->UseMainIndex())
      throw rtl::Exception("can not use main tag!");
    // A unit can have many rows in one report, so it is located again after each delete until none
    // is left.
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
  // The unit's own summary record goes first. That takes it out of its parent's list of children,
  // which lets the parent's loop move on.
  DeleteUnitRecords(dataSet, userId, "9");
  IRpReportData *units = UnitsOf(*task_, dataSet);
  if (!units)
    return;
  if (!units->UseTreeIndex())
    throw rtl::Exception("can not uses tree tag");
  // Seeks the first child again each time, because the previous one has been deleted. Its code and
  // type are read before deleting moves the table.
  while (units->SeekUnit(bbq_, userId)) {
    const std::string child = units->GetUserId();
    const std::string type = units->GetBType();
    // A summary unit already visited is deleted without descending. The cycle ends, and the loop
    // still removes the record it found, so it cannot spin on it.
    if (type == "9" && !visited.count(child))
      DeleteSubtree(dataSet, child, visited);
    else
      DeleteUnitRecords(dataSet, child, type);
    // The deletes above left the table on its main index.
    units->UseTreeIndex();
  }
  units->UseMainIndex();
}

// Copies from the tax sets into "main", once for each handled unit: the flag is cleared first, so
// a second call does nothing.
void TReloadDataClass::CopyToTaxSets() {
  if (!handled_)
    return;
  handled_ = false;
  // At the top of an SDDQ task "main" is built again from the tax sets.
  const bool rebuild = sddq_ && TopLevel();
  if (rebuild) {
    std::set<std::string> visited;
    DeleteSubtree(kMain, userId_, visited);
  }
  std::vector<std::string> from;
  // One branch decides, foreign before national before local. With no kind set the list stays
  // empty and nothing is copied here.
  if (foreign_)
    from = {"国税", "地税"};
  else if (national_)
    from = {"外税", "地税"};
  else if (local_)
    from = {"外税", "国税"};
  const std::pair<const char *, const char *> kinds[] = {
      {"外税", "100"}, {"国税", "10"}, {"地税", "01"}};
  for (const auto &[set, kind] : kinds)
    if (std::find(from.begin(), from.end(), set) != from.end()) {
      std::set<std::string> visited;
      CopySubtree(set, userId_, kind, false, visited);
    }
  if (!rebuild)
    return;
  // The unit's own summary records and the units below it come back from
  // the set of each kind the package had, flags merged.
  const std::pair<bool, std::pair<const char *, const char *>> own[] = {
      {local_, {"地税", "01"}}, {national_, {"国税", "10"}}};
  for (const auto &[chosen, setKind] : own) {
    if (!chosen)
      continue;
    const auto &[set, kind] = setKind;
    IRpReportData *source = UnitsOf(*task_, set);
    if (source && source->Locate(bbq_, userId_, "9")) {
      // The fourth field is the parent: the unit is hung below the task's own unit.
      const TLoadUnit unit{bbq_, userId_, "9", task_->GetOwnUserId(), ""};
      for (int i = 0; i < task_->GetReportCount(); ++i)
        CopyReportBetweenSets(*task_->GetReport(i), set, kMain, unit);
      // The copy does not write UpId, so the parent is set afterwards, on a record located again
      // because copying moves the table.
      if (IRpReportData *main = UnitsOf(*task_, kMain); main && main->Locate(bbq_, userId_, "9"))
        main->SetUpId(unit.UpId);
    }
    std::set<std::string> visited;
    CopySubtree(set, userId_, kind, true, visited);
  }
}

// Copies the units below userId into "main", not userId itself. A unit "main" holds with a higher
// kind keeps its data unless the task is SDDQ, but its tax cell still gains the new kind: stored
// "100" (4) and kind "10" (2) copy nothing and leave "110" in a cell three wide.
void TReloadDataClass::CopySubtree(const std::string &from, const std::string &userId,
                                   const std::string &kind, bool flagMerging,
                                   std::set<std::string> &visited) {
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
  std::vector<TLoadUnit> children;
  for (bool found = source->SeekUnit(bbq_, userId); found;
       found = source->SeekNextUnit(bbq_, userId))
    children.push_back(
        {bbq_, source->GetUserId(), source->GetBType(), source->GetUpId(), source->GetUserName()});
  source->UseMainIndex();
  for (const TLoadUnit &child : children) {
    bool notLower = true;
    std::string merged = TaxKindsText(kindBits, taxWidth_);
    const bool inMain = main->Locate(bbq_, child.UserId, child.BType);
    if (inMain && taxCell_ >= 0) {
      const int stored = TaxKindBits(main->GetValue(taxCell_));
      notLower = kindBits >= stored;
      merged = TaxKindsText(kindBits | stored, taxWidth_);
    }
    if (notLower || sddq_)
      CopyChild(from, child, !notLower, flagMerging, sddq_ && inMain && flagMerging);
    // Written after the copy, which may have replaced the cell with the source's own kinds. Units
    // new to "main" keep what came with them.
    if (inMain && taxCell_ >= 0 && main->Locate(bbq_, child.UserId, child.BType))
      main->SetValue(taxCell_, merged);
    if (child.BType == "9")
      CopySubtree(from, child.UserId, kind, flagMerging, visited);
  }
}

namespace {

// The run-time tax type a report's display condition is evaluated for.
int RuntimeTaxType(const std::string &dataSet) {
  return dataSet == "国税" ? 1 : dataSet == "地税" ? 2 : dataSet == "外税" ? 3 : 0;
}

} // namespace

void TReloadDataClass::CopyChild(const std::string &from, const TLoadUnit &child, bool lower,
                                 bool flagMerging, bool merging) {
  IRpReportData *main = UnitsOf(*task_, kMain);
  IRpReportData *source = UnitsOf(*task_, from);
  std::map<int, std::string> mainFlags, setFlags;
  // Both sides' flags are read before copying, because copying the unit report overwrites those
  // cells in "main".
  if (merging)
    for (int cell : flagCells_) {
      if (cell < 0)
        continue;
      if (main->Locate(bbq_, child.UserId, child.BType))
        mainFlags[cell] = main->GetValue(cell);
      if (source->Locate(bbq_, child.UserId, child.BType))
        setFlags[cell] = source->GetValue(cell);
    }
  currentName_ = child.UserName;
  for (int i = 0; i < task_->GetReportCount(); ++i) {
    IRpReport &report = *task_->GetReport(i);
    if (sddq_ && flagMerging) {
      // Only the reports the tax set's office shows come over.
      task_->SetOption("runtimetaxtypeInt", std::to_string(RuntimeTaxType(from)));
      bool shown = false;
      try {
        // canDisplay is evaluated against the task option set just above, so the option is cleared
        // on the error path too; otherwise later evaluations would see this tax type.
        shown = report.GetBoolProperty("canDisplay");
      } catch (...) {
        task_->SetOption("runtimetaxtypeInt", "");
        throw;
      }
      task_->SetOption("runtimetaxtypeInt", "");
      // For a lower kind, the unit report record of a type "0" unit stays as "main" has it.
      if (!shown || (report.IsUnitReport() && child.BType == "0" && lower))
        continue;
    }
    // An empty function means overwrite without asking; the question is put only when the unit was
    // in "main" already.
    const TReportCopyResult result = CopyReportBetweenSets(
        report, from, kMain, {bbq_, child.UserId, child.BType, "", ""},
        merging ? std::function<bool()>([&] { return AskOverwrite(report, child.UserId); })
                : std::function<bool()>());
    // A report left as "main" holds it keeps its flag too.
    if (merging && result == rcDeclined)
      if (auto flag = flagCellOf_.find(report.GetName()); flag != flagCellOf_.end())
        setFlags.erase(flag->second);
  }
  if (!merging || !main->Locate(bbq_, child.UserId, child.BType))
    return;
  // A flag erased or never read comes in as an empty text, which MergeFlagValues resolves to the
  // other side.
  for (int cell : flagCells_)
    if (cell >= 0)
      main->SetValue(cell, MergeFlagValues(mainFlags[cell], setFlags[cell]));
}

// The answer is kept in overwriteAnswer_ and returned again for later reports and units once the
// box is ticked, until ResetQuestions. Closing the box keeps the data in "main"; "中止" raises
// before anything is remembered.
bool TReloadDataClass::AskOverwrite(IRpReport &report, const std::string &userId) {
  if (askOverwrite_ && task_->GetBoolOption("isSDDQReport")) {
    bool dontAsk = false;
    const int answer = Ask ? Ask("报表户：\"" + currentName_ + "(" + userId + ")\"的" +
                                     report.GetName() + "表数据已存在，是覆盖？",
                                 {"覆盖", "忽略", "中止"}, dontAsk)
                           : 0;
    if (answer == 3)
      throw rtl::ECancelException();
    overwriteAnswer_ = answer == 1;
    if (dontAsk)
      askOverwrite_ = false;
  }
  return overwriteAnswer_;
}

namespace {

// Appends the unit's record (or one of its rows) as a copy of the source's
// current record in one write: a program stopped meanwhile leaves the
// record whole or absent, never a blank record under the unit's key.
void AppendCopyBetweenSets(IRpReportData &target, IRpReportData &source, const TLoadUnit &unit) {
  taskmodel::TRpDataset *to = target.GetTable();
  taskmodel::TRpDataset *from = source.GetTable();
  // Without a table on both sides the record is appended and filled through the report interface
  // instead.
  if (!to || !from) {
    target.Append(unit.Bbq, unit.UserId, unit.BType, unit.UserName);
    target.CopyRecordFrom(source);
    return;
  }
  taskmodel::StartKeyRecordAppend(*to, {unit.Bbq, unit.UserId, unit.BType, {}, {}},
                                  {{taskmodel::UnitNameField, unit.UserName}});
  try {
    taskmodel::CopyRecordFields(*to->Handle(), *from->Handle());
  } catch (...) {
    // Gives up the half-filled append before the error goes on, so that it is not posted later.
    to->RefreshRecord();
    throw;
  }
  to->Post();
}

} // namespace

// The source is checked before the target is touched, so rcNotFound leaves the target alone. A
// planar report's rows are replaced as a whole, not merged.
TReportCopyResult CopyReportBetweenSets(IRpReport &report, const std::string &from,
                                        const std::string &to, const TLoadUnit &unit,
                                        const std::function<bool()> &overwrite) {
  if (report.IsPlanar()) {
    IRpReportData2 *source = report.GetData2Of(from);
    IRpReportData2 *target = report.GetData2Of(to);
    if (!source || !target || !source->LocateEx(unit.Bbq, unit.UserId, unit.BType, true))
      return rcNotFound;
    TReportCopyResult result = rcAppended;
    if (target->Locate(unit.Bbq, unit.UserId, unit.BType)) {
      if (overwrite && !overwrite())
        return rcDeclined;
      target->DeleteUnitRows();
      result = rcOverwritten;
    }
    // Located again so that the row walk starts at the unit, wherever the question and the
    // deletion left the source.
    if (source->LocateEx(unit.Bbq, unit.UserId, unit.BType, true))
      for (bool more = source->FirstRow(); more; more = source->NextRow())
        AppendCopyBetweenSets(*target, *source, {unit.Bbq, unit.UserId, unit.BType, "", ""});
    return result;
  }
  IRpReportData *source = report.GetDataOf(from);
  IRpReportData *target = report.GetDataOf(to);
  if (!source || !target || !source->Locate(unit.Bbq, unit.UserId, unit.BType))
    return rcNotFound;
  if (!target->Locate(unit.Bbq, unit.UserId, unit.BType)) {
    AppendCopyBetweenSets(*target, *source, unit);
    // Leaves the target on the new record for the caller.
    target->Locate(unit.Bbq, unit.UserId, unit.BType);
    return rcAppended;
  }
  // The unit report is overwritten without asking, so the question concerns data reports only.
  if (overwrite && !report.IsUnitReport() && !overwrite())
    return rcDeclined;
  target->CopyRecordFrom(*source);
  return rcOverwritten;
}

void CopyUnitBetweenSets(ITask &task, const std::string &from, const std::string &to,
                         const TLoadUnit &unit) {
  for (int i = 0; i < task.GetReportCount(); ++i) {
    IRpReport &report = *task.GetReport(i);
    // A unit that now has no rows keeps none in the copy either.
    if (CopyReportBetweenSets(report, from, to, unit) != rcNotFound || !report.IsPlanar())
      continue;
    IRpReportData2 *target = report.GetData2Of(to);
    if (target && target->Locate(unit.Bbq, unit.UserId, unit.BType))
      target->DeleteUnitRows();
  }
}

// One instance for the whole program: the task, the unit and silenced questions carry over from
// one use to the next.
TReloadDataClass &GetReloadData() {
  static TReloadDataClass instance;
  return instance;
}

} // namespace exchange::load
