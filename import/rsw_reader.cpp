/*
 * Turns RSW tables into one separator-joined text per unit for the base importer. LoadTargetUnits
 * has to run first: for each mapping line it opens the table, lets BuildColumns choose the value
 * fields and CountColumnUse work out how many records make a unit, and keeps the result in
 * sources_. ReadSourceRecords later walks the same open table with those columns and that row
 * count, and gives nothing for a file without an entry. A table that fails during set-up is
 * reported and loses its entry, and the remaining lines go on.
 */
#include "import/rsw_reader.h"

#include <algorithm>
#include <cctype>

#include "common/files/file_paths.h"
#include "common/tables/xbase_field_read.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/cb_table.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"

namespace import {

namespace {

bool IsValueTypeLetter(char type) {
  return type == 'B' || type == 'F' || type == 'N' || type == 'n';
}

std::string FieldNameAt(taskmodel::TRpDataset &table, int index) {
  return table.Fields().FieldAt(index)->Name();
}

// The field's text without the blanks around it; a stored number is taken
// from the record's bytes as they stand.
void AppendValueText(std::string &record, xbase::Field4 *field) {
  std::string_view number;
  if (common::FieldFixedNumberText(field, number))
    record += number;
  else
    record += rtl::TrimmedView(common::FieldToText(field));
}

} // namespace

bool IsArrearsReport(const taskmodel::TReport &report) {
  // The row and column tests come first so that RowCount - 1 and column 1 below name a cell inside
  // the report.
  if (report.TitleByMode(1).find("欠税") == std::string::npos || report.RowCount == 0 ||
      report.ColCount < 2)
    return false;
  taskmodel::TMainCell *cell = report.CoveringMainCellAt(report.RowCount - 1, 1);
  if (!cell)
    return false;
  const std::size_t fu = cell->Text.find("附");
  return fu != std::string::npos && cell->Text.find("列", fu) != std::string::npos;
}

TCrpgToTask::TCrpgToTask(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host)
    : TImportData(task, tables, host) {}

TCrpgToTask::~TCrpgToTask() {
  // The tables were opened on sourceEngine_, which is declared after sources_ and so would be
  // destroyed before it. Emptying the map here destroys the tables while their engine still
  // exists.
  sources_.clear();
}

TCrpgToTask::TSourceEntry *TCrpgToTask::SourceEntry(const std::string &file) {
  const auto it = sources_.find(file);
  return it == sources_.end() ? nullptr : &it->second;
}

void TCrpgToTask::LoadTargetUnits() {
  TImportData::LoadTargetUnits();
  sources_.clear();
  if (Progress)
    Progress->SetRange(0, static_cast<int32_t>(MappingLines.size()), 1, 0);
  for (const std::string &line : MappingLines) {
    if (Progress)
      Progress->CheckCancel();
    const std::string file = SplitMappingLine(line).Source;
    try {
      AddSource(line);
      if (ArrearsColumn)
        AddArrearsColumn(file);
    } catch (const std::exception &e) {
      if (lib::IsCancelException(e))
        throw;
      // AddSource makes the map entry before it opens the table, so a failed file has a half-built
      // one; left in place, ReadSourceRecords would take it for a usable source.
      sources_.erase(file);
      host_.ShowError("数据文件 " + fs::ShownPath(file) + " 不能导入：\r\n" + e.what());
      AddInvalidSource(file);
    }
    lib::StepProgress(Progress);
  }
}

// Runs after CountColumnUse, so the extra column does not alter the rows per unit. Fields are
// 0-based while the message counts from 1: with the last value column at Field 7 the new one is
// Field 8, and the message would name column 9.
void TCrpgToTask::AddArrearsColumn(const std::string &file) {
  TSourceEntry &entry = sources_[file];
  if (entry.Columns.empty() || !IsArrearsReport(*entry.Reports.front()))
    return;
  const TValueColumn last = entry.Columns.back();
  if (last.Field + 1 >= entry.Table->Fields().Count())
    throw rtl::Exception("要导入欠税表的第" + std::to_string(last.Field + 2) +
                         "列数据字段不存在:" + file);
  entry.Columns.push_back({last.Field + 1, 0, last.Uses});
}

void TCrpgToTask::FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                             TPlannedRecord &record) {
  if (ArrearsColumn && IsArrearsReport(report))
    FillArrearsFields(report, cursor, record);
  else
    TImportData::FillFields(report, cursor, record);
}

