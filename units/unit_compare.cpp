/*
 * Compares the units of the current period with those of another period or of the unit list, and
 * brings the current period into line by inserting or deleting records. Refresh reads both sides
 * into memory, indexes them by padded code and type, and keeps the differences as rows that
 * ListText prints. InsertRows and DeleteRows act on rows handed in, while InsertAll and DeleteAll
 * read the tables afresh and need no Refresh before them. None of the four updates the kept rows,
 * so a Refresh has to follow before they show the new state. All inserting ends in
 * InsertUnitRecord, which writes to the tables of the other reports too.
 */
#include "units/list/unit_compare.h"

#include <algorithm>
#include <map>

#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "units/records/key_record_count.h"
#include "units/record_helpers.h"
#include "units/list/user_list.h"

namespace units {

namespace {

constexpr const char *kListRule = "*************************************************************";
constexpr const char *kGroupRule = "-------------------------------------------------------------";

std::string UnitTablePath(const taskmodel::TTask &task, const std::string &report) {
  return task.Paths().DataSetPath() + report + ".dbf";
}

// The table of the report refuses a new record: the engine's message goes
// and the system's own is raised.
void StartUnitAppend(taskmodel::TRpDataset &table, bool blank) {
  try {
    // Exactly one of the two flags is set. Without a blank record the current one is copied, so
    // the caller must already stand on the source record.
    table.AppendStart(blank, !blank);
  } catch (const rtl::Exception &) {
    table.Engine().ErrorCodeSet(0);
    throw rtl::Exception(UnitAppendStartFailedText);
  }
}

// Every type but "9" counts as a base unit. A row carries only this caption, so TypeCode can give
// back nothing finer than "9" or "0".
std::string UnitTypeCaption(const std::string &type) {
  return type == "9" ? SummaryUnitCaption : BaseUnitCaption;
}

} // namespace

std::string TUnitChange::TypeCode() const {
  return Btype == SummaryUnitCaption ? "9" : "0";
}

// The members are filled by position in brace lists, so their order matters. RecNo stays 0 for
// units that come from the unit list; only DeleteAll uses it.
struct TUnitCompare::TPeriodUnit {
  std::string Code, Type, Name, Upid;
  long RecNo = 0;
};

// The current period and the code width are copied here; an object made before the task changes
// its period goes on working with the old one.
TUnitCompare::TUnitCompare(taskmodel::TTask &task, xbase::Code4 &engine, std::string comparePeriod)
    : task_(task), engine_(engine), current_(task.Context().CurrentBbq),
      compare_(std::move(comparePeriod)), width_(task.Options().Option.UnitCodeWidth()) {}

bool TUnitCompare::UserListExists() const {
  return fs::FileExists(task_.Paths().UserListPath());
}

void TUnitCompare::OpenUnitTable(taskmodel::TRpDataset &table) const {
  table.OpenFile(UnitTablePath(task_, task_.UnitReportName));
  // The seeks by period and by unit key need this tag, so it is set before any caller searches.
  table.SetTag(taskmodel::MainIndexTag);
}

// Walks the records whose key begins with the padded period and returns them as a finished vector.
// Callers can therefore move the table freely while they go through the result.
std::vector<TUnitCompare::TPeriodUnit> TUnitCompare::ReadPeriod(taskmodel::TRpDataset &table,
                                                                const std::string &period,
                                                                lib::IProgress *progress) const {
  std::vector<TPeriodUnit> units;
  const std::string key = PadBbqKey(period);
  for (bool found = table.Seek(key); found; found = table.SeekNext(key)) {
    units.push_back({GetRecordUserId(table), PadBtypeKey(GetRecordBtype(table)),
                     GetRecordUserName(table), GetRecordUpid(table), table.RecNo()});
    lib::StepProgress(progress);
  }
  return units;
}

// Tries the periods in the order of the task's list and skips the current one. An empty answer
// means no period holds the unit, and InsertUnitRecord then starts from a blank record. The search
// moves the table's record.
std::string TUnitCompare::FirstPeriodHolding(taskmodel::TRpDataset &table, const std::string &code,
                                             const std::string &type) const {
  for (int i = 0; i < task_.BbqList.Count(); ++i)
    if (task_.BbqList[i] != current_ && SeekUnitRecord(table, task_.BbqList[i], code, type, width_))
      return task_.BbqList[i];
  return {};
}

namespace {

// A period's (or the unit list's) units by key, for the look-ups.
using TUnitIndex = std::map<std::string, std::pair<std::string, std::string>>; // name, upid

// Both sides of the comparison and the parent look-up build their keys here; the padding makes a
// code from the unit list equal to the same code from the table.
std::string UnitIndexKey(const std::string &code, const std::string &type, int width) {
  return PadToWidth(code, width) + PadBtypeKey(type);
}

} // namespace

void TUnitCompare::Refresh(TUnitCompareShow show, lib::IProgress *progress) {
  // Emptied before anything can throw, so a failed or stopped comparison leaves no old rows
  // behind.
  rows_.clear();
  added_ = removed_ = 0;
  const bool withList = compare_.empty();
  if (withList && !UserListExists())
    throw rtl::Exception(NoUnitListText);
  taskmodel::TRpDataset table(engine_);
  OpenUnitTable(table);

  TUnitIndex currentUnits, otherUnits;
  auto index = [this](TUnitIndex &into, const std::string &code, const std::string &type,
                      const std::string &name, const std::string &upid) {
    // emplace keeps the first entry when a key comes twice.
    into.emplace(UnitIndexKey(code, type, width_), std::make_pair(name, upid));
  };
  // Gone units walk the compare side, new ones the current period.
  std::vector<TPeriodUnit> other;
  // The range counts the table records to be read, one step each; loading the unit list makes no
  // steps and so adds nothing.
  if (progress)
    progress->SetRange(
        0,
        static_cast<int32_t>(CountKeyRecords(table, PadBbqKey(current_)) +
                             (withList ? 0 : CountKeyRecords(table, PadBbqKey(compare_)))),
        1, 0);
  const std::vector<TPeriodUnit> current = ReadPeriod(table, current_, progress);
  for (const TPeriodUnit &u : current)
    index(currentUnits, u.Code, u.Type, u.Name, u.Upid);
  if (withList) {
    TUserList list(width_, &engine_);
    list.LoadUnits(task_.Paths().UserListPath(), "");
    for (int i = 0; i < list.UnitCount(); ++i) {
      const TUser &u = *list.UnitAt(i);
      // A list unit without a type is taken as a base unit, as InsertAll does too.
      other.push_back({u.UserId, PadBtypeKey(u.Btype.empty() ? "0" : u.Btype), u.UserName, u.Upid});
    }
  } else {
    other = ReadPeriod(table, compare_, progress);
  }
  for (const TPeriodUnit &u : other)
    index(otherUnits, u.Code, u.Type, u.Name, u.Upid);

  const std::string ownCode = task_.RegInfo.UserId;
  const std::string ownName = task_.RegInfo.UserName;
  // Looks for the parent as a summary unit on the unit's own side first, and on the other side
  // only when everything is shown. Failing that, the task's own unit gives its name, and otherwise
  // the parent code itself stands in.
  auto parentName = [&](const std::string &upid, const TUnitIndex &first,
                        const TUnitIndex &second) {
    for (const TUnitIndex *source : {&first, show == ucAll ? &second : nullptr}) {
      if (!source)
        continue;
      const auto found = source->find(UnitIndexKey(upid, "9", width_));
      if (found != source->end())
        return found->second.first;
    }
    return !upid.empty() && upid == ownCode ? ownName : upid;
  };
  auto addRow = [&](const TPeriodUnit &u, bool added, const TUnitIndex &first,
                    const TUnitIndex &second) {
    rows_.push_back({u.Code, u.Name, UnitTypeCaption(u.Type), u.Upid,
                     parentName(u.Upid, first, second), added});
    ++(added ? added_ : removed_);
  };
  // Gone units are those of the other side with no key in the current period. A kind that is not
  // shown is not counted either: with ucAddedOnly the removed count stays 0.
  if (show != ucAddedOnly)
    for (const TPeriodUnit &u : other)
      if (!currentUnits.count(UnitIndexKey(u.Code, u.Type, width_)))
        addRow(u, false, otherUnits, currentUnits);
  if (show != ucRemovedOnly)
    for (const TPeriodUnit &u : current)
      if (!otherUnits.count(UnitIndexKey(u.Code, u.Type, width_)))
        addRow(u, true, currentUnits, otherUnits);
  const int width = width_;
  std::stable_sort(rows_.begin(), rows_.end(), [width](const TUnitChange &a, const TUnitChange &b) {
    // The code is padded before the type is joined on, so a short code cannot run into the type
    // and sort among longer ones.
    return PadToWidth(a.UserId, width + 2) + a.Btype < PadToWidth(b.UserId, width + 2) + b.Btype;
  });
}

std::string TUnitCompare::ListText() const {
  // Pointers are sorted instead of the rows, which keeps the order that Rows() promises.
  std::vector<const TUnitChange *> order;
  for (const TUnitChange &row : rows_)
    order.push_back(&row);
  const int width = width_;
  auto key = [width](const TUnitChange &r) {
    // Below one parent the new units ("0") come before the gone ones ("1"), each kind by code and
    // type.
    return PadToWidth(r.Upid, width) + (r.Added ? "0   " : "1   ") +
           PadToWidth(r.UserId, width + 2) + r.Btype;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](const TUnitChange *a, const TUnitChange *b) { return key(*a) < key(*b); });
  std::string text = std::string(kListRule) + "\r\n" +
                     "单位代码     单位名称      单位类型      增减类型\r\n" + kListRule + "\r\n";
  std::string upid;
  for (const TUnitChange *row : order) {
    // A heading is due when the parent differs from the row before; this relies on the parent
    // leading the sort key.
    if (row->Upid != upid) {
      upid = row->Upid;
      text += std::string(kGroupRule) + "\r\n" + row->Upid + "\t" + row->UpName + "\r\n" +
              kGroupRule + "\r\n";
    }
    text += row->UserId + "\t" + row->UserName + "\t" + row->Btype + "\t" +
            (row->Added ? "增加" : "减少") + "\r\n";
  }
  return text;
}

