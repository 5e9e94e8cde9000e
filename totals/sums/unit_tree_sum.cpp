/*
 * Totals a summary unit from its lower units' stored records and, when asked, re-totals the
 * summary units below it first or carries the sums up to its ancestors. SumUnitTree lists the
 * units to total, lowest first, and calls SumUnitSubtree for each; that gathers values in slots_
 * and passes them to SumIntoUnit, which checks them before it writes. slots_ is one shared set of
 * running sums, so a recursive run has to save and restore them. SumBaseUnitsAhead fills ahead_
 * with sums read in bulk. OpenUnitTable must succeed before units_, bbq_ or width_ is used.
 */
#include "totals/sums/unit_tree_sum.h"

#include "totals/sums/planar_unit_sum.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "calc/task/task_calc.h"
#include "common/tables/xbase_field_read.h"
#include "common/text/text_routines.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/index4.h"
#include "sheet/model/sheet/sheet_edit_state.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "units/list/user_list.h"
#include "units/records/prefix_records.h"

namespace totals {

namespace {

// A table without the field gives empty text, so optional fields need no test by the caller.
std::string SumFieldText(taskmodel::TRpDataset &table, const char *name) {
  return table.FieldByName(name) ? rtl::Trim(table.GetFieldText(name)) : std::string();
}

// A cell as a clerk knows it: its row's label, else its title or field.
std::string SumCellCaption(const taskmodel::TDataCell &cell) {
  const std::string label = rtl::Trim(cell.DetailName);
  return label.empty() ? cell.TitleOrFieldName() : label;
}

} // namespace

// The text comes back even when it does not fit, so that the message can show it. A numeric field
// of length 5 with 2 decimals takes 99.99 (5 characters) but not 123.45 (6); a minus sign uses up
// a place too.
std::string SumStoredText(xbase::Field4 &field, long double sum, bool &fits) {
  double value = static_cast<double>(sum);
  if (value == 0)
    value = 0; // no negative zero
  const char type = static_cast<char>(xbase::f4type(&field));
  std::string text;
  // Narrowing to double can turn a huge long double into infinity, which fits no field type.
  fits = std::isfinite(value);
  if (type == 'N' || type == 'F') {
    text = rtl::FloatToFixedText(value, common::FieldDecimals(&field));
    fits = fits && static_cast<long>(text.size()) <= common::FieldLength(&field);
  } else {
    text = rtl::FloatToStr(value);
    if (type == 'I')
      fits = fits && std::fabs(value) <= 2147483647.0;
  }
  return text;
}

void RaiseSumTooWide(const std::string &unit, const std::string &report,
                     const taskmodel::TDataCell &cell, const std::string &text) {
  throw rtl::Exception(
      sheet::model::FillPlaceholders(SumTooWideText, {unit, report, SumCellCaption(cell), text}));
}

// The first condition that holds decides the message. SumUnitTree and RunUnitSum call this before
// they open or change anything.
void CheckSumWritable(const taskmodel::TTask &task) {
  if (task.Options().InProtect)
    throw rtl::Exception(sheet::model::ProtectedTaskText);
  if (task.IsReadonlyLogin())
    throw rtl::Exception(sheet::model::ReadonlyUserText);
  if (task.Context().IsSameUnitDataSet() && !sheet::model::IsWritableSameUnitSet(task.DataSetName))
    throw rtl::Exception(sheet::model::ReadonlyDataSetText);
}

std::vector<taskmodel::TReport *> TaskDataReports(taskmodel::TTask &task) {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i)))
      reports.push_back(report);
  return reports;
}

