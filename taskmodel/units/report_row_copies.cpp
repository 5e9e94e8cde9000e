/*
 * Appends rows to the table of a planar report under a given unit key. AddCodeRows makes a row for
 * each code that AutoRowCodes selects, CopyPreviousRows repeats the unit's rows of the preceding
 * period, and both go through RowCopiesAppend, which starts, posts and calculates a row. Both
 * return 0 when their conditions do not hold. An exception ends the run, and the rows appended
 * before it are not taken back.
 */
#include "taskmodel/units/report_row_copies.h"

#include <utility>

#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_records.h"

namespace taskmodel {

namespace {

bool RowCopiesApply(const TReport &report) {
  return report.Kind == rkPlanar && !report.IsAnalysisReport();
}

// Appends a row under the key; the calculation runs on the written row, and
// a row whose calculation fails is not kept.
void RowCopiesAppend(TReport &report, TRpDataset &table, const TReportRecordKey &key,
                     const std::vector<std::pair<std::string, std::string>> &fields,
                     const TRowCalculation &calculate) {
  StartKeyRecordAppend(table, key, fields);
  try {
    table.Post();
  } catch (...) {
    table.RefreshRecord();
    throw;
  }
  if (!calculate)
    return;
  try {
    calculate(report, table);
    if (table.Modified())
      table.Flush();
  } catch (...) {
    // The row was posted before the calculation, so giving it up takes a deletion and a flush,
    // unlike a failed Post above.
    table.RefreshRecord();
    table.DeleteRecord();
    table.Flush();
    throw;
  }
}

} // namespace

// Leaves the new record for the caller to post. The key fields are written without a test, while
// the total-row mark and the given fields are skipped when the table lacks them. The given fields
// come last, so one bearing a key field's name replaces its value.
void StartKeyRecordAppend(TRpDataset &table, const TReportRecordKey &key,
                          const std::vector<std::pair<std::string, std::string>> &fields) {
  table.AppendNullStart();
  try {
    WriteFieldText(table, BbqField, key.Bbq);
    WriteFieldText(table, UnitIdField, key.UnitId);
    WriteFieldText(table, BtypeField, key.Btype);
    if (table.FieldByName(TotalRowField))
      WriteFieldText(table, TotalRowField, "0");
    for (const auto &[name, value] : fields)
      if (table.FieldByName(name))
        WriteFieldText(table, name, value);
  } catch (...) {
    table.RefreshRecord();
    throw;
  }
}

std::vector<std::string> AutoRowCodes(const TReport &report, const TCode &group) {
  std::vector<std::string> codes;
  // With AddUserLevel 2 and LevelCount 4, codes whose LevelOfIndex is 2 or more are left out; with
  // LevelCount 2 nothing is cut. Mode 2 keeps leaf codes alone, and a mode other than 1 and 2
  // takes the whole group.
  const bool cutAtLimit = report.AddUserMode == 1 && group.LevelCount() > report.AddUserLevel;
  for (int i = 0; i < group.CodeCount(); ++i) {
    if (cutAtLimit && group.LevelOfIndex(i) >= report.AddUserLevel)
      continue;
    if (report.AddUserMode == 2 && !group.IsLeafIndex(i))
      continue;
    codes.push_back(group.CodeAt(i));
  }
  return codes;
}

int AddCodeRows(TReport &report, TRpDataset &table, const TCode &group, const TReportRecordKey &key,
                const TRowCalculation &calculate) {
  if (!RowCopiesApply(report) || !report.AutoAddCode || !report.KeyCodeCell ||
      !report.KeyCodeCell->DataCell() || !table.Active())
    return 0;
  const std::string codeField = report.KeyCodeCell->DataCell()->FieldName();
  int added = 0;
  for (const std::string &code : AutoRowCodes(report, group)) {
    RowCopiesAppend(report, table, key,
                    {{OptionField, group.IsLeafCode(code) ? "0" : "1"}, {codeField, code}},
                    calculate);
    ++added;
  }
  return added;
}

int CopyPreviousRows(TReport &report, TRpDataset &table, const TReportRecordKey &key, int bbqKind,
                     int unitCodeWidth, const TRowCalculation &calculate) {
  if (!RowCopiesApply(report) || !report.AutoCopyPrior || key.Btype == "9" || !table.Active())
    return 0;
  const std::string prior = BbqAfter(key.Bbq, bbqKind, -1);
  if (prior.empty())
    return 0;
  // The kept values of every row first: the appends move the table.
  std::vector<std::vector<std::pair<std::string, std::string>>> rows;
  {
    TRpPositionScope keep(table);
    for (long recNo : UnitRecordNumbers(table, prior, key.UnitId, key.Btype, unitCodeWidth)) {
      table.GotoBookmark(recNo);
      auto &row = rows.emplace_back();
      for (const TDataCell *cell : report.DataCells) {
        const char type = cell->TypeLetter();
        xbase::Field4 *field = table.FieldByName(cell->FieldName());
        // Fields of other types are not carried over. A row with none of these three is still
        // appended with its key alone, and counted.
        if (field && (type == 'C' || type == 'D' || type == 'M'))
          row.emplace_back(cell->FieldName(), common::FieldToText(field));
      }
    }
  }
  for (const auto &row : rows)
    RowCopiesAppend(report, table, key, row, calculate);
  return static_cast<int>(rows.size());
}

} // namespace taskmodel
