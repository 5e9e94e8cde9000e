/*
 * Turns a reference text into a value and exports a table of such values for a list of units.
 * TReferenceValue does the lookup and compiling once, in its constructor, and Evaluate then reads
 * the result for whatever record is current. ExportUnitTable relies on that split: it builds its
 * values while writing the header, then walks the unit table and evaluates them again for each
 * record it writes.
 */
#include "taskmodel/task_tools/report_reference_values.h"

#include <memory>

#include "common/text/quoted_text.h"
#include "common/text/text_routines.h"
#include "platform/fs/atomic_file.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/task_lookups.h"

namespace taskmodel {

namespace {

// The data cell a position stands for: its own, or, for a label of a
// variable-length report, the data cell of its column in the data row.
TMainCell *ReferenceDataCell(TReport &owner, TCell &cell) {
  // Each step that finds nothing falls back to the cell's own main cell, so a label with no data
  // cell below it is still returned as a label. The result is null when the cell has no linked
  // main cell.
  TMainCell *main = cell.LinkedMaincell();
  if (!main || main->Kind == ckData || !owner.IsPlanar())
    return main;
  const int dataRow = owner.DataRowIndex();
  TCell *below = dataRow >= 0 ? owner.CellAt(dataRow, cell.Col) : nullptr;
  TMainCell *data = below ? below->LinkedMaincell() : nullptr;
  return data && data->Kind == ckData ? data : main;
}

} // namespace

TReferenceValue::TReferenceValue(TTask &task, std::string_view text, TReport *report) {
  TReport *base = report ? report : FileReportOf(task, task.UnitReportName);
  if (IsCalcItemRef(task, text)) {
    // Calculation items are formulas of the unit-list report.
    const TCalcItem &item = task.CalcItems[static_cast<std::size_t>(
        task.CalcItemIndex(std::string(text.substr(1, text.size() - 2))))];
    report_ = FileReportOf(task, task.UnitReportName);
    if (report_)
      compiled_ =
          item.Compiled.empty() ? report_->CompileFormula(item.Name, item.Formula) : item.Compiled;
    return;
  }
  if (!base)
    return;
  TCell *cell = base->CellByRef(text);
  TReport *owner = cell ? cell->Report : nullptr;
  TMainCell *main = cell && owner ? ReferenceDataCell(*owner, *cell) : nullptr;
  // A label is constant, so its text is kept and nothing is compiled; Evaluate returns it without
  // touching a report.
  if (main && main->Kind != ckData) {
    isLabel_ = true;
    label_ = main->Text;
    return;
  }
  if (main) {
    // The cell's value as the evaluator reads it in the mode in force.
    report_ = owner;
    compiled_ = owner->CompileFormula(main->GetName(), main->GetName());
    return;
  }
  // A text that names no usable cell is compiled as a formula of the base report.
  report_ = base;
  compiled_ = base->CompileFormula(text, text);
}

std::string TReferenceValue::Evaluate() const {
  if (isLabel_)
    return label_;
  if (!report_ || compiled_.empty())
    return std::string();
  return report_->EvaluateFormula(compiled_);
}

std::string EvalReferenceValue(TTask &task, std::string_view text, TReport *report) {
  return TReferenceValue(task, text, report).Evaluate();
}

void ExportUnitTable(const std::string &fileName, TTask &task,
                     const std::vector<std::string> &unitIds,
                     const TUnitTableExportOptions &options,
                     const std::vector<std::string> &references) {
  auto *unitReport = dynamic_cast<TFileTaskReport *>(task.Reports().UnitReport());
  TReportTable *unitTable = unitReport ? unitReport->Table() : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    throw rtl::Exception(NoUnitTableText);
  TRpDataset &table = unitTable->Table();
  const char sep = options.Separator;
  std::string out;
  auto put = [&](std::string_view field) {
    // The separator follows each field, the last one included, so lines end with a separator
    // before the line break.
    out += common::QuoteIfContains(field, sep);
    out += sep;
  };

  if (options.WithBbq)
    put("BBQ");
  if (options.WithId)
    put("ID");
  if (options.WithName)
    put("NAME");
  std::vector<TReferenceValue> values;
  for (const std::string &reference : references) {
    std::string head = reference;
    // The first arrow becomes an underscore in the heading: R1->B2 is headed R1_B2. The value
    // itself is built from the unchanged reference.
    if (std::size_t arrow = head.find("->"); arrow != std::string::npos)
      head.replace(arrow, 2, "_");
    put(head);
    values.emplace_back(task, reference, nullptr);
  }
  out += "\r\n";

  const int width = unitTable->Options().UnitCodeWidth;
  const bool hasName = table.Fields().FieldByName(UnitNameField) != nullptr;
  const int count = static_cast<int>(unitIds.size());
  // Both ends are clamped and inclusive. With 5 units a LastIndex of -1 or 9 becomes 4; an empty
  // list gives -1 and the loop does not run.
  const int last =
      options.LastIndex < 0 || options.LastIndex >= count ? count - 1 : options.LastIndex;
  TRpPositionScope keep(table, MainIndexTag);
  for (int i = std::max(options.FirstIndex, 0); i <= last; ++i) {
    // Every record type of the unit in the current period.
    const std::string prefix =
        MakeUnitKey(task.Context().CurrentBbq, unitIds[static_cast<std::size_t>(i)], "", width)
            .substr(0, static_cast<std::size_t>(8 + width));
    for (bool on = table.Seek(prefix); on; on = table.SeekNext(prefix)) {
      const TCurrentKey key{table.GetFieldText(BbqField), table.GetFieldText(UnitIdField), "",
                            table.GetFieldText(BtypeField)};
      if (key.Btype == "9" && !options.WithSummaryUnits)
        continue;
      std::vector<std::string> row;
      if (options.WithBbq)
        row.push_back(common::ReplaceAllText(key.Bbq, "-", ""));
      if (options.WithId)
        row.push_back(key.UnitId);
      // A table without the name field still gets an empty field here, which keeps the later
      // values under their headings.
      if (options.WithName)
        row.push_back(hasName ? table.GetFieldText(UnitNameField) : std::string());
      auto evaluate = [&] {
        for (const TReferenceValue &value : values)
          row.push_back(value.Evaluate());
      };
      // When there is no return reader, or it reports false, the values are evaluated directly.
      if (!task.ReturnReader || !task.ReturnReader->ReadAtReturn(key, evaluate))
        evaluate();
      for (const std::string &field : row)
        put(field);
      out += "\r\n";
    }
  }
  // The file is written once, from the complete text, so an exception during the walk leaves an
  // existing file as it was.
  fs::ReplaceFile(fileName, out);
}

} // namespace taskmodel
