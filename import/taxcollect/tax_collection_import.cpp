/*
 * Reads tax-collection tables from .txt or .dbf files into one in-memory form and writes their
 * records into the task's report tables. Run takes the listed files one by one; ImportFile opens a
 * file, binds its columns to data cells, then checks each record completely before using it.
 * Records for fixed reports are written as they are read, under a batch that can be rolled back,
 * while rows for a variable-length report are collected and handed to WriteZgdbRows, which writes
 * them under a journal. Refused records are gathered as text and end in a fail file that the text
 * reader here can parse again. The answer about unknown units is kept in ask_ and answer_, shared
 * by all files of one run.
 */
#include "import/taxcollect/tax_collection_import.h"

#include <map>
#include <memory>
#include <set>

#include "calc/task/task_eval_context.h"
#include "common/tables/xbase_field_write.h"
#include "exchange/load/store_batch.h"
#include "import/import_engine.h"
#include "lib/class/progress.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/recode_journal.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/report_row_copies.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/records/record_fields.h"

namespace import {

namespace {

// Compares exactly, so it relies on both readers having put the field names in upper case. These
// four columns steer the import and are not bound to data cells.
bool IsReservedZgdbField(const std::string &name) {
  return name == "ID" || name == "NAME" || name == "BBQ" || name == "UPID";
}

// Cuts the folder and the last extension only: "D:\in\B7.dbf" gives "B7", and "a.b.txt" gives
// "a.b". The result is matched against report names and also names the fail file.
std::string ZgdbBaseName(const std::string &file) {
  const std::size_t slash = file.find_last_of('\\');
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The extension is passed in lower case with its dot, since only the file name is lowered here.
bool HasExtension(const std::string &file, const char *ext) {
  const std::string lower = rtl::LowerCase(file);
  return lower.size() >= 4 && lower.ends_with(ext);
}

// Cuts the whole file into lines first and only then into values, so a raw line feed ends a record
// even inside quotes; a line feed within a value has to arrive as the \n escape.
TZgdbTable ReadTextTable(const std::string &file) {
  const std::optional<std::string> bytes = fs::ReadFile(file);
  if (!bytes)
    throw rtl::Exception("不能读取文件:" + fs::ShownPath(file));
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < bytes->size();) {
    std::size_t end = bytes->find('\n', from);
    // The last line may lack its line feed. A file that does end in one gives no extra empty line,
    // because the loop stops once from reaches the size.
    if (end == std::string::npos)
      end = bytes->size();
    std::string line = bytes->substr(from, end - from);
    // Removes every CR in the line, not just the one before the line feed; a CR that belongs to a
    // value must be escaped.
    std::erase(line, '\r');
    lines.push_back(std::move(line));
    from = end + 1;
  }
  TZgdbTable table;
  if (lines.empty())
    throw rtl::Exception("文本文件第一行必须以\",\",或者TAB分割!");
  const bool tab = lines[0].find('\t') != std::string::npos;
  const bool comma = lines[0].find(',') != std::string::npos;
  // Equal flags mean that the header holds both separators or neither, and either way the
  // separator cannot be told. A text table with a single column is therefore refused too.
  if (tab == comma)
    throw rtl::Exception("文本文件第一行必须以\",\",或者TAB分割!");
  const char separator = tab ? '\t' : ',';
  // NextZgdbValue leaves at one past the size after the last value, while at equal to the size
  // means an empty value is still to come. "A," thus gives the two names "A" and "": after "A" at
  // is 2, the size, and after the empty name it is 3.
  for (std::size_t at = 0; at <= lines[0].size();) {
    const std::string name = rtl::UpperCase(rtl::Trim(NextZgdbValue(lines[0], at, separator)));
    for (const std::string &known : table.Fields)
      if (known == name)
        throw rtl::Exception("field:" + name + "already exists!");
    table.Fields.push_back(name);
    if (at > lines[0].size())
      break;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Blank lines give no record, so the record numbers shown in Refusals count records and not
    // lines of the file.
    if (rtl::Trim(lines[i]).empty())
      continue;
    std::vector<std::string> values;
    std::size_t at = 0;
    // Reads exactly as many values as the header has names: a short line is filled up with empty
    // values and surplus values are dropped. ImportFile relies on this when it indexes records by
    // column without a check.
    for (std::size_t f = 0; f < table.Fields.size(); ++f)
      values.push_back(at <= lines[i].size() ? NextZgdbValue(lines[i], at, separator) : "");
    table.Records.push_back(std::move(values));
  }
  return table;
}

// Copies a .dbf into the same form as a text table, so that the rest of the import need not know
// the source. The dataset is closed again before anything is written.
TZgdbTable ReadDbfTable(const std::string &file) {
  // Declared before the dataset that uses it, so it is destroyed after it.
  xbase::Code4 engine;
  taskmodel::TRpDataset source(engine);
  // Set before the file is opened, so that the source is opened for reading only.
  source.ReadOnly = true;
  try {
    source.OpenFile(file);
  } catch (const std::exception &) {
    throw rtl::Exception("不能打开数据库：" + fs::ShownPath(file));
  }
  TZgdbTable table;
  for (int i = 0; i < source.Fields().Count(); ++i)
    table.Fields.push_back(rtl::UpperCase(source.Fields().FieldAt(i)->Name()));
  for (source.First(); !source.Eof(); source.Next()) {
    std::vector<std::string> values;
    // GetFieldTextAt counts fields from 1, FieldAt from 0.
    for (int i = 0; i < source.Fields().Count(); ++i)
      values.push_back(source.GetFieldTextAt(i + 1));
    table.Records.push_back(std::move(values));
  }
  return table;
}

// Ties a source column to its destination. Index is the position in the record as read; the
// position in the bound list, used for the checked values, is smaller once a reserved or unnamed
// column has been skipped.
struct TBoundField {
  std::size_t Index;
  taskmodel::TReport *Report;
  taskmodel::TDataCell *Cell;
};

// Rows of the previous period that the period lacks, copied with their
// amounts emptied: a unit's standing rows (keyed by the report's code cell)
// stay listed when the collection system sent only the changed ones. A
// row marked by its OPTION flag is not carried; a year's first month
// starts afresh.
void CarryOverZgdbRows(taskmodel::TReport &report, taskmodel::TRpDataset &rows,
                       const std::string &period, const std::string &unit, int kind, int width) {
  // Without a code cell, rows of two periods cannot be matched, so nothing is carried. Periods are
  // eight characters, filled with "-", so January 2024 is "202401--" and stops here.
  taskmodel::TDataCell *keyCell = report.KeyCodeCell ? report.KeyCodeCell->DataCell() : nullptr;
  if (!keyCell || period.ends_with("01--"))
    return;
  const std::string previous = taskmodel::BbqAfter(period, kind, -1);
  if (previous.empty())
    return;
  const std::string keyField = keyCell->FieldName();
  // Codes the period already has. The second loop adds to the same set, so when the previous
  // period lists a code twice only the first such row is carried.
  std::set<std::string> present;
  for (const long recNo : taskmodel::UnitRecordNumbers(rows, period, unit, "0", width)) {
    rows.GotoRecNo(recNo);
    if (rows.GetFieldText(taskmodel::TotalRowField) == "0")
      present.insert(rtl::Trim(rows.GetFieldText(keyField)));
  }
  std::vector<std::vector<std::string>> copies;
  for (const long recNo : taskmodel::UnitRecordNumbers(rows, previous, unit, "0", width)) {
    rows.GotoRecNo(recNo);
    // The option test comes first and short-circuits: a marked row is skipped without its code
    // being entered, so a later unmarked row with the same code can still be carried.
    if (units::IsRecordOptionOn(rows) ||
        !present.insert(rtl::Trim(rows.GetFieldText(keyField))).second)
      continue;
    std::vector<std::string> values;
    for (int i = 1; i <= rows.Fields().Count(); ++i)
      values.push_back(rows.GetFieldTextAt(i));
    copies.push_back(std::move(values));
  }
  for (const std::vector<std::string> &values : copies) {
    rows.BeginAppend();
    // The whole row is copied by position first; the key fields and the number cells are
    // overwritten afterwards. With the order reversed, the previous period and the old amounts
    // would come back.
    for (std::size_t i = 0; i < values.size(); ++i)
      rows.SetFieldTextAt(static_cast<int>(i) + 1, values[i]);
    rows.SetFieldText(taskmodel::BbqField, period);
    rows.SetFieldText(taskmodel::UnitIdField, unit);
    rows.SetFieldText(taskmodel::BtypeField, "0");
    rows.SetFieldText(taskmodel::TotalRowField, "0");
    // Only cells of the number types are emptied; texts, dates and logical values keep what the
    // previous period held.
    for (const taskmodel::TDataCell *cell : report.DataCells)
      if (const char type = cell->TypeLetter(); type == 'N' || type == 'I' || type == 'F')
        rows.SetFieldText(cell->FieldName(), "");
    rows.Post();
  }
}

} // namespace

// Writes the converted text to stored even when it returns a fault, so callers must look at the
// result before using it.
std::string StoredCellValue(const taskmodel::TDataCell &cell, const std::string &value,
                            std::string &stored) {
  stored = value;
  switch (cell.TypeLetter()) {
  case 'D':
    // "2024/01/05" and "2024-01-05" both become "20240105". No zeros are added: "2024-1-5" becomes
    // "202415" and goes to the check like that.
    std::erase(stored, '/');
    std::erase(stored, '-');
    break;
  case 'L': {
    // A word outside these two groups is left unchanged, and CellTextFault decides on it.
    const std::string lower = rtl::LowerCase(rtl::Trim(value));
    if (lower == "是" || lower == "1" || lower == "y")
      stored = "T";
    else if (lower == "否" || lower == "0" || lower == "n")
      stored = "F";
    break;
  }
  case 'N':
  case 'I':
  case 'F':
    stored = rtl::Trim(value);
    break;
  default:
    break;
  }
  return CellTextFault(cell, stored);
}

// Works in two passes: the first cuts out the raw value and handles the quotes, the second decodes
// backslashes. A quote counts as an opening one only as the first character of the value. For
// "a,""b",c with at 0, the result is a,"b and at becomes 8, the position of c.
std::string NextZgdbValue(const std::string &line, std::size_t &at, char separator) {
  std::string raw;
  if (at < line.size() && line[at] == '"') {
    ++at;
    while (at < line.size()) {
      if (line[at] == '"') {
        if (at + 1 < line.size() && line[at + 1] == '"') {
          raw += '"';
          at += 2;
          continue;
        }
        ++at;
        break;
      }
      raw += line[at++];
    }
    // Anything between the closing quote and the next separator is dropped. One past the size
    // marks the line as used up, which differs from an empty last value.
    const std::size_t end = line.find(separator, at);
    at = end == std::string::npos ? line.size() + 1 : end + 1;
  } else {
    const std::size_t end = line.find(separator, at);
    raw = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? line.size() + 1 : end + 1;
  }
  std::string value;
  // Each escape is consumed as a pair, so an escaped backslash followed by n yields a backslash
  // and the letter n, not a line feed.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char next = raw[i + 1];
      if (next == '\\' || next == 'n' || next == 'r') {
        value += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
        ++i;
        continue;
      }
    }
    value += raw[i];
  }
  return value;
}