std::vector<taskmodel::TReport *> SummedReports(const std::vector<taskmodel::TReport *> &reports) {
  std::vector<taskmodel::TReport *> out;
  for (taskmodel::TReport *report : reports) {
    if (!report || report->HasNoTable() || !report->IsDataReport())
      continue;
    // Variable-length tables listing every lower unit's rows are listed,
    // not totalled; a list of the lower units' totals needs a total row.
    if (report->IsPlanar() && (!TPlanarUnitSum::TakesPart(*report) ||
                               (report->D2GatherType == 2 && !report->HasPlanarSumRow())))
      continue;
    // The unit report passes even when it is not marked for summing. A fixed report without a
    // single summed cell passes too: its slot has no sums, yet SumIntoUnit still makes sure the
    // summary unit has a record in its table.
    if (report->IsAutoSum || report->IsUnitReportName())
      out.push_back(report);
  }
  return out;
}

// The unit count or one variable-length report is enough by itself; a fixed report counts only if
// at least one of its cells is summed.
bool SumsAnything(taskmodel::TTask &task) {
  if (task.UnitCountCell)
    return true;
  for (taskmodel::TReport *report : SummedReports(TaskDataReports(task))) {
    if (report->IsPlanar())
      return true;
    for (taskmodel::TDataCell *cell : report->DataCells)
      if (cell && cell->IsAutoSum())
        return true;
  }
  return false;
}

// One report's sums for the summary unit being totalled.
struct TUnitTreeSum::TReportSlot {
  struct TSum {
    taskmodel::TDataCell *Cell = nullptr;
    // Reads and writes whatever record is current in its table, so the table must be positioned
    // before each use.
    xbase::Field4 *Field = nullptr;
    long double Value = 0;
  };
  taskmodel::TReport *Report = nullptr;
  taskmodel::TReportTable *Table = nullptr;
  // The unit report's sums lie in the unit's own record: they are read through units_ and written
  // together with the unit count, without a lookup by key.
  bool IsUnitReport = false;
  std::vector<TSum> Sums;
};

TUnitTreeSum::TUnitTreeSum(calc::TTaskCalc &calc, units::TUserList *userList,
                           lib::IProgress *progress)
    : calc_(calc), task_(calc.Task()), userList_(userList), progress_(progress) {}

TUnitTreeSum::~TUnitTreeSum() = default;

