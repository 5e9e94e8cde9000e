/*
 * Adds the records of new units for one period to the tables of the data reports. AddUnitRecords
 * picks the units, and TUnitAdder::Add takes one unit through all the reports, where the kind of
 * report decides between copied and coded rows, a unit-list record based on an earlier period, or
 * a bare key record that is then calculated. Tables come from the calculation object, which also
 * computes what was added. A failure takes back the unit being added, while units finished before
 * it stay.
 */
#include "taskmodel/units/unit_record_adds.h"

#include <optional>
#include <utility>

#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "lib/class/progress.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/report_row_copies.h"
#include "taskmodel/units/unit_records.h"

namespace taskmodel {

namespace {

// The values of the table's current record, null fields as nothing.
std::vector<std::optional<std::string>> UnitAddsRecordValues(TRpDataset &table) {
  xbase::Data4 &data = *table.Handle();
  std::vector<std::optional<std::string>> values;
  // Engine fields count from 1 and the vector from 0, so field j ends up at index j - 1;
  // AddUnitListRecord relies on the same shift.
  for (int j = 1; j <= data.NumFields(); ++j) {
    xbase::Field4 *field = data.FieldJ(j);
    if (data.IsNull(*field))
      values.emplace_back();
    else
      values.emplace_back(common::FieldToText(field));
  }
  return values;
}

// Holds references to the caller's report list and period, so both must outlive the adder. The
// code width is read once and serves every key.
class TUnitAdder {
public:
  TUnitAdder(TTask &task, const std::vector<TReport *> &reports, const std::string &period,
             IUnitRecordCalculation &calculation)
      : task_(task), reports_(reports), period_(period), calculation_(calculation),
        width_(task.Options().Option.UnitCodeWidth()) {}

  void Add(const TListedUnit &unit);

private:
  void AddToReport(TReport &report, TRpDataset &table, const TReportRecordKey &key,
                   const TListedUnit &unit);
  void AddUnitListRecord(TRpDataset &table, const TReportRecordKey &key, const TListedUnit &unit);
  // Leaves the table on the unit's record of the latest period before this
  // one; false when no period of the task's list holds one.
  bool SeekEarlierRecord(TRpDataset &table, const TListedUnit &unit);