int TUnitCompare::InsertRows(const std::vector<TUnitChange> &rows) {
  // The sources are found before anything is added.
  std::vector<std::pair<const TUnitChange *, std::string>> inserts;
  {
    taskmodel::TRpDataset table(engine_);
    OpenUnitTable(table);
    for (const TUnitChange &row : rows)
      if (!row.Added)
        inserts.emplace_back(&row, FirstPeriodHolding(table, row.UserId, row.TypeCode()));
  }
  for (const auto &[row, source] : inserts)
    InsertUnitRecord(task_, engine_, current_, row->UserId, source, row->UserName, row->TypeCode(),
                     row->Upid);
  return static_cast<int>(inserts.size());
}

int TUnitCompare::InsertAll() {
  // A missing list gives 0 here, whereas Refresh raises an error for it.
  const bool withList = compare_.empty();
  if (withList && !UserListExists())
    return 0;
  std::vector<std::pair<TPeriodUnit, std::string>> inserts;
  {
    taskmodel::TRpDataset table(engine_);
    OpenUnitTable(table);
    if (withList) {
      TUserList list(width_, &engine_);
      list.LoadUnits(task_.Paths().UserListPath(), "");
      for (int i = 0; i < list.UnitCount(); ++i) {
        const TUser &u = *list.UnitAt(i);
        const std::string type = PadBtypeKey(u.Btype.empty() ? "0" : u.Btype);
        // Only units without a record in the current period are taken; the target is checked in
        // the table itself, not in the rows of the last Refresh.
        if (!SeekUnitRecord(table, current_, u.UserId, type, width_))
          inserts.push_back(
              {{u.UserId, type, u.UserName, u.Upid}, FirstPeriodHolding(table, u.UserId, type)});
      }
    } else {
      for (const TPeriodUnit &u : ReadPeriod(table, compare_, nullptr))
        if (!SeekUnitRecord(table, current_, u.Code, u.Type, width_))
          inserts.push_back({u, compare_});
    }
  }
  for (const auto &[u, source] : inserts)
    InsertUnitRecord(task_, engine_, current_, u.Code, source, u.Name, u.Type, u.Upid);
  return static_cast<int>(inserts.size());
}