// With levelsUp and unit C under B under A, the order is C, B, A, so each ancestor reads the sums
// just written below it. retotalLower reaches only below the start unit. Nothing is summed when
// the unit table is not open or the start unit has no summary record.
void TUnitTreeSum::SumUnitTree(const std::vector<taskmodel::TReport *> &reports,
                               const std::string &unitCode, bool levelsUp, bool retotalLower) {
  CheckSumWritable(task_);
  SummaryAdded = false;
  Totalled.clear();
  if (!OpenUnitTable())
    return;
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task_, task_.UnitReportName);
  taskmodel::TReportTable *unitTable = calc_.Tables().TableOf(*unitReport);

  slots_.clear();
  planar_.clear();
  for (taskmodel::TReport *report : SummedReports(reports)) {
    taskmodel::TReportTable *table =
        report == unitReport ? unitTable : calc_.Tables().TableOf(*report);
    if (!table || !table->IsOpen())
      continue;
    if (report->IsPlanar()) {
      planar_.push_back({report, table});
      continue;
    }
    TReportSlot slot;
    slot.Report = report;
    slot.Table = table;
    slot.IsUnitReport = report == unitReport;
    // A summed cell whose field the table lacks gets no entry and is left out without a message.
    for (taskmodel::TDataCell *cell : report->DataCells)
      if (cell && cell->IsAutoSum())
        if (xbase::Field4 *field = table->Table().FieldByName(cell->FieldName()))
          slot.Sums.push_back({cell, field, 0});
    slots_.push_back(std::move(slot));
  }

  auto cells = task_.Context().WithValuesInCells(false);
  taskmodel::TRpDataset &units = *units_;
  units.SetTag(taskmodel::MainIndexTag);
  std::vector<long> walk;
  std::string code = unitCode;
  // The summary records that exist, climbing while levels up is asked.
  while (taskmodel::SeekUnitKeyInTable(units, bbq_, code, SummaryType, width_)) {
    const long record = units.RecordNumber();
    // A record met twice means the parent codes form a circle; without this test the climb would
    // never end.
    if (std::find(walk.begin(), walk.end(), record) != walk.end())
      throw rtl::Exception(CycleMessage());
    walk.push_back(record);
    code = SumFieldText(units, taskmodel::UpidField);
    if (!levelsUp)
      break;
  }
  // The climb stopped at the first parent code without a summary record; WalkUp goes on from there
  // and may create it. A start unit without a record is not created.
  if (levelsUp && !walk.empty())
    WalkUp(code, walk);
  if (walk.empty())
    return;

  // Puts the index back also when a cycle or a sum that is too wide throws out of the walk.
  struct TMainIndexBack {
    taskmodel::TRpDataset &Table;
    ~TMainIndexBack() { Table.SetTag(taskmodel::MainIndexTag); }
  } back{units};
  if (progress_) {
    progress_->SetMessage(SummingText);
    progress_->SetRange(0, 0, 1, 0);
  }
  // The sums made ahead are indexed by position in slots_, which each run rebuilds, so none may
  // survive from an earlier run.
  ahead_.clear();
  if (retotalLower)
    SumBaseUnitsAhead(walk.front());
  // Only the start unit descends again; the ancestors take the summary records below them as
  // stored.
  for (std::size_t i = 0; i < walk.size(); ++i)
    SumUnitSubtree(walk[i], i == 0 && retotalLower);
  ahead_.clear();
  units.SetTag(taskmodel::MainIndexTag);
  // Leaves the unit table on the topmost unit totalled.
  units.GotoRecNo(walk.back());

  // Computed cells of the totalled units follow their new sums.
  std::vector<taskmodel::TReport *> fixed;
  for (int i = 0; i < task_.DataReports.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task_, task_.DataReports.Name(i)))
      if (!report->IsPlanar() && !report->HasNoTable())
        fixed.push_back(report);
  // Totalled lists lower units before the units above them, since a record is added only after its
  // own sums are written. The reports are all fixed ones of the task, not just those passed in.
  calc_.CalculateUnitRecords(Totalled, fixed, {});
  units.SetTag(taskmodel::MainIndexTag);
  units.GotoRecNo(walk.back());
}

bool TUnitTreeSum::OpenUnitTable() {
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task_, task_.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc_.Tables().TableOf(*unitReport) : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return false;
  units_ = &unitTable->Table();
  bbq_ = task_.Context().CurrentBbq;
  width_ = calc_.Tables().Options().UnitCodeWidth;
  return true;
}

// Name and option are written only if the unit table has those fields, and a null option is not
// written at all. SummaryAdded is set here and cleared at the start of SumUnitTree, but not by
// RunUnitSum.
void TUnitTreeSum::AppendSummaryRecord(const std::string &code, const std::string &parent,
                                       const std::string &name, const char *option) {
  taskmodel::TRpDataset &units = *units_;
  units.AppendStart(true);
  units.SetFieldText(taskmodel::BbqField, bbq_);
  units.SetFieldText(taskmodel::UnitIdField, code);
  units.SetFieldText(taskmodel::UpidField, parent);
  units.SetFieldText(taskmodel::BtypeField, SummaryType);
  if (units.FieldByName(taskmodel::UnitNameField))
    units.SetFieldText(taskmodel::UnitNameField, name);
  if (option && units.FieldByName(taskmodel::OptionField))
    units.SetFieldText(taskmodel::OptionField, option);
  units.Post();
  SummaryAdded = true;
}