  TTask &task_;
  const std::vector<TReport *> &reports_;
  const std::string &period_;
  IUnitRecordCalculation &calculation_;
  int width_;
};

void TUnitAdder::Add(const TListedUnit &unit) {
  const TReportRecordKey key{period_, unit.Code, unit.Btype, unit.Upid, unit.Name};
  // Only tables that had no record of this key get in here, so the cleanup below can delete by key
  // without touching older data.
  std::vector<TRpDataset *> written;
  try {
    for (TReport *report : reports_) {
      if (!report->IsDataReport() || report->IsAnalysisReport())
        continue;
      TRpDataset *table = calculation_.TableOf(*report);
      if (!table || !table->Active())
        continue;
      TRpPositionScope keep(*table, MainIndexTag);
      // A unit that already has a record in this table is left as it is, and the other reports
      // still get theirs.
      if (SeekUnitKeyInTable(*table, period_, unit.Code, unit.Btype, width_))
        continue;
      // Noted before the adding starts, so a table that fails halfway, say after three of five
      // rows, is cleaned up too.
      written.push_back(table);
      AddToReport(*report, *table, key, unit);
    }
  } catch (...) {
    // What this unit got so far goes again; its keys were new in each table.
    for (TRpDataset *table : written) {
      try {
        table->RefreshRecord();
        DeleteUnitRecords(*table, period_, unit.Code, unit.Btype, width_);
      } catch (...) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
}

void TUnitAdder::AddToReport(TReport &report, TRpDataset &table, const TReportRecordKey &key,
                             const TListedUnit &unit) {
  if (IsVariableLengthKind(report.Kind)) {
    AddNewUnitRows(task_, report, table, key, calculation_);
    return;
  }
  // The unit list is filled from an earlier record and the listed fields; it returns here without
  // a calculation.
  if (report.IsUnitReportName()) {
    AddUnitListRecord(table, key, unit);
    return;
  }
  StartKeyRecordAppend(table, key, {});
  try {
    table.Post();
  } catch (...) {
    table.RefreshRecord();
    throw;
  }
  // Runs after Post, when the key record is already in the table. If it throws, the posted record
  // is removed by the cleanup in Add.
  calculation_.CalculateNewRecord(report, key);
}

void TUnitAdder::AddUnitListRecord(TRpDataset &table, const TReportRecordKey &key,
                                   const TListedUnit &unit) {
  std::vector<std::optional<std::string>> values;
  // The earlier values must be read out before the append starts, because both use the table's one
  // current record.
  if (SeekEarlierRecord(table, unit))
    values = UnitAddsRecordValues(table);
  StartKeyRecordAppend(table, key, {{UpidField, unit.Upid}, {UnitNameField, unit.Name}});
  try {
    xbase::Data4 &data = *table.Handle();
    // Later writes win: first the key, parent and name of the unit, then the earlier record's
    // values, and last the unit's own Fields. A name in the earlier record therefore replaces
    // unit.Name unless Fields holds a name too. Without an earlier record the loop does not run.
    for (int j = 1; j <= data.NumFields() && !values.empty(); ++j) {
      xbase::Field4 *field = data.FieldJ(j);
      const std::string name = field->name;
      // The period must stay the new one, and a null in the earlier record leaves what the append
      // put into the field.
      if (name == BbqField || !values[static_cast<std::size_t>(j - 1)])
        continue;
      WriteFieldText(table, name, *values[static_cast<std::size_t>(j - 1)]);
    }
    for (const auto &[field, value] : unit.Fields)
      if (!field.empty() && table.FieldByName(field))
        WriteFieldText(table, field, value);
    table.Post();
  } catch (...) {
    table.RefreshRecord();
    throw;
  }
}

bool TUnitAdder::SeekEarlierRecord(TRpDataset &table, const TListedUnit &unit) {
  const rtl::TStringList &periods = task_.Context().BbqList();
  // Going backwards finds the latest earlier period because the list is taken to be ascending.
  // With 200310, 200311, 200312 and period 200312, the last entry fails the comparison and 200311
  // is tried first.
  for (int i = periods.Count() - 1; i >= 0; --i)
    if (periods[i] < period_ &&
        SeekUnitKeyInTable(table, periods[i], unit.Code, unit.Btype, width_))
      return true;
  return false;
}

// The unit of the first record of the period in the unit-list table; none
// for a summary unit or without a record.
std::optional<TListedUnit> UnitAddsFirstUnitOfPeriod(TTask &task, const std::string &period,
                                                     IUnitRecordCalculation &calculation) {
  TReport *units = FileReportOf(task, task.UnitReportName);
  TRpDataset *table = units ? calculation.TableOf(*units) : nullptr;
  if (!table || !table->Active())
    return std::nullopt;
  TRpPositionScope keep(*table, MainIndexTag);
  // Only the first record of the period is looked at; a type "9" there gives no unit, even if
  // others follow.
  if (!table->Seek(period) || table->GetFieldText(BtypeField) == "9")
    return std::nullopt;
  auto field = [&](const char *name) {
    return table->FieldByName(name) ? table->GetFieldText(name) : std::string();
  };
  return TListedUnit{table->GetFieldText(UnitIdField), field(UnitNameField),
                     table->GetFieldText(BtypeField), field(UpidField)};
}

} // namespace

int AddNewUnitRows(TTask &task, TReport &report, TRpDataset &table, const TReportRecordKey &key,
                   IUnitRecordCalculation &calculation) {
  const TRowCalculation calculate = [&calculation](TReport &r, TRpDataset &t) {
    calculation.CalculateNewRow(r, t);
  };
  int added = 0;
  TDataCell *codeCell = report.KeyCodeCell ? report.KeyCodeCell->DataCell() : nullptr;
  // The rows of the code group come first, then those of the previous records; three and two of
  // them return 5. Without a key cell or a known group only the second step adds rows.
  if (const TCode *group = codeCell ? task.LookupCodeGroup(codeCell->CodeName) : nullptr)
    added += AddCodeRows(report, table, *group, key, calculate);
  return added + CopyPreviousRows(report, table, key, task.BbqKind,
                                  task.Options().Option.UnitCodeWidth(), calculate);
}

int AddUnitRecords(TTask &task, const std::vector<TReport *> &reports, const std::string &period,
                   IUnitList &units, IUnitRecordCalculation &calculation,
                   lib::IProgress *progress) {
  TUnitAdder adder(task, reports, period, calculation);
  // This register type handles just the one unit that heads the period, without a question or
  // progress.
  if (task.RegInfo.RegisterType == 1) {
    std::optional<TListedUnit> own = UnitAddsFirstUnitOfPeriod(task, period, calculation);
    if (!own)
      return 0;
    adder.Add(*own);
    return 1;
  }
  // A task with no question handler set counts as a "no", so nothing is added.
  if (!task.AskYesNo || !task.AskYesNo(AddAllUnitsQuestion))
    return 0;
  const int count = units.Count();
  if (progress) {
    progress->SetMessage(CopyingUnitsText);
    progress->SetRange(0, count, 1, 0);
  }
  int added = 0;
  for (int i = 0; i < count; ++i) {
    // Asked between units, so a cancel never leaves a unit half added.
    if (progress)
      progress->CheckCancel();
    // A unit without a code would give records no one can find again.
    const TListedUnit unit = units.UnitAt(i);
    if (!rtl::Trim(unit.Code).empty()) {
      adder.Add(unit);
      // Counts units passed to the adder, including those whose records all existed already.
      ++added;
    }
    // Units that were skipped step too, so the steps add up to the range of count.
    if (progress)
      progress->Step(0);
  }
  return added;
}

} // namespace taskmodel
