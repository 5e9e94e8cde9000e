/*
 * Flattens history tables, text packages and package tables into records of values, each value
 * ended by the separator, and stores them as units of the task through the base importers.
 * ReadSourceRecords makes the records; ImportRecord then settles period and unit from the record,
 * the file name or the task before it passes the cursor on. That order matters, because the base
 * call gets no period or unit as an argument and finds them in the members set here. Where
 * HasEnoughValues is overridden, it measures a record by nationalCount_, whatever the report.
 */
#include "import/electronic_imports.h"

#include <cctype>

#include "import/monthly_imports.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"

namespace import {

std::string DybFileUnitCode(const std::string &path) {
  const std::string name = SourceFileName(path);
  // The length test keeps substr(4, 7) inside the name; any other length falls to the
  // three-character code, which raises an error for names under seven characters.
  if (name.size() == 15)
    return name.substr(4, 7);
  return DybPackageUnitCode(path);
}

std::string DybPackageUnitCode(const std::string &path) {
  const std::string name = SourceFileName(path);
  if (name.size() < 7)
    throw rtl::Exception(BadFileNameText + name);
  return name.substr(4, 3);
}

std::vector<std::string> FendryPackageValues(const std::string &bytes) {
  const std::size_t open = bytes.find("\r ");
  const std::size_t end = bytes.find(std::string("  1\x1A"));
  // The end mark is searched from the start of the bytes, so one standing before the opening mark
  // is refused too. With open = 10 and end = 35 the values start at 12, 22 and 32, and the last
  // has three characters.
  if (open == std::string::npos || end == std::string::npos || end < open + 2)
    throw rtl::Exception(EncipheredText);
  std::vector<std::string> values;
  // A value that runs into the end mark ends there.
  for (std::size_t pos = open + 2; pos < end; pos += 10)
    values.push_back(rtl::Trim(bytes.substr(pos, std::min<std::size_t>(10, end - pos))));
  return values;
}

TImportDYB::TImportDYB(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host)
    : TTenDayTextImport(task, tables, host) {
  BlankBeforeFill = false;
}

std::vector<std::string> TImportDYB::ReadSourceRecords(const std::string &file) {
  taskmodel::TRpDataset table(sourceEngine_);
  table.ReadOnly = true;
  try {
    table.OpenFile(file);
  } catch (const std::exception &) {
    // sourceEngine_ outlives this table, so the error is cleared before the next open uses it.
    sourceEngine_.errorCode = 0;
    throw rtl::Exception("不能打开数据库文件:" + fs::ShownPath(file));
  }
  for (const char *name : {"PERIOD", "ROW"})
    if (!table.Fields().FieldByName(name))
      throw rtl::Exception(std::string("no field:") + name + "\r\n" + file);
  // A table of 10 fields gives 7 values, fields 1 to 7; with three fields or fewer a record holds
  // just PERIOD and ROW.
  const int values = table.Fields().Count() - 3;
  const std::string separator(1, Separator);
  std::vector<std::string> records;
  for (table.GoTop(); !table.AtEnd(); table.NextRecord()) {
    std::string record = rtl::Trim(table.GetFieldText("PERIOD")) + separator +
                         rtl::Trim(table.GetFieldText("ROW")) + separator;
    for (int j = 1; j <= values; ++j)
      record += rtl::Trim(table.GetFieldTextAt(j)) + separator;
    records.push_back(std::move(record));
  }
  return records;
}

void TImportDYB::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  // PERIOD and ROW lead the record and are taken once; a call with the cursor further on reuses
  // Bbq, Cumulative and skipRecord_ as set here.
  if (cursor.AtStart()) {
    const std::string period = cursor.NextValue();
    const std::string row = cursor.NextValue();
    int months = 0;
    if (!rtl::TryDigitsToInt(period, months, 6) || months > MaxMonthIndex)
      throw rtl::Exception("不能得到报表期：" + period + "\r\n目的报表:" + report.Name +
                           " 源文件：" + SourceName);
    Bbq = MonthIndexToBbq(months);
    // The first line's table holds the current values, the other the
    // cumulative ones.
    Cumulative =
        !MappingLines.empty() && SplitMappingLine(MappingLines.front()).Source != SourceName;
    skipRecord_ = !FindUnitForCode(row);
    if (!skipRecord_) {
      ParentCode = task_.RegInfo.UserId;
      UnitType = "0";
    }
  }
  if (!skipRecord_)
    TImportData::ImportRecord(report, cursor);
}