// Creates the summary records missing between `unitCode` and the lower summary units that have
// base units; it sums nothing itself. `unitCode` gets no record here.
void TUnitTreeSum::RunUnitSum(const std::string &unitCode) {
  CheckSumWritable(task_);
  if (!userList_ || !userList_->IsOpen() || !OpenUnitTable() ||
      !userList_->Locate(unitCode, SummaryType))
    return;
  taskmodel::TRpDataset &units = *units_;
  taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
  // The codes are gathered first because the climb below moves the list with Locate.
  std::vector<std::string> summaries;
  userList_->ForEachChild(
      unitCode,
      [&summaries](units::TUserList &list) {
        if (list.GetBtype() == SummaryType)
          summaries.push_back(list.GetUserId());
      },
      true);
  std::set<std::string> added;
  for (const std::string &lower : summaries) {
    std::vector<long> children;
    taskmodel::CollectChildUnitRecords(units, bbq_, lower, false, width_, children);
    // A summary unit without a direct lower unit of type "0" starts no climb, but a climb from a
    // deeper unit may still pass through it and give it a record.
    bool hasBase = false;
    for (long child : children)
      if (units.GotoRecNo(child) && SumFieldText(units, taskmodel::BtypeField) == "0")
        hasBase = true;
    if (!hasBase)
      continue;
    // Climb to the unit; the codes met bound the climb whatever the list's
    // parents say.
    std::set<std::string> met;
    // For unit 10 and lower unit 1012 under 101, the climb adds 1012, then 101, and stops at 10. A
    // unit whose parent is OwnUnitParentCode ends the climb before it is added.
    std::string code = lower;
    while (!gbk::SameText(code, unitCode) && met.insert(rtl::UpperCase(code)).second &&
           userList_->Locate(code, SummaryType)) {
      const std::string parent = userList_->GetUpid();
      if (parent == units::OwnUnitParentCode)
        break;
      // Several lower units share ancestors; `added` spares a second search for those already
      // created in this run.
      if (!added.count(rtl::UpperCase(code)) &&
          !taskmodel::SeekUnitKeyInTable(units, bbq_, code, SummaryType, width_)) {
        AppendSummaryRecord(code, parent, userList_->GetUserName(), "0");
        added.insert(rtl::UpperCase(code));
      }
      code = parent;
    }
  }
}

// Extends `walk` upwards until the parent code is empty, is OwnUnitParentCode, or names no summary
// unit that the table or the list knows.
void TUnitTreeSum::WalkUp(const std::string &from, std::vector<long> &walk) {
  taskmodel::TRpDataset &units = *units_;
  std::set<std::string> codes;
  std::string code = from;
  while (!code.empty() && code != units::OwnUnitParentCode) {
    // Catches a circle that runs through the list's parents. The code may have no record, so the
    // message carries no name.
    if (!codes.insert(rtl::UpperCase(code)).second)
      throw rtl::Exception(sheet::model::FillPlaceholders(SumCycleText, {code, std::string()}));
    if (taskmodel::SeekUnitKeyInTable(units, bbq_, code, SummaryType, width_)) {
      const long record = units.RecordNumber();
      if (std::find(walk.begin(), walk.end(), record) != walk.end())
        throw rtl::Exception(CycleMessage());
      walk.push_back(record);
      code = SumFieldText(units, taskmodel::UpidField);
      continue;
    }
    // A summary unit of the list without a record in the period gets one.
    if (!userList_ || !userList_->IsOpen() || !userList_->Locate(code, SummaryType))
      break;
    const std::string parent = userList_->GetUpid();
    AppendSummaryRecord(code, parent, userList_->GetUserName());
    // Relies on the appended record still being the current one after Post.
    walk.push_back(units.RecordNumber());
    code = parent;
  }
}

// Names the unit of the current record, so a caller must stand on the offending record before it
// throws.
std::string TUnitTreeSum::CycleMessage() const {
  taskmodel::TRpDataset &units = *units_;
  return sheet::model::FillPlaceholders(
      SumCycleText,
      {SumFieldText(units, taskmodel::UnitIdField), SumFieldText(units, taskmodel::UnitNameField)});
}

