#include "totals/sums/unit_tree_sum.h"

#include "totals/sums/planar_unit_sum.h"

#include <algorithm>
#include <cmath>

#include "calc/task/task_calc.h"
#include "common/tables/xbase_field_read.h"
#include "common/text/text_routines.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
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

std::string SumFieldText(taskmodel::TRpDataset &table, const char *name) {
  return table.FieldByName(name) ? rtl::Trim(table.GetFieldText(name)) : std::string();
}

// A cell as a clerk knows it: its row's label, else its title or field.
std::string SumCellCaption(const taskmodel::TDataCell &cell) {
  const std::string label = rtl::Trim(cell.DetailName);
  return label.empty() ? cell.TitleOrFieldName() : label;
}

} // namespace

std::string SumStoredText(xbase::Field4 &field, long double sum, bool &fits) {
  double value = static_cast<double>(sum);
  if (value == 0)
    value = 0; // no negative zero
  const char type = static_cast<char>(xbase::f4type(&field));
  std::string text;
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
    if (report->IsAutoSum || report->IsUnitReportName())
      out.push_back(report);
  }
  return out;
}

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
    xbase::Field4 *Field = nullptr;
    long double Value = 0;
  };
  taskmodel::TReport *Report = nullptr;
  taskmodel::TReportTable *Table = nullptr;
  bool IsUnitReport = false;
  std::vector<TSum> Sums;
};

TUnitTreeSum::TUnitTreeSum(calc::TTaskCalc &calc, units::TUserList *userList,
                           lib::IProgress *progress)
    : calc_(calc), task_(calc.Task()), userList_(userList), progress_(progress) {}

TUnitTreeSum::~TUnitTreeSum() = default;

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
    if (std::find(walk.begin(), walk.end(), record) != walk.end())
      throw rtl::Exception(CycleMessage());
    walk.push_back(record);
    code = SumFieldText(units, taskmodel::UpidField);
    if (!levelsUp)
      break;
  }
  if (levelsUp && !walk.empty())
    WalkUp(code, walk);
  if (walk.empty())
    return;

  struct TMainIndexBack {
    taskmodel::TRpDataset &Table;
    ~TMainIndexBack() { Table.SetTag(taskmodel::MainIndexTag); }
  } back{units};
  if (progress_) {
    progress_->SetMessage(SummingText);
    progress_->SetRange(0, 0, 1, 0);
  }
  for (std::size_t i = 0; i < walk.size(); ++i)
    SumUnitSubtree(walk[i], i == 0 && retotalLower);
  units.SetTag(taskmodel::MainIndexTag);
  units.GotoRecNo(walk.back());

  // Computed cells of the totalled units follow their new sums.
  std::vector<taskmodel::TReport *> fixed;
  for (int i = 0; i < task_.DataReports.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task_, task_.DataReports.Name(i)))
      if (!report->IsPlanar() && !report->HasNoTable())
        fixed.push_back(report);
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

void TUnitTreeSum::RunUnitSum(const std::string &unitCode) {
  CheckSumWritable(task_);
  if (!userList_ || !userList_->IsOpen() || !OpenUnitTable() ||
      !userList_->Locate(unitCode, SummaryType))
    return;
  taskmodel::TRpDataset &units = *units_;
  taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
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
    bool hasBase = false;
    for (long child : children)
      if (units.GotoRecNo(child) && SumFieldText(units, taskmodel::BtypeField) == "0")
        hasBase = true;
    if (!hasBase)
      continue;
    // Climb to the unit; the codes met bound the climb whatever the list's
    // parents say.
    std::set<std::string> met;
    std::string code = lower;
    while (!gbk::SameText(code, unitCode) && met.insert(rtl::UpperCase(code)).second &&
           userList_->Locate(code, SummaryType)) {
      const std::string parent = userList_->GetUpid();
      if (parent == units::OwnUnitParentCode)
        break;
      if (!added.count(rtl::UpperCase(code)) &&
          !taskmodel::SeekUnitKeyInTable(units, bbq_, code, SummaryType, width_)) {
        AppendSummaryRecord(code, parent, userList_->GetUserName(), "0");
        added.insert(rtl::UpperCase(code));
      }
      code = parent;
    }
  }
}

void TUnitTreeSum::WalkUp(const std::string &from, std::vector<long> &walk) {
  taskmodel::TRpDataset &units = *units_;
  std::set<std::string> codes;
  std::string code = from;
  while (!code.empty() && code != units::OwnUnitParentCode) {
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
    walk.push_back(units.RecordNumber());
    code = parent;
  }
}

std::string TUnitTreeSum::CycleMessage() const {
  taskmodel::TRpDataset &units = *units_;
  return sheet::model::FillPlaceholders(
      SumCycleText,
      {SumFieldText(units, taskmodel::UnitIdField), SumFieldText(units, taskmodel::UnitNameField)});
}

int TUnitTreeSum::SumUnitSubtree(long record, bool retotalLower) {
  taskmodel::TRpDataset &units = *units_;
  units.GotoRecNo(record);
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
  int count = 0;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const long child = lower.RecNo(i);
    const std::string childType = lower.Text(i, typeField);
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
        units.GotoRecNo(child);
      }
    }
    if (unitSums && planar.empty())
      units.GotoRecNo(child);
    for (TReportSlot &slot : slots_) {
      if (!slot.IsUnitReport && !slot.Table->LocateRecord(key))
        continue;
      for (TReportSlot::TSum &sum : slot.Sums)
        if (const double value = common::FieldToFloat(sum.Field); value != 0)
          sum.Value += value;
    }
    lib::StepProgress(progress_);
  }
  SumIntoUnit(record, count, planar);
  open_.erase(record);
  return count;
}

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
      table.AppendStart(true);
      slot.Table->SetKeyFields(key);
      writeSums(s);
      table.Post();
    }
  }
  for (const std::unique_ptr<TPlanarUnitSum> &rows : planar)
    rows->Write();
  units.GotoRecNo(record);
  taskmodel::RewriteCurrentRecord(units, [&] {
    for (std::size_t s = 0; s < slots_.size(); ++s)
      if (slots_[s].IsUnitReport)
        writeSums(s);
    if (taskmodel::IContextDataCell *countCell = task_.UnitCountCell)
      if (units.FieldByName(countCell->FieldName()))
        units.SetFieldText(countCell->FieldName(), std::to_string(count));
  });
  Totalled.push_back(record);
}

} // namespace totals
