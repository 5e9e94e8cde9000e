/*
 * Finds the unit code and period of each monthly or ten-day source and then hands the record to
 * the base reader. Each ImportRecord override sets Bbq, looks the unit up with FindUnitForCode and
 * goes on only if one is found. The history importers do this at the start of a record and keep
 * the answer in skipRecord_ for the record's further reports, while the package importers repeat
 * it for each report. The file name rules are free functions, which the RSW package importer
 * receives as a function pointer.
 */
#include "import/monthly_imports.h"

#include "common/files/file_paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

#include <set>

namespace import {

std::string SourceFileName(const std::string &path) {
  return common::ExtractFileName(path);
}

// Only the last two of the four digits are tested as a month. "0312" gives 312, whose remainder 12
// is valid, and the result is "200312--"; "9811" gives "199811--". The length test comes first
// because the later index and substr need eight characters.
std::string RswFilePeriod(const std::string &path) {
  const std::string name = SourceFileName(path);
  int month = 0;
  if (name.size() < 8 || !rtl::TryDigitsToInt(name.substr(4, 4), month) || month % 100 < 1 ||
      month % 100 > 12)
    throw rtl::Exception(BadFileNameText + name + "(第5到8位应是年月)");
  return (name[4] == '8' || name[4] == '9' ? "19" : "20") + name.substr(4, 4) + "--";
}

// "K011234567.DBF" has 14 characters and gives "1234567"; "AB12F05.DBF" has 11 and gives "G05".
// Matching runs on the upper-cased name, but the error shows the name as it was.
std::string YbFileUnitCode(const std::string &path) {
  const std::string name = rtl::UpperCase(SourceFileName(path));
  if (name.size() == 14 && (name[0] == 'K' || name[0] == 'T'))
    return name.substr(3, 7);
  if (name.size() < 7)
    throw rtl::Exception(BadFileNameText + SourceFileName(path));
  std::string code = name.substr(4, 3);
  if (code[0] == 'F')
    code[0] = 'G';
  return code;
}

// Unlike YbFileUnitCode, this keeps the letter case of the name.
std::string CtaisFileUnitCode(const std::string &path) {
  const std::string name = SourceFileName(path);
  if (name.size() < 10)
    throw rtl::Exception(BadFileNameText + name);
  return name.substr(3, 7);
}

std::string XbFileUnitCode(const std::string &path) {
  const std::string name = SourceFileName(path);
  if (name.size() < 5)
    throw rtl::Exception(BadFileNameText + name);
  return name.substr(2, 3);
}

TImportYuebaoRsw::TImportYuebaoRsw(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                   IImportHost &host)
    : TCrpgToTask(task, tables, host) {
  KeyField = "Z_DM";
  ArrearsColumn = true;
}

// Relies on the key being the record's first value. Once it is read the cursor is no longer at its
// start, so later calls for the same record go by skipRecord_ and take their values from where the
// cursor stands.
void TImportYuebaoRsw::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  if (cursor.AtStart()) {
    // The key opens each record; the line's other reports keep its unit.
    const std::string key = cursor.NextValue();
    const std::string name = SourceFileName(SourceName);
    Bbq = RswFilePeriod(SourceName);
    // In a file whose name starts with "K", the key "330105" gives the code "K05". A key of fewer
    // than two characters is used whole.
    const std::string code =
        name.substr(0, 1) + (key.size() >= 2 ? key.substr(key.size() - 2) : key);
    skipRecord_ = !FindUnitForCode(code);
  }
  if (skipRecord_)
    return;
  TCrpgToTask::ImportRecord(report, cursor);
}

void TImportYBPkgGcrs::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  // Each report resolves the file's unit again; the answer is kept.
  Bbq = task_.Context().CurrentBbq;
  if (!FindUnitForCode(YbFileUnitCode(SourceName)))
    return;
  TGcrsToTask::ImportRecord(report, cursor);
}