// Returns the unit count to be stored. When lower units are re-totalled, a summary unit adds its
// own result instead of one: three base units beside a summary unit over five give 3 + 5 = 8.
int TUnitTreeSum::SumUnitSubtree(long record, bool retotalLower) {
  taskmodel::TRpDataset &units = *units_;
  units.GotoRecNo(record);
  // open_ holds the units whose summing is still in progress; meeting one of them again below
  // itself is a cycle.
  if (!open_.insert(record).second)
    throw rtl::Exception(CycleMessage());
  const std::string code = SumFieldText(units, taskmodel::UnitIdField);
  for (TReportSlot &slot : slots_)
    for (TReportSlot::TSum &sum : slot.Sums)
      sum.Value = 0;
  // The variable-length tables' rows of this unit, its own for each call.
  std::vector<std::unique_ptr<TPlanarUnitSum>> planar;
  for (const auto &[report, table] : planar_)
    planar.push_back(std::make_unique<TPlanarUnitSum>(calc_, *report, *table, bbq_, width_));

  // The lower units' records read at once, their codes taken from the
  // images: a summary unit of a district has thousands.
  const units::TPrefixRecords lower(units, taskmodel::TreeIndexTag,
                                    common::PadRightText(bbq_, 8, ' ') +
                                        common::PadRightText(code, width_, ' '));
  xbase::Field4 *idField = units.FieldByName(taskmodel::UnitIdField);
  xbase::Field4 *typeField = units.FieldByName(taskmodel::BtypeField);
  xbase::Field4 *nameField = units.FieldByName(taskmodel::UnitNameField);
  // The unit report's sums are read from the lower unit's own record.
  const bool unitSums = std::any_of(slots_.begin(), slots_.end(), [](const TReportSlot &slot) {
    return slot.IsUnitReport && !slot.Sums.empty();
  });
  // Sums made ahead count only for the lower units they were made for.
  const TSumsAhead *ahead = nullptr;
  if (const auto found = ahead_.find(record); found != ahead_.end()) {
    const std::vector<long> &made = found->second.Lower;
    bool same = made.size() == lower.size();
    for (std::size_t i = 0; same && i < made.size(); ++i)
      same = made[i] == lower.RecNo(i);
    if (same)
      ahead = &found->second;
  }
  const auto madeAhead = [ahead](std::size_t s) { return ahead && ahead->Made[s]; };
  int count = 0;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const long child = lower.RecNo(i);
    const std::string childType = lower.Text(i, typeField);
    // The lower summary unit is totalled before its records are read further down, so this unit
    // adds the new sums and not the old ones.
    if (retotalLower && childType == SummaryType) {
      units.GotoRecNo(child);
      if (open_.count(child))
        throw rtl::Exception(CycleMessage());
      // The lower unit's own run reuses the sums: keep this unit's so far.
      std::vector<std::vector<long double>> kept;
      for (const TReportSlot &slot : slots_) {
        kept.emplace_back();
        for (const TReportSlot::TSum &sum : slot.Sums)
          kept.back().push_back(sum.Value);
      }
      count += SumUnitSubtree(child, true);
      for (std::size_t s = 0; s < slots_.size(); ++s)
        for (std::size_t f = 0; f < slots_[s].Sums.size(); ++f)
          slots_[s].Sums[f].Value = kept[s][f];
    } else {
      ++count;
    }
    const taskmodel::TReportRecordKey key{bbq_, lower.Text(i, idField), childType, {}, {}};
    if (!planar.empty()) {
      const std::string name = lower.Text(i, nameField);
      units.GotoRecNo(child);
      for (const std::unique_ptr<TPlanarUnitSum> &rows : planar) {
        rows->Accumulate(key.UnitId, key.Btype, name);
        // Back on the lower unit for the next table and for the unit report's sums, wherever
        // Accumulate left the cursor.
        units.GotoRecNo(child);
      }
    }
    // With variable-length tables present, the loop above has already put the unit table on this
    // record.
    if (unitSums && planar.empty())
      units.GotoRecNo(child);
    for (std::size_t s = 0; s < slots_.size(); ++s) {
      TReportSlot &slot = slots_[s];
      // A lower unit without a record in the table adds nothing. A successful lookup makes its
      // record current, which is what the sum fields then read.
      if (madeAhead(s) || (!slot.IsUnitReport && !slot.Table->LocateRecord(key)))
        continue;
      for (TReportSlot::TSum &sum : slot.Sums)
        if (const double value = common::FieldToFloat(sum.Field); value != 0)
          sum.Value += value;
    }
    lib::StepProgress(progress_);
  }
  // These slots were passed over in the loop and still hold zero, so the sums made ahead are
  // assigned, not added.
  for (std::size_t s = 0; s < slots_.size(); ++s)
    if (madeAhead(s))
      for (std::size_t f = 0; f < slots_[s].Sums.size(); ++f)
        slots_[s].Sums[f].Value = ahead->Sums[s][f];
  SumIntoUnit(record, count, planar);
  open_.erase(record);
  return count;
}