// Joins with commas whatever the source used. The header goes through this function as well, so a
// TAB file's fail file is a consistent comma file when it is imported again.
std::string FailFileLine(const std::vector<std::string> &values) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i)
      line += ',';
    // The reader's own escapes first: it cuts lines at every line feed,
    // drops every CR and decodes every backslash, quoted or not.
    std::string value;
    // Must run before the quoting below: the reader removes quotes first and decodes escapes
    // second, so writing goes the opposite way. The value C:\new is written as C:\\new; unescaped,
    // its \n would be read back as a line feed.
    for (const char c : values[i])
      value += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    if (value.find_first_of(",\"") == std::string::npos) {
      line += value;
      continue;
    }
    line += '"';
    for (const char c : value) {
      if (c == '"')
        line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\r\n";
}

// Chooses the reader by extension, in either letter case, after checking that the file exists.
TZgdbTable OpenZgdbTable(const std::string &file) {
  if (!fs::FileExists(file))
    throw rtl::Exception("file not found:" + file);
  if (HasExtension(file, ".txt"))
    return ReadTextTable(file);
  if (HasExtension(file, ".dbf"))
    return ReadDbfTable(file);
  throw rtl::Exception("不能导入的文件类型(只能导入.dbf和.txt文件):" + fs::ShownPath(file));
}

