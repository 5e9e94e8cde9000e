/*
 * Opens the tax-office tables of a task's data reports and copies the current unit's records
 * between them. The walks over a whole task gather their reports through TaxOfficeDataReports, so
 * reports of another class are passed over. LinkTaxOfficeTables takes the table just written as
 * the source, picks at most one other table per report as the target, and then serves the
 * same-unit sets. Its copies go through TaxOfficeCopyRecords, which guards the target's flags.
 */
#include "taskmodel/units/tax_office_tables.h"

#include <optional>

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/context/task_context_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/same_unit_sets.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "taskmodel/units/unit_tax_deletes.h"

namespace taskmodel {

namespace {

std::vector<TFileTaskReport *> TaxOfficeDataReports(TTask &task) {
  std::vector<TFileTaskReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (auto *report = dynamic_cast<TFileTaskReport *>(task.Reports().DataReport(i)))
      if (report->Report().IsDataReport())
        reports.push_back(report);
  return reports;
}

// The unit-list record's tax-office flags in the table, when it holds the
// unit; the table's position is kept.
std::optional<std::string> TaxOfficeFlagsIn(TTask &task, TRpDataset &table,
                                            const TReportRecordKey &key, int width) {
  // The seek moves the table's cursor, and the table may be the one in use elsewhere; the scope
  // puts the cursor back on both ways out.
  TRpPositionScope keep(table);
  if (!SeekUnitKeyInTable(table, key.Bbq, key.UnitId, key.Btype, width))
    return std::nullopt;
  return task.Context().TaxOfficeFlagsOfRecord(TCBUnitTable(table));
}

// The unit's records of the report copied from one set's table into
// another's; a unit-list record keeps the flags the target held.
void TaxOfficeCopyRecords(TTask &task, TReport &report, TRpDataset &source, TRpDataset &target,
                          const TReportRecordKey &key, int width) {
  const bool units = task.Reports().IsUnitReportName(report.Name) && !report.IsPlanar();
  // Read before the copy, which replaces the target's record. A target that does not hold the unit
  // yet gives no value, so the new record keeps the flags that came with the source.
  const std::optional<std::string> flags =
      units ? TaxOfficeFlagsIn(task, target, key, width) : std::nullopt;
  CopyUnitRecordToDataSet(report, source, target, key, width);
  if (flags) {
    TRpPositionScope keep(target);
    if (SeekUnitKeyInTable(target, key.Bbq, key.UnitId, key.Btype, width))
      RewriteCurrentRecord(target, [&] {
        TCBUnitTable view(target);
        task.Context().SetTaxOfficeFlagsOfRecord(view, *flags);
      });
  }
  target.GoTop();
}

// Two dataset objects can have the same file open, so the file names are compared too; otherwise a
// table could be copied onto itself.
bool IsSameTableFile(TRpDataset &a, TRpDataset &b) {
  return &a == &b || gbk::SameText(a.FileName(), b.FileName());
}

} // namespace

void OpenReportTaxOfficeTables(TTask &task, TFileTaskReport &report, bool recreate) {
  if (!task.Context().IsSdmsTopUnit() || !report.Report().IsDataReport())
    return;
  for (const char *office : TaxOfficeSetNames)
    report.OpenTaxOfficeTable(office, recreate);
}

void OpenTaxOfficeTables(TTask &task, bool recreate) {
  if (!task.Context().IsSdmsTopUnit())
    return;
  for (TFileTaskReport *report : TaxOfficeDataReports(task))
    OpenReportTaxOfficeTables(task, *report, recreate);
}

void ResetTaxOfficeTables(TTask &task) {
  for (TFileTaskReport *report : TaxOfficeDataReports(task))
    for (const char *office : TaxOfficeSetNames)
      if (TRpDataset *table = report->DatasetOf(office, false); table && table->Active())
        table->GoTop();
}

std::vector<std::pair<std::string, TRpDataset *>> TaxOfficeTablesOf(TFileTaskReport &report,
                                                                    const std::string &flags) {
  std::vector<std::pair<std::string, TRpDataset *>> tables;
  for (const std::string &office : TaxOfficesOfFlags(flags))
    if (TRpDataset *table = report.DatasetOf(office, false); table && table->Active())
      tables.emplace_back(office, table);
  return tables;
}

void LinkTaxOfficeTables(TTask &task, const TCurrentTableOf &currentTableOf) {
  TTaskContext &context = task.Context();
  // Without a current unit there is no key to seek by, so nothing is copied.
  if (!context.TaxOfficeSetsApply() || rtl::Trim(context.CurrentUnitId).empty())
    return;
  const TReportRecordKey key{
      context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype, {}, {}};
  const int width = task.Options().Option.UnitCodeWidth();
  const std::vector<std::string> offices = TaxOfficesOfFlags(context.TaxOfficeFlags());
  const bool inMain = TTaskDataSets::IsMainDataSetName(task.DataSetName);
  auto *unitReport = dynamic_cast<TFileTaskReport *>(task.Reports().UnitReport());
  // From "地税" only a unit reported to 地税 alone speaks for the main set.
  if (rtl::SameText(task.DataSetName, TaxOfficeSetNames[1]) && unitReport)
    if (TRpDataset *units = unitReport->MainSetTable(); units && units->Active())
      if (auto flags = TaxOfficeFlagsIn(task, *units, key, width);
          flags && PadTaxOfficeFlags(*flags) != "001")
        return;
  for (TFileTaskReport *report : TaxOfficeDataReports(task)) {
    TRpDataset *source = currentTableOf(report->Report());
    if (!source || !source->Active())
      continue;
    // One target per report. In the main set it is the first flagged office: flags "011" name 国税
    // and 地税, so the records go to 国税 and not to 地税. With no office flagged there is no target and
    // the report is passed over.
    TRpDataset *extra = nullptr;
    if (!inMain)
      extra = report->MainSetTable();
    else if (!offices.empty())
      extra = report->DatasetOf(offices.front(), false);
    if (extra && extra->Active() && !IsSameTableFile(*source, *extra))
      TaxOfficeCopyRecords(task, report->Report(), *source, *extra, key, width);
  }
  TSameBBHDataSetMgr *sameSets = task.DataSets().SameUnitSets();
  TRpDataset *unitSource = unitReport ? currentTableOf(unitReport->Report()) : nullptr;
  if (!sameSets || !unitSource || !unitSource->Active())
    return;
  // The comparison sets of "main" are served whatever the flags say; with "011" the sets visited
  // are main, 国税 and 地税.
  std::vector<std::string> sets{MainDataSetName};
  sets.insert(sets.end(), offices.begin(), offices.end());
  for (const std::string &set : sets) {
    // A fresh list for each set, because GetDataSets leaves the list untouched when it finds
    // nothing; a shared one would still hold the tables of the set before.
    TSameBBHDataSetMgr::TSetTables tables;
    sameSets->GetDataSets(set, tables);
    for (const auto &entry : tables)
      if (entry.second && entry.second->Active() && !IsSameTableFile(*unitSource, *entry.second))
        TaxOfficeCopyRecords(task, unitReport->Report(), *unitSource, *entry.second, key, width);
  }
}

} // namespace taskmodel
