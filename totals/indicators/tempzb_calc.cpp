/*
 * Fills, exports, imports and writes back one temporary indicator table, with one row per unit
 * code. The constructor finds the unit code cell and fixes the column order that both text
 * directions share. Filling and importing look up each unit through SeekUnit and then either
 * rewrite the row found or append one with the template key fields. WriteBack groups the columns
 * by target report and rewrites the unit's existing record in each. Values from text files and
 * those written back pass StoredFieldText before a record is touched, so a refusal leaves that
 * record alone but keeps the earlier ones.
 */
#include "totals/indicators/tempzb_calc.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "analysis/lists/list_objects.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/files/file_paths.h"
#include "common/tables/xbase_field_read.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/indicators/tempzb_text.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

namespace {

using sheet::model::FillPlaceholders;

// Holds a table whole for a run of writes when no other opener holds a
// lock in it; otherwise the writes go record by record.
class TTempzbBatch {
public:
  // BeginBatch may decline; the answer is kept so that the destructor ends only a batch that was
  // really begun, also when an exception leaves the scope.
  explicit TTempzbBatch(xbase::TCBTable &table) : table_(table), on_(table.BeginBatch()) {}
  ~TTempzbBatch() {
    if (on_)
      table_.EndBatch();
  }
  // A copy would call EndBatch a second time for the same batch.
  TTempzbBatch(const TTempzbBatch &) = delete;
  TTempzbBatch &operator=(const TTempzbBatch &) = delete;

private:
  xbase::TCBTable &table_;
  bool on_;
};

void BeginTempzbProgress(lib::IProgress *progress, const std::string &text) {
  if (!progress)
    return;
  progress->SetCaption(text);
  progress->SetMessage(text);
  progress->SetRange(0, 100, 1, 0);
}

[[noreturn]] void RaiseTempzbTooWide(const std::string &unit, const taskmodel::TReport &report,
                                     const taskmodel::TDataCell &cell, const std::string &value) {
  // Names the cell by its main cell where the owner is one, otherwise by its field name.
  const auto *main = dynamic_cast<const taskmodel::TMainCell *>(cell.Owner);
  throw rtl::Exception(
      FillPlaceholders(TempzbValueTooWideText,
                       {unit, report.Name, main ? main->CellName() : cell.FieldName(), value}));
}

// The stored texts of the values for the cells' fields; raises for the
// first that does not fit.
std::vector<std::string> TempzbStoredTexts(taskmodel::TRpDataset &table,
                                           const std::vector<taskmodel::TDataCell *> &cells,
                                           const std::vector<std::string> &values,
                                           const std::string &unit,
                                           const taskmodel::TReport &report) {
  std::vector<std::string> texts;
  // Stops at the shorter list, so a line with 3 values for 5 cells yields 3 texts and the last 2
  // fields are not touched by the caller.
  for (std::size_t i = 0; i < cells.size() && i < values.size(); ++i) {
    bool fits = true;
    texts.push_back(StoredFieldText(table.RequireField(cells[i]->FieldName()), values[i], fits));
    if (!fits)
      RaiseTempzbTooWide(unit, report, *cells[i], values[i]);
  }
  return texts;
}

// A field the table lacks reads as empty instead of raising, which lets tables without the
// optional marker fields pass through the same code.
std::string TempzbField(taskmodel::TRpDataset &table, const std::string &name) {
  return table.FieldByName(name) ? table.GetFieldText(name) : std::string();
}

// These values must agree with the key SeekUnit builds, including the "0" for the total-row field;
// otherwise an appended row would not be found again.
void SetTempzbKeyFields(taskmodel::TRpDataset &table) {
  table.SetFieldText(taskmodel::BbqField, taskmodel::TemplateBbq);
  table.SetFieldText(taskmodel::UnitIdField, taskmodel::TemplateUnitId);
  table.SetFieldText(taskmodel::BtypeField, taskmodel::TemplateBtype);
  table.SetFieldText(taskmodel::TotalRowField, "0");
}

} // namespace

std::string CheckExportInfo(const std::string &typedFolder, int prefixLength, int keyWidth) {
  const std::string folder = common::TypedPath(typedFolder);
  if (folder.empty())
    throw rtl::Exception(ExportPathEmptyText);
  if (!fs::DirectoryExists(folder))
    throw rtl::Exception(FillPlaceholders(ExportPathMissingText, {folder}));
  // With a key width of 9, lengths 1 to 9 pass, while 0 and 10 are refused.
  if (prefixLength <= 0 || prefixLength > keyWidth)
    throw rtl::Exception(FillPlaceholders(ExportPrefixText, {std::to_string(keyWidth)}));
  return folder;
}