std::vector<std::string> ZgdbFolderFiles(const std::string &folder) {
  if (!fs::DirectoryExists(folder))
    throw rtl::Exception("路径不存在:" + fs::ShownPath(folder));
  std::string base = folder;
  if (!base.ends_with('\\'))
    base += '\\';
  std::vector<std::string> files;
  // A mask whose listing fails counts as having no files, so the result can be empty without an
  // exception; Run refuses an empty list.
  for (const char *mask : {"*.dbf", "*.txt"})
    for (const fs::DirEntry &entry : fs::ListDir(base, mask).value_or(std::vector<fs::DirEntry>{}))
      if (!entry.isDirectory)
        files.push_back(base + entry.name);
  return files;
}

// Each file stands on its own: when a later file fails or the user stops, what earlier files wrote
// stays. The write check comes before everything else, so a refused run leaves the counters of the
// previous run untouched.
void TZgdbImport::Run() {
  totals::CheckSumWritable(task_);
  if (Files.empty())
    throw rtl::Exception(NoZgdbFilesText);
  // A "do not ask again" given in an earlier run ends here; within a run it holds from one file to
  // the next.
  ask_ = true;
  answer_ = true;
  Imported = Failed = 0;
  Refusals.clear();
  if (Progress) {
    Progress->SetMessage("正在导入征管数据...");
    Progress->SetRange(0, static_cast<int>(Files.size()), 1, 0);
  }
  for (const std::string &file : Files) {
    if (Progress)
      Progress->SetMessage("正在导入:" + fs::ShownPath(file));
    try {
      ImportFile(file);
    } catch (const rtl::ECancelException &) {
      throw;
    } catch (const rtl::Exception &e) {
      const int answer = host_.Ask("在导入:" + fs::ShownPath(file) + "时发现以下错误:\r\n" +
                                       e.Message + "!\r\n是否继续?",
                                   AskCaption, "是\r\n否");
      // The answer is a set of flags, so the bit is tested; anything without the first button's
      // bit ends the run.
      if ((answer & AnswerFirst) == 0)
        throw rtl::ECancelException();
    }
    lib::StepProgress(Progress);
  }
  if (Progress)
    Progress->SetPosition(static_cast<int>(Files.size()), 0);
}