void TCrpgToTask::AddSource(const std::string &line) {
  const TMappingLine mapping = SplitMappingLine(line);
  TSourceEntry &entry = sources_[mapping.Source];
  // A fresh entry drops whatever an earlier mapping line for the same file left, so the last line
  // for a file wins.
  entry = TSourceEntry();
  for (const std::string &name : mapping.Reports)
    entry.Reports.push_back(&ReportNamed(name));
  entry.Table = std::make_unique<taskmodel::TRpDataset>(sourceEngine_);
  entry.Table->ReadOnly = true;
  try {
    entry.Table->OpenFile(mapping.Source);
  } catch (const std::exception &) {
    throw rtl::Exception("不能打开数据库文件:" + fs::ShownPath(mapping.Source));
  }
  try {
    BuildColumns(entry, mapping.Source);
    if (AnyValueColumns)
      entry.RowsPerUnit = 1;
    else
      CountColumnUse(entry);
  } catch (const std::exception &e) {
    entry.Columns.clear();
    throw rtl::Exception(std::string("在建立数据对应时产生异常：") + e.what() + "\r\n源文件(" +
                         mapping.Source + ") 目的表(" + line.substr(line.find("->") + 2) + ")");
  }
}

// Candidates are the numeric fields from `start` on, narrowed by what the first RswScanRecords
// records hold. Without AnyValueColumns the records are looked at only when there are more
// candidates than wanted. The result may be shorter than `wanted`, which BuildColumns has to
// check.
std::vector<TCrpgToTask::TValueColumn>
TCrpgToTask::CollectValueColumns(taskmodel::TRpDataset &table, int start, int wanted) {
  std::vector<TValueColumn> columns;
  const int count = table.Fields().Count();
  for (int i = start; i < count; ++i)
    if (IsValueTypeLetter(table.Fields().FieldAt(i)->TypeLetter()))
      columns.push_back({i, 0, 0});
  // With no numeric field at all, every field from `start` on becomes a candidate, so numbers kept
  // in character fields can still be found.
  if (columns.empty())
    for (int i = start; i < count; ++i)
      columns.push_back({i, 0, 0});
  if (AnyValueColumns) {
    std::vector<bool> text(columns.size(), false);
    table.GoTop();
    for (int r = 1; r <= RswScanRecords && !table.AtEnd(); ++r, table.NextRecord())
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string value = rtl::Trim(table.GetFieldTextAt(columns[c].Field + 1));
        double number = 0;
        if (!value.empty() && !rtl::TryStrToFloat(value, number, rtl::TFloatSyntax::Plain))
          text[c] = true;
      }
    std::vector<TValueColumn> numeric;
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (!text[c])
        numeric.push_back(columns[c]);
    columns = std::move(numeric);
  } else if (static_cast<int>(columns.size()) > wanted) {
    // A column that numbers the records 1, 2, 3 is no value column; it
    // may start again at 1 with each unit's rows.
    std::vector<bool> varying(columns.size(), false), dropped(columns.size(), false);
    std::vector<double> previous(columns.size(), 0);
    table.GoTop();
    for (int r = 1; r <= RswScanRecords && !table.AtEnd(); ++r) {
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string value = table.GetFieldTextAt(columns[c].Field + 1);
        double number = 0;
        const bool isNumber = rtl::TryStrToFloat(value, number, rtl::TFloatSyntax::Plain);
        if (!value.empty() && !isNumber)
          dropped[c] = true;
        // A counting column begins at 1, since `previous` starts at 0, and each later value is one
        // more or 1 again. So 1, 2, 3, 1, 2 never sets `varying` and the column goes, while 5, 6,
        // 7 sets it at the first record (5 is not 0 + 1) and stays. A blank sets `varying` too;
        // text sets `dropped`, which overrules it.
        const bool counts = isNumber && (number == previous[c] + 1 || (r > 1 && number == 1));
        if (value.empty() || !counts)
          varying[c] = true;
        previous[c] = number;
      }
      table.NextRecord();
    }
    std::vector<TValueColumn> kept;
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (varying[c] && !dropped[c])
        kept.push_back(columns[c]);
    columns = std::move(kept);
  }
  if (static_cast<int>(columns.size()) > wanted)
    columns.resize(static_cast<std::size_t>(wanted));
  return columns;
}

// Tries two places for the first value field: a name that begins with a letter or underscore and
// ends in a digit, such as A1, and then the first name of at most two characters, not counting one
// leading underscore, or else field 0. A try is accepted when it yields exactly as many columns as
// the first report's first row has data cells or, with AnyValueColumns, any column at all.
void TCrpgToTask::BuildColumns(TSourceEntry &entry, const std::string &file) {
  taskmodel::TRpDataset &table = *entry.Table;
  taskmodel::TReport &first = *entry.Reports.front();
  const int wanted = CountFirstRowDataCells(first, VisibleOnly);
  const auto mismatch = [&] {
    return rtl::Exception("数据结构不符！(" + common::ExtractFileName(file) + "->" + first.Name +
                          " " + first.TitleByMode(1) + ")");
  };
  // A report without a value row would make every unit zero records long.
  if (wanted == 0)
    throw mismatch();
  const int count = table.Fields().Count();
  int start = -1;
  for (int i = 0; i < count && start < 0; ++i) {
    const std::string name = FieldNameAt(table, i);
    if (name.empty())
      continue;
    const unsigned char head = static_cast<unsigned char>(name.front());
    if ((std::isalpha(head) || head == '_') &&
        std::isdigit(static_cast<unsigned char>(name.back())))
      start = i;
  }
  if (start >= 0) {
    entry.Columns = CollectValueColumns(table, start, wanted);
    if (static_cast<int>(entry.Columns.size()) == wanted ||
        (AnyValueColumns && !entry.Columns.empty()))
      return;
  }
  entry.Columns.clear();
  start = 0;
  for (int i = 0; i < count; ++i) {
    std::string name = FieldNameAt(table, i);
    if (!name.empty() && name.front() == '_')
      name.erase(0, 1);
    if (name.size() <= 2) {
      start = i;
      break;
    }
  }
  entry.Columns = CollectValueColumns(table, start, wanted);
  if (AnyValueColumns ? entry.Columns.empty() : static_cast<int>(entry.Columns.size()) != wanted)
    throw mismatch();
}

