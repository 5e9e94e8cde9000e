/*
 * Keeps a list of unit-code changes and carries it out. Entries come in through AddUnitCodeChange,
 * which checks them, or from text lines, and each holds a state that RunUnitCodeChanges moves from
 * waiting through running to done or failed. The run turns an entry into a TUnitCodeChange and
 * hands it to the caller's apply function once per data set. TDataSetTables opens such a set's
 * tables, and its Tables() result is what ApplyUnitCodeChangeEverywhere works on.
 */
#include "units/codes/batch_unit_recode.h"

#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/units/unit_records.h"

namespace units {

std::string UpdateStateText(int state) {
  switch (state) {
  case usWaiting:
    return "等待开始";
  case usRunning:
    return "正在修改...";
  case usDone:
    return "修改成功";
  default:
    return "失败";
  }
}

void TUpdateUserinfos::Add(const std::string &srcid, const std::string &dstid,
                           const std::string &username) {
  items_.push_back({srcid, dstid, username, usWaiting});
}

// An index outside the list, such as -1 for no selection, is ignored.
void TUpdateUserinfos::Delete(int i) {
  if (i >= 0 && i < Count())
    items_.erase(items_.begin() + i);
}

int TUpdateUserinfos::IndexOf(const std::string &value) const {
  for (int i = 0; i < Count(); ++i) {
    const TUpdateUserinfo &item = At(i);
    if (gbk::SameText(item.srcid, value) || gbk::SameText(item.dstid, value) ||
        gbk::SameText(item.username, value))
      return i;
  }
  return -1;
}

void TUpdateUserinfos::LoadFromFile(const std::string &fileName) {
  rtl::TStringList lines;
  lines.LoadFromFile(fileName);
  // The text form carries no state, so loaded entries start as waiting and the next run takes them
  // even if they were done when saved.
  for (int i = 0; i < lines.Count(); ++i)
    if (!rtl::Trim(lines[i]).empty())
      items_.push_back(ParseUnitCodeChangeLine(lines[i]));
}

void TUpdateUserinfos::SaveToFile(const std::string &fileName) const {
  rtl::TStringList lines;
  for (const TUpdateUserinfo &item : items_)
    lines.Add(UnitCodeChangeLine(item));
  lines.SaveToFile(fileName);
}

TUpdateUserinfo ParseUnitCodeChangeLine(const std::string &text) {
  TUpdateUserinfo change;
  const std::string line = rtl::Trim(text);
  // A name may hold ">"; a code never holds a bracket, so the arrow is the
  // last ">" with no ")" after it.
  std::size_t arrow = gbk::FindLast(line, '>');
  // "001(A>B)" has its last ">" inside the name: the rest "B)" holds a bracket, so the line counts
  // as having no new code. "001(A>B)>002" gives 002.
  if (arrow != std::string::npos && gbk::Find(line.substr(arrow + 1), ')') != std::string::npos)
    arrow = std::string::npos;
  const std::string before = line.substr(0, arrow);
  change.dstid = arrow == std::string::npos ? std::string() : line.substr(arrow + 1);
  // The first "(" and the last ")" bound the name, so it may hold brackets itself: "001(A(B))>002"
  // gives the name "A(B)".
  const std::size_t open = gbk::Find(before, '(');
  const std::size_t close = gbk::FindLast(before, ')');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    change.srcid = before.substr(0, open);
    change.username = before.substr(open + 1, close - open - 1);
  } else {
    change.srcid = before;
  }
  return change;
}

std::string UnitCodeChangeLine(const TUpdateUserinfo &change) {
  return change.srcid + "(" + change.username + ")>" + change.dstid;
}

void AddUnitCodeChange(TUpdateUserinfos &list, const std::string &oldCode,
                       const std::string &newCode, const std::string &name) {
  const std::string from = rtl::Trim(oldCode), to = rtl::Trim(newCode);
  if (from.empty())
    throw rtl::Exception(OldCodeEmptyText);
  if (to.empty())
    throw rtl::Exception(NewCodeEmptyText);
  // An exact comparison, so a change of case alone, "a1" to "A1", passes here, while the duplicate
  // checks below ignore case.
  if (from == to)
    throw rtl::Exception(CodesEqualText);
  for (int i = 0; i < list.Count(); ++i) {
    if (gbk::SameText(list.At(i).srcid, from))
      throw rtl::Exception("旧代码" + from + "已存在!");
    if (gbk::SameText(list.At(i).dstid, to))
      throw rtl::Exception("新代码" + to + "已存在,可能导致代码重复!");
  }
  list.Add(from, to, rtl::Trim(name));
}