// Everything that can refuse the file as a whole (missing ID, unknown fields, mixed reports) is
// raised before the first write. After that, a problem in a single record only sends that record
// to the fail file.
void TZgdbImport::ImportFile(const std::string &file) {
  const TZgdbTable table = OpenZgdbTable(file);
  const auto fieldIndex = [&](const char *name) -> std::ptrdiff_t {
    for (std::size_t i = 0; i < table.Fields.size(); ++i)
      if (table.Fields[i] == name)
        return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  const std::ptrdiff_t idField = fieldIndex("ID");
  if (idField < 0)
    throw rtl::Exception("缺少ID字段!");
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task_, task_.UnitReportName);
  if (!unitReport)
    throw rtl::Exception("任务没有报表户名单表!");
  taskmodel::TReport *named = taskmodel::FileReportOf(task_, ZgdbBaseName(file));
  // A table named after a variable-length report fills its rows; any other
  // fills the units' fixed reports.
  taskmodel::TReport *target = named && named->IsPlanar() ? named : unitReport;
  // Decides between the two ways of writing: planned rows and WriteZgdbRows when true, direct
  // writes under the batch when false.
  const bool planar = target != unitReport;
  // Fields bound to data cells: "A_B_C" tried as A->B_C, then A_B->C,
  // then as the cell name itself in the target.
  std::vector<TBoundField> bound;
  for (std::size_t i = 0; i < table.Fields.size(); ++i) {
    const std::string name = rtl::Trim(table.Fields[i]);
    if (name.empty() || IsReservedZgdbField(name))
      continue;
    taskmodel::TDataCell *cell = nullptr;
    taskmodel::TReport *report = target;
    for (std::size_t at = name.find('_'); at != std::string::npos && !cell;
         at = name.find('_', at + 1)) {
      // A prefix that names a report without such a cell does not end the search; the next
      // underscore is tried.
      taskmodel::TReport *owner = taskmodel::FileReportOf(task_, name.substr(0, at));
      if (owner) {
        cell = owner->DataCellByRef(name.substr(at + 1));
        report = owner;
      }
    }
    if (!cell) {
      // The search may have left report at an owner that lacks the cell, so it is set back before
      // the checks below compare it with the target.
      report = target;
      cell = target->DataCellByRef(name);
    }
    if (!cell)
      throw rtl::Exception(name + "不是合法的字段名!");
    if (planar && report != target)
      throw rtl::Exception("变长表数据必须来自同一变长表!");
    if (!planar && report->IsPlanar())
      throw rtl::Exception("基本表数据不能包含变长表数据");
    bound.push_back({i, report, cell});
  }
  if (bound.empty())
    throw rtl::Exception("至少需要一个数据字段!");

  const std::ptrdiff_t nameField = fieldIndex("NAME");
  const std::ptrdiff_t bbqField = fieldIndex("BBQ");
  const std::ptrdiff_t upidField = fieldIndex("UPID");
  const int width = tables_.Options().UnitCodeWidth;
  taskmodel::TRpDataset &units = tables_.TableOf(*unitReport)->Table();
  // Zero when the unit table has no name field, which turns off the check of the name's length
  // further down.
  const int nameWidth =
      units.Fields().FieldByName(taskmodel::UnitNameField)
          ? static_cast<int>(xbase::f4len(xbase::d4field(units.Handle(), taskmodel::UnitNameField)))
          : 0;
  // Stays null for a fixed target and is used only where planar is true.
  taskmodel::TRpDataset *rows = planar ? &tables_.TableOf(*target)->Table() : nullptr;
  // A variable-length target's rows and the units they add, planned
  // record by record and written once the file is read (WriteZgdbRows).
  std::vector<TZgdbRow> plannedRows;
  std::vector<TZgdbRow> newUnits;
  std::set<std::pair<std::string, std::string>> addedUnits;
  std::string failed;
  const int importedBefore = Imported, failedBefore = Failed;
  // A new unit's upper code: the file's, else the own unit.
  const auto upidOf = [&](const std::vector<std::string> &record) {
    std::string upid =
        upidField >= 0 ? rtl::Trim(record[static_cast<std::size_t>(upidField)]) : std::string();
    return upid.empty() ? task_.RegInfo.UserId : upid;
  };
  if (Progress)
    Progress->SetRange(1, std::max<int>(1, static_cast<int>(table.Records.size())), 1, 1);
  // A fixed target's records are written as they are read, each table held
  // with a copy of its files: a stop ("中止", the progress window's) or a
  // failure puts every table back, so a file is taken whole or not at all.
  exchange::load::TStoreBatch batch;
  // A variable-length target leaves this batch empty, since reading writes nothing then and
  // WriteZgdbRows holds its own tables.
  if (!planar) {
    batch.Hold(units);
    for (const TBoundField &field : bound)
      batch.Hold(tables_.TableOf(*field.Report)->Table());
  }
  try {
    int number = 0; // of the record in the file
    for (const std::vector<std::string> &record : table.Records) {
      ++number;
      // Stands inside the try, so a stop raised from here takes the same way back as any failure.
      lib::StepProgress(Progress);
      const std::string id = rtl::Trim(record[static_cast<std::size_t>(idField)]);
      const std::string name =
          nameField >= 0 ? rtl::Trim(record[static_cast<std::size_t>(nameField)]) : std::string();
      if (Progress)
        Progress->SetDetail(id + "\t" + name);
      std::string period = task_.Context().CurrentBbq;
      if (bbqField >= 0) {
        period = rtl::Trim(record[static_cast<std::size_t>(bbqField)]);
        // Pads or cuts to eight characters: "202401" becomes "202401--", or "20240100" for the
        // Pro_Type_Anny kind. A blank BBQ value becomes eight fill characters; the current period
        // stands in only when the column is absent.
        period.resize(8, task_.BbqKind == taskmodel::Pro_Type_Anny ? '0' : '-');
      }
      // Every value checked before the record is written: a code the key
      // would cut, a name or value its field would cut or keep unreadable.
      std::vector<std::string> stored(bound.size());
      // A blank ID or an invalid period sends the record to the fail file without an entry in
      // Refusals; the faults found below add one.
      bool fits = !id.empty() && taskmodel::IsValidBbq(period, task_.BbqKind);
      std::string fault;
      if (fits && static_cast<int>(id.size()) > width)
        fault = "的代码长度超过报表户代码宽度" + std::to_string(width);
      else if (fits && nameWidth > 0)
        fault = common::FieldTextFault('C', nameWidth, 0, name);
      // Stops at the first fault, so a record is reported with one reason even when several of its
      // values do not fit.
      for (std::size_t b = 0; fits && fault.empty() && b < bound.size(); ++b)
        if (fault = StoredCellValue(*bound[b].Cell, record[bound[b].Index], stored[b]);
            !fault.empty())
          fault = "的" + bound[b].Report->Name + "表" +
                  (bound[b].Cell->Owner ? bound[b].Cell->Owner->CellName()
                                        : bound[b].Cell->FieldName()) +
                  "表元" + fault;
      if (!fault.empty()) {
        Refusals.push_back(ZgdbBaseName(file) + "第" + std::to_string(number) + "条记录：单位" +
                           common::ShownValue(id) + fault);
        fits = false;
      }
      units.SetTag(taskmodel::MainIndexTag);
      // In a variable-length import new units are not in the table until the file is read, so
      // addedUnits stands in for them; otherwise a unit's second row would ask again and add the
      // unit twice. For a fixed target the seek also places units on the record that the name
      // rewrite below changes.
      const bool known = fits && (addedUnits.count({period, id}) ||
                                  taskmodel::SeekUnitKeyInTable(units, period, id, "0", width));
      if (fits && !known) {
        // Asked only for records that passed every check. Once the user chose not to be asked
        // again, the last answer decides for each further unknown unit.
        if (ask_) {
          const int answer =
              host_.Ask(task_.Context().BbqCaption(period) + "找不到用户：\"" + id + "(" +
                            (name.empty() ? id : name) + ")\"的数据是否导入此用户的数据？",
                        AskCaption, "导入\r\n不导入\r\n中止");
          if (answer & AnswerThird)
            throw rtl::ECancelException();
          answer_ = (answer & AnswerFirst) != 0;
          if (answer & AnswerNeverAsk)
            ask_ = false;
        }
        fits = answer_;
      }
      if (!fits) {
        // The header is written with the first refused record, so an empty text also means that
        // nothing was refused. The record goes in as it was read, not in its converted form.
        if (failed.empty())
          failed = FailFileLine(table.Fields);
        failed += FailFileLine(record);
        ++Failed;
        continue;
      }
      if (planar) {
        if (!known) {
          addedUnits.insert({period, id});
          // The order of the two values matters: WriteZgdbRows takes index 0 as the name and index
          // 1 as the upper code.
          newUnits.push_back({period, id, {name.empty() ? id : name, upidOf(record)}});
        }
        plannedRows.push_back({period, id, std::move(stored)});
        continue;
      }
      if (!known) {
        const std::string upid = upidOf(record);
        taskmodel::StartKeyRecordAppend(
            units, {period, id, "0", {}, {}},
            {{taskmodel::UpidField, upid}, {taskmodel::UnitNameField, name.empty() ? id : name}});
        // An existing unit gets the file's name only when that is not blank, and its upper code is
        // left alone.
        units.Post();
      } else if (!name.empty() && units.Fields().FieldByName(taskmodel::UnitNameField)) {
        taskmodel::RewriteCurrentRecord(
            units, [&] { units.SetFieldText(taskmodel::UnitNameField, name); });
      }
      // Groups the columns by report so that each report's record is sought and saved once per
      // source record. Columns B1_D3, B2_A1, B1_D4 give B1 the indexes 0 and 2 and B2 the index 1.
      std::map<taskmodel::TReport *, std::vector<std::size_t>> byReport;
      for (std::size_t b = 0; b < bound.size(); ++b)
        byReport[bound[b].Report].push_back(b);
      for (const auto &[report, indexes] : byReport) {
        taskmodel::TRpDataset &target = tables_.TableOf(*report)->Table();
        target.SetTag(taskmodel::MainIndexTag);
        const auto put = [&] {
          for (const std::size_t b : indexes)
            target.SetFieldText(bound[b].Cell->FieldName(), stored[b]);
        };
        // The unit report may be among the groups; its record exists by now, either found or just
        // posted, so it is rewritten and not appended a second time.
        if (taskmodel::SeekUnitKeyInTable(target, period, id, "0", width)) {
          taskmodel::RewriteCurrentRecord(target, put);
          continue;
        }
        taskmodel::StartKeyRecordAppend(target, {period, id, "0", {}, {}}, {});
        put();
        target.Post();
      }
      // Counts source records, however many reports one of them touched.
      ++Imported;
    }
  } catch (...) {
    // The records counted since the file began are taken out of the tables again, so the counts go
    // back with them.
    Imported = importedBefore;
    Failed = failedBefore;
    exchange::load::RethrowWithRollBackText(batch.RollBack());
  }
  batch.Commit();
  if (planar) {
    std::vector<std::string> fields;
    for (const TBoundField &field : bound)
      fields.push_back(field.Cell->FieldName());
    WriteZgdbRows(*target, units, *rows, fields, newUnits, plannedRows);
    // Added after the write has returned, so rows that were put back are not counted.
    Imported += static_cast<int>(plannedRows.size());
  }
  const std::size_t slash = file.find_last_of('\\');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
  const std::string failFile = folder + "Fail\\" + ZgdbBaseName(file) + "_~.txt";
  // Removes the fail file of an earlier import, so that one found beside the source belongs to the
  // last completed import of that name.
  if (failed.empty()) {
    fs::DeleteFile(failFile);
    return;
  }
  fs::ForceDirectories(folder + "Fail");
  fs::ReplaceFile(failFile, failed);
}