int TUnitCompare::DeleteRows(const std::vector<TUnitChange> &rows) {
  taskmodel::TRpDataset table(engine_);
  OpenUnitTable(table);
  int count = 0;
  // Gone units have no record in the current period and are passed over. The seek puts the table
  // on the record that Delete then removes.
  for (const TUnitChange &row : rows)
    if (row.Added && SeekUnitRecord(table, current_, row.UserId, row.TypeCode(), width_)) {
      table.Delete();
      table.Flush();
      ++count;
    }
  table.Unlock();
  return count;
}

int TUnitCompare::DeleteAll() {
  taskmodel::TRpDataset table(engine_);
  OpenUnitTable(table);
  std::vector<long> doomed;
  const bool withList = compare_.empty();
  TUserList list(width_, &engine_);
  if (withList) {
    // Must come before the walk: measured against a list that was never loaded, every unit of the
    // period would look new and be deleted.
    if (!UserListExists())
      return 0;
    list.LoadUnits(task_.Paths().UserListPath(), "");
  }
  // First the record numbers are collected, then the records deleted, so neither the seeks in the
  // compare period nor the deletions disturb the search.
  for (const TPeriodUnit &u : ReadPeriod(table, current_, nullptr)) {
    const bool kept = withList ? list.FindUnit(u.Code, u.Type) != nullptr
                               : SeekUnitRecord(table, compare_, u.Code, u.Type, width_);
    if (!kept)
      doomed.push_back(u.RecNo);
  }
  for (long recNo : doomed)
    if (table.GotoBookmark(recNo)) {
      table.Delete();
      table.Flush();
    }
  table.Unlock();
  return static_cast<int>(doomed.size());
}

