/*
 * Deletes the tax-office and same-unit records that belong to a list of unit-table records.
 * DeleteTaxRecords checks that the task qualifies, wraps it in an adapter that finds its tables,
 * and hands the record numbers to TDeleteTax::Run. Run reads the period, unit code, type and flags
 * from each record it can reach, and PlanFor turns the flags into a table list shared by later
 * records with the same flags. The unit-table records must still be there at that time, since the
 * keys for the deletes come from them.
 */
#include "taskmodel/units/unit_tax_deletes.h"

#include "lib/class/progress.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/context/task_context_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"

namespace taskmodel {

std::string PadTaxOfficeFlags(std::string flags) {
  flags = rtl::Trim(flags);
  if (flags.size() < 3)
    flags.insert(0, 3 - flags.size(), '0');
  return flags;
}

std::vector<std::string> TaxOfficesOfFlags(const std::string &text) {
  // Padding guarantees that indexes 0 to 2 exist, even for an empty text, which becomes "000" and
  // names no office. Characters past the third are ignored.
  const std::string flags = PadTaxOfficeFlags(text);
  // Flag order: 外税, 国税, 地税.
  static constexpr const char *kOffices[3] = {"外税", "国税", "地税"};
  std::vector<std::string> offices;
  for (int i = 0; i < 3; ++i)
    if (flags[static_cast<std::size_t>(i)] == '1')
      offices.emplace_back(kOffices[i]);
  return offices;
}

// Plans are held by pointer, so a returned reference stays valid when plans_ grows.
TDeleteTax::TDelinfo &TDeleteTax::PlanFor(const std::string &flags) {
  for (auto &plan : plans_)
    if (plan->Flags == flags)
      return *plan;
  auto plan = std::make_unique<TDelinfo>();
  plan->Flags = flags;
  const std::vector<std::string> offices = TaxOfficesOfFlags(flags);
  // The main set is included whatever the flags: "101" gives main, 外税 and 地税, and "000" still
  // gives main.
  std::vector<std::string> sets{MainDataSetName};
  sets.insert(sets.end(), offices.begin(), offices.end());
  for (const std::string &set : sets)
    for (TRpDataset *table : tables_.SameUnitTables(set)) {
      TSameBBHinfo info{table, {}};
      bool known = false;
      // Periods found for an earlier plan are copied instead of scanning the table again, so they
      // show the table as it was at that first scan.
      for (const auto &other : plans_)
        for (const TSameBBHinfo &same : other->SameSets)
          if (!known && same.Table == table) {
            info.Periods = same.Periods;
            known = true;
          }
      if (!known) {
        rtl::TStringList periods;
        CollectTablePeriods(*table, bbqKind_, periods);
        for (int i = 0; i < periods.Count(); ++i)
          info.Periods.push_back(periods[i]);
      }
      plan->SameSets.push_back(std::move(info));
    }
  for (const std::string &office : offices)
    for (TRpDataset *table : tables_.TaxOfficeTables(office))
      if (table && table->Active())
        plan->Tables.push_back(table);
  plans_.push_back(std::move(plan));
  return *plans_.back();
}

void TDeleteTax::Run(const std::vector<long> &records) {
  if (!unitTable_.Active())
    return;
  TRpPositionScope keep(unitTable_);
  const int count = static_cast<int>(records.size());
  for (int i = 0; i < count; ++i) {
    // The step comes before the record is looked up, so skipped numbers count too. An exception
    // from here leaves the deletions for earlier records in place.
    if (count > 1 && OnStep)
      OnStep(i, count);
    if (!unitTable_.GotoRecNo(records[static_cast<std::size_t>(i)]))
      continue;
    const std::string bbq = unitTable_.GetFieldText(BbqField);
    const std::string unitId = unitTable_.GetFieldText(UnitIdField);
    const std::string btype = unitTable_.GetFieldText(BtypeField);
    // Padding before the lookup lets "1" and "001" share one plan.
    TDelinfo &plan = PlanFor(PadTaxOfficeFlags(tables_.TaxOfficeFlags(unitTable_)));
    for (const TSameBBHinfo &same : plan.SameSets)
      for (const std::string &period : same.Periods)
        DeleteUnitRecords(*same.Table, period, unitId, btype, width_);
    for (TRpDataset *table : plan.Tables)
      DeleteUnitRecords(*table, bbq, unitId, btype, width_);
  }
}

namespace {

// The tables of an open task as TDeleteTax finds them.
class TTaskTaxRecordTables : public ITaxRecordTables {
public:
  explicit TTaskTaxRecordTables(TTask &task) : task_(task) {}

  std::string TaxOfficeFlags(TRpDataset &unitTable) override {
    return task_.Context().TaxOfficeFlagsOfRecord(TCBUnitTable(unitTable));
  }
  std::vector<TRpDataset *> SameUnitTables(const std::string &dataSet) override {
    std::vector<TRpDataset *> tables;
    // Without a same-unit manager the list stays empty and only the tax-office tables are cleaned.
    if (TSameBBHDataSetMgr *sets = task_.DataSets().SameUnitSets()) {
      TSameBBHDataSetMgr::TSetTables list;
      sets->GetDataSets(dataSet, list);
      for (const auto &entry : list)
        if (entry.second)
          tables.push_back(entry.second);
    }
    return tables;
  }
  std::vector<TRpDataset *> TaxOfficeTables(const std::string &office) override {
    std::vector<TRpDataset *> tables;
    for (int i = 0; i < task_.DataReports.Count(); ++i) {
      auto *report = dynamic_cast<TFileTaskReport *>(task_.Reports().DataReport(i));
      if (!report || report->Report().IsAnalysisReport())
        continue;
      if (TRpDataset *table = report->DatasetOf(office, false); table && table->Active())
        tables.push_back(table);
    }
    return tables;
  }

private:
  TTask &task_;
};

} // namespace

void DeleteTaxRecords(TTask &task, const std::vector<long> &records, lib::IProgress *progress) {
  if (!task.Context().IsSdmsTopUnit())
    return;
  auto *unitReport = dynamic_cast<TFileTaskReport *>(task.Reports().UnitReport());
  TReportTable *unitTable = unitReport ? unitReport->Table() : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return;
  TTaskTaxRecordTables tables(task);
  TDeleteTax deleter(unitTable->Table(), tables, unitTable->Options().UnitCodeWidth, task.BbqKind);
  if (progress)
    deleter.OnStep = [progress](int index, int count) {
      // Index 0 sets up the message and range before the first step. A single record never gets
      // here, so its progress stays untouched.
      if (index == 0) {
        progress->SetMessage(DeletingTaxRecordsText);
        progress->SetRange(0, count, 1, 0);
      }
      lib::StepProgress(progress);
    };
  deleter.Run(records);
}

} // namespace taskmodel