void TZgdbImport::WriteZgdbRows(taskmodel::TReport &target, taskmodel::TRpDataset &units,
                                taskmodel::TRpDataset &rows, const std::vector<std::string> &fields,
                                const std::vector<TZgdbRow> &newUnits,
                                const std::vector<TZgdbRow> &planned) {
  const int width = tables_.Options().UnitCodeWidth;
  // Each unit and period the file sends rows of, in the order of the
  // carry-over (a period's rows before the next period's carry-over reads
  // them).
  std::set<std::pair<std::string, std::string>> keys;
  // Many rows of one unit and period give one key. The set sorts by period first, so "202402--" is
  // handled before "202403--" and rows carried into February can be carried on into March.
  for (const TZgdbRow &row : planned)
    keys.insert({row.Period, row.Id});
  // Declared outside the try so that the outer handler can reach it. It is still null if building
  // it fails; nothing has been changed by then, and the handler just rethrows.
  std::unique_ptr<taskmodel::TRecodeJournal> journal;
  std::vector<taskmodel::TRecodeJournalRows> steps;
  bool undone = true;
  try {
    // Lives inside the outer try, so it is gone before journal->Finish is reached, on success as
    // well as on failure.
    TImportBatches batches;
    batches.Hold(units);
    batches.Hold(rows);
    // The journal names every record the file's rows replace and every key
    // they append under before anything changes: a program stopped from
    // here on leaves it, and the next opening of the task puts each unit's
    // rows back whole.
    const long unitCount = units.RecordCount();
    // Both counts are taken before the first append, so they mark where the old records end.
    const long rowCount = rows.RecordCount();
    // A new unit replaces no record, hence the empty list of record numbers.
    for (const TZgdbRow &unit : newUnits)
      steps.push_back({units.FileName(), {}, unitCount, unit.Period, unit.Id, "0"});
    for (const auto &[period, id] : keys)
      steps.push_back({rows.FileName(), taskmodel::UnitRecordNumbers(rows, period, id, "0", width),
                       rowCount, period, id, "0"});
    journal = std::make_unique<taskmodel::TRecodeJournal>(
        task_.Paths().TaskFolder(), std::vector<taskmodel::TRecodeJournalEdit>{}, steps);
    try {
      for (const TZgdbRow &unit : newUnits) {
        taskmodel::StartKeyRecordAppend(
            units, {unit.Period, unit.Id, "0", {}, {}},
            {{taskmodel::UpidField, unit.Values[1]}, {taskmodel::UnitNameField, unit.Values[0]}});
        units.Post();
      }
      // All old rows go before the first new one is appended: the deletion works by key and would
      // otherwise take the file's own rows too.
      for (const auto &[period, id] : keys)
        taskmodel::DeleteUnitRecords(rows, period, id, "0", width);
      for (const TZgdbRow &row : planned) {
        // A field the file does not send stays blank: no value was
        // reported for it (a 0 would read as a reported zero).
        taskmodel::StartKeyRecordAppend(rows, {row.Period, row.Id, "0", {}, {}}, {});
        for (std::size_t b = 0; b < fields.size(); ++b)
          rows.SetFieldText(fields[b], row.Values[b]);
        rows.Post();
      }
      // Runs after all planned rows are in, because it compares with the codes the file sent for
      // the period and may read a previous period that the same file has just replaced.
      for (const auto &[period, id] : keys)
        CarryOverZgdbRows(target, rows, period, id, task_.BbqKind, width);
    } catch (...) {
      // What was written goes back through the same handles; what cannot
      // stays in the journal for the next opening.
      units.RefreshRecord();
      rows.RefreshRecord();
      // Undone in reverse, the row tables before the added units. Each step has its own try, so
      // one that fails does not keep the others from being put back.
      for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        try {
          taskmodel::RollBackJournalRows(step->Table == units.FileName() ? units : rows, *step);
        } catch (...) {
          undone = false;
        }
      throw;
    }
  } catch (...) {
    // The journal is ended only when every step was undone. After a failed step it stays in the
    // folder, as it is then the only record of what is still to be put back.
    if (journal && undone)
      journal->Finish();
    throw;
  }
  journal->Finish();
}

} // namespace import