// Numeric fields take trimmed text: blank stays blank and fits, so an empty value does not turn
// into 0, and text that is no number comes back unchanged with fits false. Types other than
// numeric and character pass through unchecked.
std::string StoredFieldText(xbase::Field4 &field, const std::string &value, bool &fits) {
  fits = true;
  const char type = static_cast<char>(xbase::f4type(&field));
  if (type == 'N' || type == 'F' || type == 'B' || type == 'I' || type == 'Y') {
    const std::string text = rtl::Trim(value);
    if (text.empty())
      return text;
    double number = 0;
    if (!rtl::TryStrToFloat(text, number)) {
      fits = false;
      return text;
    }
    // The width check for numbers is left to SumStoredText, which sets fits itself.
    return SumStoredText(field, number, fits);
  }
  // Compares bytes of the untrimmed value, so trailing blanks count too: "abc" with two blanks
  // does not fit a field of 4.
  if (type == 'C')
    fits = static_cast<long>(value.size()) <= common::FieldLength(&field);
  return value;
}

// A missing or blank marker field means the row is taken. Only the first character of the trimmed
// option counts: "10" is skipped, "01" is taken.
bool IsTakenTempzbRow(taskmodel::TRpDataset &table) {
  if (rtl::Trim(TempzbField(table, taskmodel::TotalRowField)) == "1")
    return false;
  return !rtl::Trim(TempzbField(table, taskmodel::OptionField)).starts_with("1");
}

TtempzbCalcFactory::TtempzbCalcFactory(taskmodel::TTask &task, taskmodel::TReport &report,
                                       taskmodel::TRpDataset &table)
    : task_(task), report_(report), table_(table), unitCell_(taskmodel::FindUserIdCell(report)) {
  // The rest of the class uses unitCell_ without testing it, so construction must fail here when
  // the report has none.
  if (!unitCell_)
    throw rtl::Exception(FillPlaceholders(TempzbNoUnitCellText, {report.Alias}));
  columns_.assign(report.DataCells.begin(), report.DataCells.end());
  auto place = [](const taskmodel::TDataCell *cell) {
    const auto *main = dynamic_cast<const taskmodel::TMainCell *>(cell->Owner);
    // Cells without a main cell or position sort as (0, 0), ahead of those placed further on.
    return main && main->Position ? std::pair(main->Position->Row, main->Position->Col)
                                  : std::pair(0, 0);
  };
  // Stable, so cells with equal places keep the report's order and exported columns line up with a
  // later import.
  std::stable_sort(columns_.begin(), columns_.end(),
                   [&](auto *a, auto *b) { return place(a) < place(b); });
}

bool TtempzbCalcFactory::SameLayout(const taskmodel::TReport &source) const {
  if (source.DataCells.size() != report_.DataCells.size())
    return false;
  // Cells are paired by field name, so their order in the source does not matter; the equal counts
  // checked above rule out surplus cells there.
  for (const taskmodel::TDataCell *cell : report_.DataCells) {
    const taskmodel::TDataCell *other = source.DataCellByField(cell->FieldName());
    if (!other || other->TypeLetter() != cell->TypeLetter())
      return false;
  }
  return true;
}

// Expects a trimmed code, since the last comparison is against the trimmed field. A true result
// leaves the table standing on the row that RewriteCurrentRecord then changes.
bool TtempzbCalcFactory::SeekUnit(const std::string &code) {
  const int width = calc::TTaskReportTables::OptionsOf(task_).UnitCodeWidth;
  xbase::Field4 &field = table_.RequireField(unitCell_->FieldName());
  // The code is blank-padded to the field's length to match the index key: "1001" in a field of 9
  // gets 5 blanks. The max keeps a code longer than the field from being cut to another unit's
  // code.
  std::string padded = code;
  padded.resize(static_cast<std::size_t>(
                    std::max<long>(common::FieldLength(&field), static_cast<long>(code.size()))),
                ' ');
  // The key below follows the main index, so that tag has to be selected before the seek.
  table_.SetTag(taskmodel::MainIndexTag);
  const std::string key = taskmodel::MakeUnitKey(taskmodel::TemplateBbq, taskmodel::TemplateUnitId,
                                                 taskmodel::TemplateBtype, width) +
                          "0" + padded;
  // The found row's code is compared again, so a hit on a different code counts as not found.
  return table_.Seek(key) && rtl::Trim(table_.GetFieldText(unitCell_->FieldName())) == code;
}