bool TImportDYB::HasEnoughValues(const taskmodel::TReport &, const TValueCursor &cursor) {
  return cursor.HasValues(nationalCount_);
}

std::vector<std::string> TImportDYBPkgFendry::ReadSourceRecords(const std::string &file) {
  const std::optional<std::string> bytes = fs::ReadFile(file);
  if (!bytes)
    throw rtl::Exception("不能读取文件 " + fs::ShownPath(file));
  // An empty value still gets its separator, so the values after it keep their positions.
  std::string record;
  for (const std::string &value : FendryPackageValues(*bytes))
    record += value + Separator;
  return {record};
}

void TImportDYBPkgFendry::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  Bbq = task_.Context().CurrentBbq;
  if (FindUnitForCode(DybPackageUnitCode(SourceName)))
    TImportData::ImportRecord(report, cursor);
}

bool TImportDYBPkgFendry::HasEnoughValues(const taskmodel::TReport &, const TValueCursor &cursor) {
  return cursor.HasValues(nationalCount_);
}

void TImportDYBPkgGcrs::LoadTargetUnits() {
  TImportXBPkgGcrs::LoadTargetUnits();
  // A positive NationalCount wins over the count of the task's cells; until this has run
  // nationalCount_ is 0.
  nationalCount_ = NationalCount > 0 ? NationalCount : CountTaskColumnDataCells(task_, VisibleOnly);
}

void TImportDYBPkgGcrs::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  Bbq = task_.Context().CurrentBbq;
  // The call names TGcrsToTask, not the direct base, so the ten-day class has no hand in the
  // period and unit set here.
  if (FindUnitForCode(DybPackageUnitCode(SourceName)))
    TGcrsToTask::ImportRecord(report, cursor);
}

bool TImportDYBPkgGcrs::HasEnoughValues(const taskmodel::TReport &, const TValueCursor &cursor) {
  return cursor.HasValues(nationalCount_);
}

TImportDYBPkgRsw::TImportDYBPkgRsw(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                   IImportHost &host)
    : TCrpgToTask(task, tables, host) {
  AnyValueColumns = true;
}

std::vector<std::string> TImportDYBPkgRsw::ReadSourceRecords(const std::string &file) {
  TSourceEntry *entry = SourceEntry(file);
  if (!entry)
    return {};
  const std::size_t wanted =
      static_cast<std::size_t>(CountFirstRowDataCells(*entry->Reports.front(), VisibleOnly));
  taskmodel::TRpDataset &table = *entry->Table;
  std::string record;
  // Every row gives exactly the wanted number of values: with 4 wanted and 3 columns each fourth
  // value is empty, and the second row still starts at the fifth value.
  for (table.GoTop(); !table.AtEnd(); table.NextRecord())
    for (std::size_t k = 0; k < wanted; ++k) {
      if (k < entry->Columns.size())
        record += rtl::Trim(table.GetFieldTextAt(entry->Columns[k].Field + 1));
      record += Separator;
    }
  return {record};
}

void TImportDYBPkgRsw::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  const std::string code = DybFileUnitCode(SourceName);
  const std::string name = SourceFileName(SourceName);
  const std::string &current = task_.Context().CurrentBbq;
  // The cast to unsigned char is needed because bytes of Chinese text may be negative as char,
  // which isdigit does not accept. Characters "07" with a current period of 2004 give "200407--".
  const int month = name.size() >= 4 && std::isdigit(static_cast<unsigned char>(name[2])) &&
                            std::isdigit(static_cast<unsigned char>(name[3]))
                        ? (name[2] - '0') * 10 + (name[3] - '0')
                        : 0;
  if (month < 1 || month > 12 || current.size() < 4)
    throw rtl::Exception(BadFileNameText + name);
  Bbq = current.substr(0, 4) + name.substr(2, 2) + "--";
  // A blank code drops the record without a message.
  if (rtl::Trim(code).empty())
    return;
  UnitCode = code;
  UnitName = code;
  // A code missing from the list is still imported, with the code as its name.
  for (const TImportUnit &unit : taskUnits_)
    if (unit.Code == code && unit.Type == "0")
      UnitName = unit.Name.empty() ? code : unit.Name;
  ParentCode = task_.RegInfo.UserId;
  UnitType = "0";
  TImportData::ImportRecord(report, cursor);
}

} // namespace import
