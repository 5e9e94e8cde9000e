/*
 * Saves a unit's report data under a given key into the tables of a data set, and holds two
 * helpers that read tables by that key. SaveUnitToDataSet drives the saving: for each file report
 * it opens or creates the table, looks the key up, then copies rows through CopyPlanarRows or
 * fills one record through FillRecordFromReport. Both ways set the key fields after the data, so
 * the target key wins over what the cells or source rows carry. UnitListHasOtherUnits and
 * SortRecordNumbersByUnitKey stand apart from that path.
 */
#include <algorithm>
#include <tuple>

#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"

namespace taskmodel {

namespace {

void HelpersSetFieldIfAny(TRpDataset &table, std::string_view name, std::string_view text) {
  if (table.FieldByName(name))
    table.SetFieldText(name, text);
}

// Unlike HelpersSetFieldIfAny this does not test for the fields first: the table must have all
// three.
void HelpersSetKeyFields(TRpDataset &table, const TReportRecordKey &unit) {
  table.SetFieldText(BbqField, unit.Bbq);
  table.SetFieldText(UnitIdField, unit.UnitId);
  table.SetFieldText(BtypeField, unit.Btype);
}

// When `fill` throws, the record is refreshed instead of posted and the exception goes on to the
// caller.
template <typename Fill> void HelpersAppendRecord(TRpDataset &table, Fill fill) {
  table.BeginAppend();
  try {
    fill();
  } catch (...) {
    table.RefreshRecord();
    throw;
  }
  table.Post();
}

} // namespace

void FillRecordFromReport(TReport &report, TRpDataset &table, const TReportRecordKey &unit) {
  for (TDataCell *cell : report.DataCells)
    if (cell->DataType != dtGraphic)
      HelpersSetFieldIfAny(table, cell->FieldName(), cell->Value());
  HelpersSetKeyFields(table, unit);
  if (report.IsUnitReportName()) {
    HelpersSetFieldIfAny(table, UpidField, unit.Upid);
    HelpersSetFieldIfAny(table, UnitNameField, unit.UnitName);
  }
}

void CopyPlanarRows(TRpDataset &source, TRpDataset &target, const TReportRecordKey &from,
                    const TReportRecordKey &unit, int unitCodeWidth) {
  // The target's old rows go before the source is looked at, so a closed source leaves the unit
  // with no rows in the target.
  DeleteUnitRecords(target, unit.Bbq, unit.UnitId, unit.Btype, unitCodeWidth);
  if (!source.Active())
    return;
  std::vector<long> rows;
  TRpPositionScope keep(source, MainIndexTag);
  const std::string key = MakeUnitKey(from.Bbq, from.UnitId, from.Btype, unitCodeWidth);
  // Rows of one unit lie together under the main tag, so the first row with another key ends the
  // walk.
  for (bool found = source.Seek(key); found && !source.Eof(); found = source.Next()) {
    if (MakeUnitKey(source.GetFieldText(BbqField), source.GetFieldText(UnitIdField),
                    source.GetFieldText(BtypeField), unitCodeWidth) != key)
      break;
    rows.push_back(source.RecNo());
  }
  // The numbers were gathered first, so appending and moving between records cannot disturb the
  // index walk.
  for (long recNo : rows) {
    source.GotoBookmark(recNo);
    HelpersAppendRecord(target, [&] {
      CopyRecordFields(*target.Handle(), *source.Handle());
      HelpersSetKeyFields(target, unit);
    });
  }
}

void SaveUnitToDataSet(TTask &task, xbase::Code4 &engine, const std::string &dataSetName,
                       const TReportRecordKey &unit, bool ask, const std::string &unitCaption) {
  if (rtl::Trim(unit.UnitId).empty())
    throw rtl::Exception(BlankUnitKeyText);
  const std::string folder = task.Paths().DataRootPath() + dataSetName + "\\";
  // A folder that cannot be made shows when the first table is created.
  fs::ForceDirectories(folder);
  TReportTableOptions options;
  options.UnitCodeWidth = task.Options().Option.UnitCodeWidth();
  options.DbVersion = task.Options().DbVersion;
  // The planar rows are read under the task's current key and stored under `unit`; the two may
  // differ.
  const TReportRecordKey current{
      task.Context().CurrentBbq, task.Context().CurrentUnitId, task.Context().CurrentBtype, {}, {}};
  // With `ask` false this stays true and existing data is replaced. The question comes at most
  // once, and its answer holds for the reports that follow; a task without an AskYesNo handler
  // counts as a no.
  bool overwrite = true;
  bool asked = false;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    auto *fileReport = dynamic_cast<TFileTaskReport *>(task.Reports().DataReport(i));
    if (!fileReport)
      continue;
    TReport &report = fileReport->Report();
    TRpDataset table(engine);
    OpenOrCreateReportTable(report, options, table, folder + report.Name + ".Dbf", false);
    const bool exists =
        SeekUnitKeyInTable(table, unit.Bbq, unit.UnitId, unit.Btype, options.UnitCodeWidth);
    if (exists && ask && !asked && report.IsUnitReportName()) {
      asked = true;
      overwrite = task.AskYesNo && task.AskYesNo(unitCaption + UnitExistsOverwriteText);
    }
    if (report.IsPlanar()) {
      if (!exists || overwrite) {
        TReportTable *own = fileReport->Table();
        // Stands in for a report without a table: never opened, it gives CopyPlanarRows nothing to
        // copy.
        TRpDataset none(engine);
        CopyPlanarRows(own ? own->Table() : none, table, current, unit, options.UnitCodeWidth);
      }
    } else if (!exists) {
      HelpersAppendRecord(table, [&] { FillRecordFromReport(report, table, unit); });
    } else if (overwrite) {
      RewriteCurrentRecord(table, [&] { FillRecordFromReport(report, table, unit); });
    }
  }
}

// For unitId "001", a list holding only a type "0" row of "001" gives false; a further "001" row
// of type "9" gives true. A missing file or an empty list gives false.
bool UnitListHasOtherUnits(const TTask &task, xbase::Code4 &engine, std::string_view unitId) {
  const std::string path = task.Paths().DataRootPath() + "Main\\xxb.dbf";
  if (!fs::FileExists(path))
    return false;
  TRpDataset table(engine);
  table.ReadOnly = true;
  table.OpenFile(path);
  if (table.Handle()->Index() && table.Handle()->Index()->Tag(MainIndexTag))
    table.SetTag(MainIndexTag);
  for (table.First(); !table.Eof(); table.Next())
    if (table.GetFieldText(BtypeField) != "0" || table.GetFieldText(UnitIdField) != unitId)
      return true;
  return false;
}

// Keys are read once, before sorting, so comparing never moves the table. A record that cannot be
// reached keeps an empty key and sorts to the front; equal keys keep their order. With {7, 3, 5},
// where 3 is unreachable and 5 has a lower key than 7, the result is {3, 5, 7}.
void SortRecordNumbersByUnitKey(TRpDataset &table, std::vector<long> &records) {
  using Key = std::tuple<std::string, std::string, std::string>;
  std::vector<std::pair<Key, long>> keyed;
  {
    TRpPositionScope keep(table);
    for (long recNo : records) {
      Key key;
      if (table.GotoBookmark(recNo))
        key = {table.GetFieldText(BbqField), table.GetFieldText(UnitIdField),
               table.GetFieldText(BtypeField)};
      keyed.emplace_back(std::move(key), recNo);
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i)
    records[i] = keyed[i].second;
}

} // namespace taskmodel