// Spares a key search per lower unit and table: the records of fixed tables are read in file
// order, in large pieces. It is only a shortcut; whatever it leaves out, SumUnitSubtree sums
// record by record with the same result.
void TUnitTreeSum::SumBaseUnitsAhead(long start) {
  taskmodel::TRpDataset &units = *units_;
  units.GotoRecNo(start);
  const std::string period = common::PadRightText(bbq_, 8, ' ');
  const auto parentKey = [&](const std::string &code) {
    return period + common::PadRightText(code, width_, ' ');
  };
  // The period's units, grouped by the parent part of their tree keys.
  const units::TPrefixRecords all(units, taskmodel::TreeIndexTag, period);
  xbase::Field4 *idField = units.FieldByName(taskmodel::UnitIdField);
  xbase::Field4 *typeField = units.FieldByName(taskmodel::BtypeField);
  const std::size_t parentLen = parentKey(std::string()).size();
  // The keys are views into `all`, which must outlive this map.
  std::unordered_map<std::string_view, std::vector<std::size_t>> lowerOf;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all.Key(i).size() >= parentLen)
      lowerOf[all.Key(i).substr(0, parentLen)].push_back(i);

  // The summary units the walk re-totals, those with only base units below
  // them listed with their lower units' positions in the listing.
  struct TBaseParent {
    long Record;
    std::vector<std::size_t> Lower;
  };
  std::vector<TBaseParent> parents;
  std::vector<std::pair<long, std::string>> todo{
      {start, SumFieldText(units, taskmodel::UnitIdField)}};
  std::set<long> seen;
  while (!todo.empty()) {
    // Copied, not referenced, because the entry is removed on the next line.
    const auto [record, code] = todo.back();
    todo.pop_back();
    const std::string key = parentKey(code);
    // A circle of parents just ends here; SumUnitSubtree raises the message when it meets it.
    if (!seen.insert(record).second || key.size() != parentLen)
      continue;
    const auto found = lowerOf.find(key);
    if (found == lowerOf.end())
      continue;
    // A unit with a summary unit among its lower units cannot be summed ahead, since that unit's
    // new sums do not exist yet. Its lower summary units are followed instead.
    bool onlyBase = true;
    for (std::size_t i : found->second)
      if (all.Text(i, typeField) == SummaryType) {
        onlyBase = false;
        todo.push_back({all.RecNo(i), all.Text(i, idField)});
      }
    if (onlyBase)
      parents.push_back({record, found->second});
  }
  if (parents.empty())
    return;
  for (const TBaseParent &parent : parents) {
    TSumsAhead &sums = ahead_[parent.Record];
    for (std::size_t i : parent.Lower)
      sums.Lower.push_back(all.RecNo(i));
    // Made stays 0 for each slot that is skipped or given up below, which tells SumUnitSubtree to
    // do that slot itself.
    sums.Made.assign(slots_.size(), 0);
    sums.Sums.resize(slots_.size());
  }

  for (std::size_t s = 0; s < slots_.size(); ++s) {
    TReportSlot &slot = slots_[s];
    if (slot.IsUnitReport || slot.Sums.empty())
      continue;
    taskmodel::TRpDataset &table = slot.Table->Table();
    xbase::Index4 *index = table.Handle()->Index();
    xbase::Tag4 *tag = index ? index->Tag(taskmodel::MainIndexTag) : nullptr;
    // Keys are compared as text, so a tag that is not an ascending character tag leaves the slot
    // to the walk.
    if (!tag || tag->KeyType() != 'C' || tag->Descending())
      continue;
    // The records a seek of each lower unit's key finds: a key held by one
    // entry of the tag (deleted records are left out when they are read).
    const std::string blank = taskmodel::MakeUnitKey(bbq_, std::string(), SummaryType, width_);
    const std::size_t keyLen = blank.size();
    xbase::TKeyedRecords entries;
    static_cast<xbase::TCBTable &>(table).RecordNumbersByPrefix(taskmodel::MainIndexTag,
                                                                blank.substr(0, 8), entries);
    if (keyLen > entries.keyLen)
      continue;
    std::unordered_map<std::string_view, long> recordOf;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto [at, added] =
          recordOf.emplace(entries.Key(i).substr(0, keyLen), entries.recNos[i]);
      // A key with more than one entry is ambiguous. Record 0 can never be above `last`, so the
      // test below gives up the summary unit that needs it.
      if (!added)
        at->second = 0;
    }
    // A summary unit is summed ahead when its lower units' records lie in
    // the table in their tree order: read in record order, its sums add
    // the same numbers in the same order as the walk.
    std::vector<std::pair<long, std::size_t>> reads;
    for (std::size_t p = 0; p < parents.size(); ++p) {
      const std::size_t first = reads.size();
      bool rising = true;
      long last = 0;
      for (std::size_t i : parents[p].Lower) {
        const std::string key =
            taskmodel::MakeUnitKey(bbq_, all.Text(i, idField), all.Text(i, typeField), width_);
        const auto found = key.size() == keyLen ? recordOf.find(key) : recordOf.end();
        // Records 4, 9, 12 rise and are accepted; with 4, 9, 7 the 7 is not above 9, so the unit
        // is left to the walk.
        if (key.size() != keyLen || (found != recordOf.end() && found->second <= last)) {
          rising = false;
          break;
        }
        if (found == recordOf.end())
          continue;
        last = found->second;
        reads.push_back({last, p});
      }
      if (!rising) {
        // Drops what this unit had already added to the list; half a unit must not be read.
        reads.resize(first);
        continue;
      }
      TSumsAhead &sums = ahead_[parents[p].Record];
      sums.Made[s] = 1;
      sums.Sums[s].assign(slot.Sums.size(), 0);
    }
    // Units mix here, but each keeps its own order: records 3 and 8 of one and 5 and 9 of another
    // are read as 3, 5, 8, 9.
    std::sort(reads.begin(), reads.end());
    // A stretch of about a megabyte at a time.
    const std::size_t perRead =
        std::max<std::size_t>(1, (std::size_t{1} << 20) / std::max<std::size_t>(1, entries.recLen));
    std::vector<long> numbers;
    xbase::TKeyedRecords images;
    for (std::size_t from = 0; from < reads.size(); from += perRead) {
      const std::size_t to = std::min(reads.size(), from + perRead);
      numbers.clear();
      for (std::size_t k = from; k < to; ++k)
        numbers.push_back(reads[k].first);
      static_cast<xbase::TCBTable &>(table).RecordsByNumbers(numbers, images);
      // Deleted records are left out of the images: they are not found.
      std::size_t k = from;
      for (std::size_t r = 0; r < images.size(); ++r) {
        // The images come in the order asked for, so `k` only moves forward. If 3, 5, 8 were asked
        // for and 5 is deleted, `k` skips it to find the unit that 8 belongs to.
        while (reads[k].first != images.recNos[r])
          ++k;
        // Makes the image the current record, so that the slot's field pointers read from it.
        table.GotoListed(images.recNos[r], images.Image(r), images.listed);
        std::vector<long double> &sums = ahead_[parents[reads[k].second].Record].Sums[s];
        for (std::size_t f = 0; f < slot.Sums.size(); ++f)
          if (const double value = common::FieldToFloat(slot.Sums[f].Field); value != 0)
            sums[f] += value;
      }
    }
  }
}