void TtempzbCalcFactory::FillFromReport(const taskmodel::TReport &source,
                                        taskmodel::TRpDataset &rows, lib::IProgress *progress) {
  CheckSumWritable(task_);
  // A different layout ends the call without a message, before the progress is set up or anything
  // is written; a caller who wants to report it must ask SameLayout first.
  if (!SameLayout(source))
    return;
  BeginTempzbProgress(progress, FillPlaceholders(TempzbFillingText, {source.Name}));
  TTempzbBatch batch(table_);
  taskmodel::TRpPositionScope keepRows(rows);
  const std::string field = unitCell_->FieldName();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if (!IsTakenTempzbRow(rows))
      continue;
    // The table's own field name serves for the source too, because SameLayout has shown that both
    // have it.
    const std::string code = rtl::Trim(TempzbField(rows, field));
    if (code.empty())
      continue;
    if (SeekUnit(code)) {
      taskmodel::RewriteCurrentRecord(
          table_, [&] { taskmodel::CopyRecordFields(*table_.Handle(), *rows.Handle()); });
    } else {
      table_.AppendStart(true);
      taskmodel::CopyRecordFields(*table_.Handle(), *rows.Handle());
      // Set after the copy, because the source record may bring its own period, unit and type,
      // which would put the row outside SeekUnit's key.
      SetTempzbKeyFields(table_);
      table_.Post();
    }
    lib::StepProgress(progress);
  }
}

// Only reads the table, so there is no write check and no batch. Folder and prefix length are used
// as given; CheckExportInfo is the place that validates them.
std::vector<std::string> TtempzbCalcFactory::ExportToText(const std::string &folder,
                                                          const TExportInfo &info,
                                                          lib::IProgress *progress) {
  BeginTempzbProgress(progress, FillPlaceholders(TempzbExportingText, {report_.Name}));
  std::vector<std::string> captions;
  for (const taskmodel::TDataCell *cell : columns_)
    captions.push_back(analysis::DataCellCaption(*cell, cell->FieldName()));
  TTempzbTextExport out(captions);
  taskmodel::TRpPositionScope keep(table_);
  for (table_.First(); !table_.Eof(); table_.Next()) {
    if (!IsTakenTempzbRow(table_))
      continue;
    std::vector<std::string> values;
    for (const taskmodel::TDataCell *cell : columns_)
      values.push_back(TempzbField(table_, cell->FieldName()));
    const std::string suffix =
        info.SuffixField.empty() ? std::string() : rtl::Trim(TempzbField(table_, info.SuffixField));
    // The file is chosen row by row from the unit code and suffix, so one pass over the table can
    // feed several files.
    out.AddRow(TempzbFileName(folder, rtl::Trim(TempzbField(table_, unitCell_->FieldName())),
                              info.PrefixLength, suffix),
               values);
    lib::StepProgress(progress);
  }
  return out.Files();
}

void TtempzbCalcFactory::ImportFromText(const std::string &file, lib::IProgress *progress) {
  CheckSumWritable(task_);
  BeginTempzbProgress(progress, FillPlaceholders(TempzbImportingText, {file}));
  const std::optional<std::string> text = fs::ReadFile(file);
  if (!text)
    throw rtl::Exception("不能读取文件：" + fs::ShownPath(file));
  // The whole file is read and parsed before the first write, so a file refused at this stage
  // leaves the table as it was.
  const std::vector<std::vector<std::string>> rows =
      ParseTempzbImport(*text, columns_.size(), file);
  // The unit code's place depends on the sorted column order, not on a fixed first column.
  const auto keyColumn = static_cast<std::size_t>(
      std::find(columns_.begin(), columns_.end(), unitCell_) - columns_.begin());
  TTempzbBatch batch(table_);
  taskmodel::TRpPositionScope keep(table_);
  for (const std::vector<std::string> &values : rows) {
    // A line too short to hold the unit code names no row.
    if (values.size() <= keyColumn || rtl::Trim(values[keyColumn]).empty())
      continue;
    const std::string code = rtl::Trim(values[keyColumn]);
    // The complete line is checked before the seek, so a bad value never leaves a row half
    // written; lines imported before it remain.
    const std::vector<std::string> texts =
        TempzbStoredTexts(table_, columns_, values, code, report_);
    // Sets just the columns the line has; in an existing row the remaining fields keep their
    // values.
    auto assign = [&] {
      for (std::size_t i = 0; i < texts.size(); ++i)
        table_.SetFieldText(columns_[i]->FieldName(), texts[i]);
    };
    if (SeekUnit(code)) {
      taskmodel::RewriteCurrentRecord(table_, assign);
    } else {
      table_.AppendStart(true);
      assign();
      // Must follow assign, since a column of the file could otherwise override the key fields.
      SetTempzbKeyFields(table_);
      table_.Post();
    }
    lib::StepProgress(progress);
  }
  // Rows passed over make no step, so the bar is set to its end explicitly.
  if (progress)
    progress->SetPosition(100, 0);
}