void InsertUnitRecord(taskmodel::TTask &task, xbase::Code4 &engine, const std::string &period,
                      const std::string &code, const std::string &sourcePeriod,
                      const std::string &name, const std::string &type,
                      const std::string &parentCode) {
  const int width = task.Options().Option.UnitCodeWidth();
  {
    taskmodel::TRpDataset units(engine);
    units.OpenFile(UnitTablePath(task, task.UnitReportName));
    units.SetTag(taskmodel::MainIndexTag);
    // A successful seek leaves the table on the source record, which the append then copies. The
    // setters below replace period, code, parent, type and name; the other fields keep the
    // source's values.
    const bool copy =
        !sourcePeriod.empty() && SeekUnitRecord(units, sourcePeriod, code, type, width);
    StartUnitAppend(units, !copy);
    SetRecordBbq(units, period);
    SetRecordUserId(units, code);
    SetRecordUpid(units, parentCode);
    SetRecordBtype(units, type);
    SetRecordUserName(units, name);
    units.Post();
    engine.ErrorCodeSet(0);
  }
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    const std::string &report = task.DataReports.Name(i);
    const taskmodel::TTaskReport *entry = task.DataReports.Report(i);
    // The unit table has its record already and would get a second one. The audit note report is
    // left out as well as the check-detail report, and so is a report without a table file. A
    // report with no entry object still gets its record.
    if ((entry && !entry->IsDataReport()) || gbk::SameText(report, task.UnitReportName) ||
        gbk::SameText(report, task.Options().AuditDetailRpt) ||
        gbk::SameText(report, taskmodel::AuditNoteReportName) ||
        !fs::FileExists(UnitTablePath(task, report)))
      continue;
    taskmodel::TRpDataset table(engine);
    table.OpenFile(UnitTablePath(task, report));
    StartUnitAppend(table, true);
    SetRecordBbq(table, period);
    SetRecordUserId(table, code);
    SetRecordBtype(table, type);
    table.Post();
    engine.ErrorCodeSet(0);
  }
}

} // namespace units