// Works in three steps whose order matters: make the texts, plan the variable-length rows, then
// write. The first two can refuse the unit, so both must be through for all tables before the
// first write.
void TUnitTreeSum::SumIntoUnit(long record, int count,
                               const std::vector<std::unique_ptr<TPlanarUnitSum>> &planar) {
  taskmodel::TRpDataset &units = *units_;
  units.GotoRecNo(record);
  const taskmodel::TReportRecordKey key{bbq_, SumFieldText(units, taskmodel::UnitIdField),
                                        SummaryType, SumFieldText(units, taskmodel::UpidField),
                                        SumFieldText(units, taskmodel::UnitNameField)};

  // Every sum is made into its stored text first: one that does not fit
  // refuses the unit before any of its records changes.
  std::vector<std::vector<std::string>> texts;
  for (const TReportSlot &slot : slots_) {
    texts.emplace_back();
    for (const TReportSlot::TSum &sum : slot.Sums) {
      bool fits = true;
      std::string text = SumStoredText(*sum.Field, sum.Value, fits);
      if (!fits)
        RaiseSumTooWide(key.UnitId + "(" + key.UnitName + ")", slot.Report->Name, *sum.Cell, text);
      texts.back().push_back(text);
    }
  }

  for (const std::unique_ptr<TPlanarUnitSum> &rows : planar)
    rows->Plan(key.UnitId, key.UnitName, units);

  // Writes into the record being edited, so it is called only inside a rewrite or between
  // AppendStart and Post.
  auto writeSums = [&](std::size_t s) {
    const TReportSlot &slot = slots_[s];
    for (std::size_t f = 0; f < slot.Sums.size(); ++f)
      taskmodel::WriteFieldText(*slot.Sums[f].Field, texts[s][f]);
  };
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    const TReportSlot &slot = slots_[s];
    if (slot.IsUnitReport)
      continue;
    taskmodel::TRpDataset &table = slot.Table->Table();
    if (slot.Table->LocateRecord(key)) {
      taskmodel::RewriteCurrentRecord(table, [&] { writeSums(s); });
    } else {
      // The summary unit has no record in this table yet: the key fields are set along with the
      // sums, so that later lookups find it.
      table.AppendStart(true);
      slot.Table->SetKeyFields(key);
      writeSums(s);
      table.Post();
    }
  }
  for (const std::unique_ptr<TPlanarUnitSum> &rows : planar)
    rows->Write();
  // Planning was handed the unit table and may have moved it; the rewrite must hit the summary
  // unit's own record.
  units.GotoRecNo(record);
  taskmodel::RewriteCurrentRecord(units, [&] {
    for (std::size_t s = 0; s < slots_.size(); ++s)
      if (slots_[s].IsUnitReport)
        writeSums(s);
    // The count goes into the same rewrite as the unit report's sums, and is left out when the
    // unit table lacks its field.
    if (taskmodel::IContextDataCell *countCell = task_.UnitCountCell)
      if (units.FieldByName(countCell->FieldName()))
        units.SetFieldText(countCell->FieldName(), std::to_string(count));
  });
  // Reached only after all writes, so a refused unit is not listed for the calculation of computed
  // cells.
  Totalled.push_back(record);
}

} // namespace totals