void TtempzbCalcFactory::WriteBack(calc::TTaskCalc &calc, lib::IProgress *progress) {
  CheckSumWritable(task_);
  BeginTempzbProgress(progress, FillPlaceholders(TempzbWritingBackText, {report_.Name}));
  struct TTarget {
    std::vector<taskmodel::TDataCell *> From; // cells of the temporary table
    std::vector<taskmodel::TDataCell *> To;   // their cells in the returns
    taskmodel::TReportTable *Table = nullptr;
  };
  // The map is keyed by pointer and its order would depend on addresses, so the order vector
  // records the reports as the columns first name them.
  std::map<taskmodel::TReport *, TTarget> targets;
  std::vector<taskmodel::TReport *> order;
  taskmodel::TReport *units = taskmodel::FileReportOf(task_, task_.UnitReportName);
  for (taskmodel::TDataCell *cell : columns_) {
    const auto *zb = dynamic_cast<const taskmodel::TZb *>(cell->LinkedObject.get());
    if (cell == unitCell_ || !zb || !units)
      continue;
    taskmodel::TCell *place = units->CellByRef(rtl::Trim(zb->Name));
    taskmodel::TMainCell *main = place ? place->LinkedMaincell() : nullptr;
    taskmodel::TReport *report = main ? main->OwnerReport() : nullptr;
    // A variable-length table has no one record a unit's value belongs in.
    if (!main || main->IsLabel() || !report || report->Kind != taskmodel::rkFixed)
      continue;
    TTarget &target = targets[report];
    // An empty From means the entry was just created, so each report enters the order once. From
    // and To grow together and stay paired by index.
    if (target.From.empty())
      order.push_back(report);
    target.From.push_back(cell);
    target.To.push_back(main->DataCell());
  }
  // Held through pointers because a batch can be neither copied nor moved. They last until the
  // method ends, so each open target table stays in its batch for all rows.
  std::vector<std::unique_ptr<TTempzbBatch>> batches;
  for (taskmodel::TReport *report : order) {
    TTarget &target = targets[report];
    target.Table = calc.Tables().TableOf(*report);
    if (!target.Table || !target.Table->IsOpen())
      continue;
    batches.push_back(std::make_unique<TTempzbBatch>(target.Table->Table()));
  }
  const std::string period = task_.Context().CurrentBbq;
  taskmodel::TRpPositionScope keep(table_);
  for (table_.First(); !table_.Eof(); table_.Next()) {
    if (!IsTakenTempzbRow(table_))
      continue;
    const std::string code = rtl::Trim(TempzbField(table_, unitCell_->FieldName()));
    if (code.empty())
      continue;
    for (taskmodel::TReport *report : order) {
      TTarget &target = targets[report];
      // LocateRecord stands the returns' table on the unit's record, which RewriteCurrentRecord
      // needs. No record is appended here: a unit missing from one report is still written to the
      // others.
      if (!target.Table || !target.Table->IsOpen() ||
          !target.Table->LocateRecord({period, code, taskmodel::TemplateBtype, {}, {}}))
        continue;
      std::vector<std::string> values;
      for (taskmodel::TDataCell *cell : target.From)
        values.push_back(TempzbField(table_, cell->FieldName()));
      taskmodel::TRpDataset &returns = target.Table->Table();
      // Checked report by report: a value refused here stops the run before this record changes,
      // while reports earlier in the order already hold this unit's values.
      const std::vector<std::string> texts =
          TempzbStoredTexts(returns, target.To, values, code, *report);
      taskmodel::RewriteCurrentRecord(returns, [&] {
        for (std::size_t i = 0; i < texts.size(); ++i)
          returns.SetFieldText(target.To[i]->FieldName(), texts[i]);
      });
    }
    // One step per table row, however many reports it was written to.
    lib::StepProgress(progress);
  }
}

} // namespace totals