void ModifyUnitCodeChange(TUpdateUserinfos &list, int row, const std::string &newCode,
                          const std::string &name) {
  if (row < 0 || row >= list.Count())
    throw rtl::Exception(NoRowToModifyText);
  if (rtl::Trim(newCode).empty())
    throw rtl::Exception(NewCodeEmptyText);
  list.At(row).dstid = newCode;
  list.At(row).username = name;
}

taskmodel::TUnitCodeChange UnitCodeChangeOf(const TUpdateUserinfo &entry, int mode) {
  taskmodel::TUnitCodeChange change;
  change.OldId = entry.srcid;
  change.NewId = entry.dstid;
  change.Btype = "0";
  change.OldName = entry.username;
  // In mode 1 the taxpayer code is the same before and after: 001(A)>002 gives OldId 001 and NewId
  // 002, both taxpayer codes 001 and the new credit code 002.
  if (mode == 1) {
    change.CheckName = true;
    change.OldTaxpayerCode = change.NewTaxpayerCode = entry.srcid;
    change.NewCreditCode = entry.dstid;
  }
  return change;
}

void RunUnitCodeChanges(TUpdateUserinfos &list, int mode, const std::vector<std::string> &sets,
                        const TBatchRecodeApply &apply, const TBatchRecodeLog &log,
                        const std::function<void(int row)> &stateChanged) {
  if (list.Count() == 0)
    throw rtl::Exception(NoChangesText);
  auto tell = [&](int row) {
    if (stateChanged)
      stateChanged(row);
  };
  for (int row = 0; row < list.Count(); ++row) {
    // The reference points into the list's vector, so the callbacks must not add or delete entries
    // while the run is on.
    TUpdateUserinfo &entry = list.At(row);
    if (entry.state == usDone)
      continue;
    entry.state = usRunning;
    tell(row);
    const taskmodel::TUnitCodeChange change = UnitCodeChangeOf(entry, mode);
    for (std::size_t s = 0; s < sets.size(); ++s) {
      const std::string runLine = entry.srcid + "@" + sets[s] + "-->" + entry.dstid;
      log(runLine, false);
      std::vector<std::string> problems;
      try {
        apply(sets[s], change, [&](const std::string &line) { problems.push_back(line); });
      } catch (const rtl::Exception &e) {
        entry.state = usFailed;
        log(runLine + ":" + e.Message, true);
      }
      if (s == 0 && !problems.empty())
        entry.state = usFailed;
      for (const std::string &line : problems)
        log(line, true);
    }
    // A failure in one of the sets has replaced usRunning by now and nothing sets it back, so
    // later successes cannot turn the entry into done.
    if (entry.state == usRunning)
      entry.state = usDone;
    tell(row);
  }
}

TDataSetTables::TDataSetTables(xbase::Code4 &engine, const std::string &setFolder,
                               const std::vector<const taskmodel::TReport *> &reports,
                               const taskmodel::TReport &unitReport)
    : unitReport_(unitReport) {
  for (const taskmodel::TReport *report : reports) {
    // The name is appended as is, so setFolder must end with its separator.
    const std::string path = setFolder + report->Name + ".dbf";
    if (!fs::FileExists(path))
      continue;
    auto table = std::make_unique<taskmodel::TRpDataset>(engine);
    table->OpenFile(path);
    table->SetTag(taskmodel::MainIndexTag);
    // The unit report is recognised by address: the caller must pass the same object that stands
    // in reports, as an equal copy would leave unitTable_ null. The raw pointer survives growth of
    // tables_, since only the owning pointers move.
    if (report == &unitReport)
      unitTable_ = table.get();
    tables_.push_back(std::move(table));
  }
}

TDataSetTables::~TDataSetTables() = default;

// The result points to tables this object owns, so it must not outlive the object.
taskmodel::TUnitCodeTables TDataSetTables::Tables(int unitCodeWidth, int bbqKind) const {
  taskmodel::TUnitCodeTables tables;
  tables.UnitReport = &unitReport_;
  tables.UnitTable = unitTable_;
  for (const auto &table : tables_)
    tables.ReportTables.push_back(table.get());
  tables.UnitCodeWidth = unitCodeWidth;
  tables.BbqKind = bbqKind;
  return tables;
}

void ApplyUnitCodeChangeEverywhere(const taskmodel::TUnitCodeTables &tables,
                                   const taskmodel::TUnitCodeChange &change) {
  if (!tables.UnitTable)
    return;
  rtl::TStringList periods;
  taskmodel::CollectTablePeriods(*tables.UnitTable, tables.BbqKind, periods);
  std::vector<std::string> codes;
  for (int i = 0; i < periods.Count(); ++i)
    codes.push_back(periods[i]);
  // One call takes all the periods, so the change succeeds or fails for the set as a whole, not
  // period by period.
  taskmodel::ChangeUnitCodes(tables, codes, change);
}

} // namespace units