// Within a shown row the k-th value cell takes the k-th column, so Uses ends as the number of rows
// long enough to reach that column. Rows of 3, 3 and 2 value cells give Uses 3, 3, 2 and three
// rows per unit; ReadSourceRecords then takes the third column from only the first two records of
// a unit.
void TCrpgToTask::CountColumnUse(TSourceEntry &entry) {
  for (TValueColumn &column : entry.Columns)
    column.Uses = 0;
  for (taskmodel::TReport *report : entry.Reports) {
    for (int row = 0; row < report->RowCount; ++row) {
      if (!IsShownRow(*report, row, VisibleOnly))
        continue;
      std::size_t k = 0;
      for (int col = 0; col < report->ColCount; ++col) {
        if (!IsShownCol(*report, col, VisibleOnly))
          continue;
        taskmodel::TCell *cell = report->CellAt(row, col);
        if (!cell || !cell->IsMaincell())
          continue;
        taskmodel::TMainCell *main = cell->MainCell();
        // A label whose text holds a '-' takes up a column just as a data cell does; passing over
        // it would shift the cells after it one column to the left.
        const bool valueCell = !main->IsLabel() || main->Text.find('-') != std::string::npos;
        if (!valueCell)
          continue;
        if (k >= entry.Columns.size())
          throw rtl::Exception("报表" + report->Name + "第" + std::to_string(row + 1) +
                               "行的数据多于源表的数据列");
        ++entry.Columns[k++].Uses;
      }
    }
  }
  entry.RowsPerUnit = 0;
  for (const TValueColumn &column : entry.Columns)
    entry.RowsPerUnit = std::max(entry.RowsPerUnit, column.Uses);
  // Zero rows per unit would keep ReadSourceRecords from ever stepping through its table, so its
  // loop would not end.
  if (entry.RowsPerUnit == 0)
    throw rtl::Exception("目的报表没有数据行");
}

// Each returned text is one unit: the key and period fields if they are named, then the values
// record by record, with Separator after every item.
std::vector<std::string> TCrpgToTask::ReadSourceRecords(const std::string &file) {
  TSourceEntry *entry = SourceEntry(file);
  if (!entry)
    return {};
  taskmodel::TRpDataset &table = *entry->Table;
  table.GoTop();
  if (table.AtEnd())
    return {};
  for (const std::string &name : {KeyField, PeriodField})
    if (!name.empty() && !table.Fields().FieldByName(name))
      throw rtl::Exception("no field:" + name + "\r\n" + file);
  // An arrears report takes every column from every record of the unit, whatever the Uses counts
  // say.
  const bool arrears = IsArrearsReport(*entry->Reports.front());
  // Each value column's field as the table finds it by name, found once.
  std::vector<xbase::Field4 *> valueFields;
  for (const TValueColumn &column : entry->Columns)
    valueFields.push_back(&table.RequireField(FieldNameAt(table, column.Field)));
  // The walk only gathers the records' values: they are read a stretch at
  // a time, once (the rows left after the last whole unit are found at the
  // end, not counted before).
  const xbase::TStepReadScope steps(table);
  std::vector<std::string> records;
  std::size_t lastSize = 0;
  while (!table.AtEnd()) {
    // Units of one table have records of much the same length.
    std::string record;
    record.reserve(lastSize);
    for (const std::string &name : {KeyField, PeriodField})
      if (!name.empty()) {
        record += rtl::Trim(table.GetFieldText(name));
        record += Separator;
      }
    int rows = 0;
    // Ends early when the table runs out. At 3 rows per unit, 7 records give two units and the
    // seventh is left out, but a table of only 2 records still gives one short unit.
    while (rows < entry->RowsPerUnit && !table.AtEnd()) {
      ++rows;
      for (std::size_t c = 0; c < entry->Columns.size(); ++c)
        if (arrears || entry->Columns[c].Uses >= rows) {
          AppendValueText(record, valueFields[c]);
          record += Separator;
        }
      // NextRecord's step without its write of a pending record: the
      // source is only read.
      if (!table.Next())
        table.GoEof();
    }
    // Rows too few for a unit make one only when the table has no more.
    if (rows < entry->RowsPerUnit && !records.empty())
      break;
    lastSize = record.size();
    records.push_back(std::move(record));
  }
  return records;
}

} // namespace import