// Values are matched to cells purely by the order in which the shown cells are visited, so each
// cell that owns a value must consume exactly one.
void TImportYBPkgGcrs::FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                                  TPlannedRecord &record) {
  if (IsArrearsReport(report)) {
    FillArrearsFields(report, cursor, record);
    return;
  }
  // With data, label and data cells down one column and the values 5, x and 7, the label uses up x
  // and the last cell gets 7. Without the Skip it would get x. A label in a column that has had no
  // data cell yet consumes nothing.
  std::set<int> dataColumns;
  ForEachShownCell(report, [&](int, int col, taskmodel::TMainCell &cell) {
    if (cursor.AtEnd())
      return false;
    if (!cell.IsLabel() && cell.DataCell()) {
      dataColumns.insert(col);
      PlanValue(record, cell, cursor.Next());
    } else if (dataColumns.count(col) != 0) {
      cursor.Skip();
    }
    return true;
  });
}

TImportYuebaoFendry::TImportYuebaoFendry(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                         IImportHost &host)
    : TCrpgToTask(task, tables, host) {
  KeyField = "CODE";
  PeriodField = "PERIOD";
  ArrearsColumn = true;
}

void TImportYuebaoFendry::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  if (cursor.AtStart()) {
    // Both values are copied, because a view from Next would not outlive the second read.
    const std::string code = cursor.NextValue();
    const std::string period = cursor.NextValue();
    int months = 0;
    // The limit keeps MonthIndexToBbq within the years it can write; a PERIOD of 287 is 23 years
    // and 11 months on, December 2003. This test runs before the unit lookup, so a bad PERIOD
    // raises even where the unit is unknown.
    if (!rtl::TryDigitsToInt(period, months, 6) || months > MaxMonthIndex)
      throw rtl::Exception("不能得到报表期：" + period + "\r\n目的报表:" + report.Name +
                           " 源文件：" + SourceName + "\r\n'" + period +
                           "' is not a valid integer value");
    Bbq = MonthIndexToBbq(months);
    skipRecord_ = !FindUnitForCode(code);
  }
  if (skipRecord_)
    return;
  TCrpgToTask::ImportRecord(report, cursor);
}

TRswPackageImport::TRswPackageImport(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                     IImportHost &host, TUnitCodeOfName unitCodeOfName)
    : TCrpgToTask(task, tables, host), unitCodeOfName_(unitCodeOfName) {}

// The base class reads the whole file first and the records after the first are then dropped; an
// empty table stays empty.
std::vector<std::string> TRswPackageImport::ReadSourceRecords(const std::string &file) {
  std::vector<std::string> records = TCrpgToTask::ReadSourceRecords(file);
  if (records.size() > 1)
    records.resize(1);
  return records;
}

// The unit depends on the file name alone, so no skip flag is needed: each report of the record
// gets the same answer.
void TRswPackageImport::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  Bbq = task_.Context().CurrentBbq;
  if (!FindUnitForCode(unitCodeOfName_(SourceName)))
    return;
  TCrpgToTask::ImportRecord(report, cursor);
}

std::unique_ptr<TRswPackageImport> MakeMonthlyRswPackageImport(taskmodel::TTask &task,
                                                               calc::TTaskReportTables &tables,
                                                               IImportHost &host) {
  auto importer = std::make_unique<TRswPackageImport>(task, tables, host, &YbFileUnitCode);
  importer->ArrearsColumn = true;
  return importer;
}

std::unique_ptr<TRswPackageImport> MakeMonthlyCtaisTableImport(taskmodel::TTask &task,
                                                               calc::TTaskReportTables &tables,
                                                               IImportHost &host) {
  auto importer = std::make_unique<TRswPackageImport>(task, tables, host, &CtaisFileUnitCode);
  importer->ArrearsColumn = true;
  return importer;
}

// Differs from the two monthly makers in the name rule and in leaving ArrearsColumn as the base
// class sets it.
std::unique_ptr<TRswPackageImport> MakeTenDayRswPackageImport(taskmodel::TTask &task,
                                                              calc::TTaskReportTables &tables,
                                                              IImportHost &host) {
  return std::make_unique<TRswPackageImport>(task, tables, host, &XbFileUnitCode);
}

} // namespace import
