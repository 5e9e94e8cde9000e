/*
 * Divides stored cell values unit by unit, in two passes. ScaleUnitsMagnitude lists the open
 * report tables once; for each unit record it then finds the unit's rows, has ScaledValueText work
 * out the new values and SumStoredText fit them to their fields, and queues them as TScaleWrite
 * entries. Only when the queue for the unit is complete are the records rewritten, found again by
 * record number. A run does not mark what it has done, so a unit given twice is divided twice.
 */
#include "totals/sums/magnitude_scale.h"

#include <cmath>

#include "calc/task/task_calc.h"
#include "common/text/numeral_text.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_rows.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

namespace {

std::string ScaleKeyText(taskmodel::TRpDataset &table, const char *name) {
  return table.FieldByName(name) ? rtl::Trim(table.GetFieldText(name)) : std::string();
}

// One record's new texts, made before anything of the unit is written.
struct TScaleWrite {
  taskmodel::TRpDataset *Table = nullptr;
  long Record = 0;
  std::vector<std::pair<std::string, std::string>> Fields;
};

} // namespace

std::string ScaledValueText(const std::string &stored, double factor, int decimals) {
  // "1005" with factor 1000 and 2 decimals gives 1.005, which a double holds slightly below the
  // half; rounding the text "1.005" gives 1.01 where rounding the double itself would give 1.00.
  // The factor must not be 0, which the caller sees to.
  const double value = rtl::StrToFloatDef(rtl::Trim(stored), 0) / factor;
  // Rounded from the value's shortest text, so 1.005 is a half as written.
  return rtl::FloatToStr(
      rtl::StrToFloatDef(common::RoundDecimalText(rtl::FloatToStr(value), decimals), 0));
}

void ScaleUnitsMagnitude(calc::TTaskCalc &calc, double factor, const std::vector<long> &unitRecords,
                         lib::IProgress *progress) {
  taskmodel::TTask &task = calc.Task();
  CheckSumWritable(task);
  // A zero, infinite or NaN factor ends the run without a message, but only after the write check,
  // so a protected task still raises. A factor of 1 does run, and rounds the cells to their
  // decimals.
  if (factor == 0 || !std::isfinite(factor))
    return;
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc.Tables().TableOf(*unitReport) : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return;
  const int width = calc.Tables().Options().UnitCodeWidth;
  std::vector<std::pair<taskmodel::TReport *, taskmodel::TReportTable *>> reports;
  // The unit report is left out, so the records that steer the loop below are not themselves
  // scaled.
  for (taskmodel::TReport *report : TaskDataReports(task)) {
    if (report == unitReport || report->HasNoTable())
      continue;
    taskmodel::TReportTable *table = calc.Tables().TableOf(*report);
    if (table && table->IsOpen())
      reports.emplace_back(report, table);
  }

  taskmodel::TRpDataset &units = unitTable->Table();
  taskmodel::TRpPositionScope keepUnits(units);
  if (progress) {
    progress->SetMessage(ScalingUnitsText);
    progress->SetRange(0, static_cast<int32_t>(unitRecords.size()), 1, 0);
  }
  for (long record : unitRecords) {
    if (!units.GotoRecNo(record))
      continue;
    const std::string bbq = ScaleKeyText(units, taskmodel::BbqField);
    const std::string code = ScaleKeyText(units, taskmodel::UnitIdField);
    const std::string btype = ScaleKeyText(units, taskmodel::BtypeField);
    const std::string name = ScaleKeyText(units, taskmodel::UnitNameField);

    std::vector<TScaleWrite> writes;
    for (auto &[report, table] : reports) {
      taskmodel::TRpDataset &rows = table->Table();
      taskmodel::TRpPositionScope keepRows(rows);
      std::vector<long> found;
      // A variable-length table can give many rows for the unit, a fixed one at most one; a unit
      // without a record in the report adds nothing.
      if (report->IsPlanar()) {
        found = UnitRowsPastRange(rows, bbq, code, btype, width);
      } else if (table->LocateRecord({bbq, code, btype, {}, {}})) {
        found.push_back(rows.RecordNumber());
      }
      for (long row : found) {
        rows.GotoRecNo(row);
        TScaleWrite write{&rows, row, {}};
        // Cells without an owner are passed over too, since the refusal message takes the cell
        // name from the owner.
        for (taskmodel::TDataCell *cell : report->DataCells) {
          if (!cell || !cell->Owner || !cell->IsNumeric() || !cell->NeedAdjust() ||
              !rows.Fields().FieldByName(cell->FieldName()))
            continue;
          const std::string text =
              ScaledValueText(rows.GetFieldText(cell->FieldName()), factor, cell->Dec);
          bool fits = true;
          const std::string stored = SumStoredText(rows.RequireField(cell->FieldName()),
                                                   rtl::StrToFloatDef(text, 0), fits);
          if (!fits)
            throw rtl::Exception(sheet::model::FillPlaceholders(
                ScaleTooWideText,
                {code + "(" + name + ")", report->Name, cell->Owner->CellName(), text}));
          write.Fields.emplace_back(cell->FieldName(), stored);
        }
        // Records with no adjustable cell are not rewritten.
        if (!write.Fields.empty())
          writes.push_back(std::move(write));
      }
    }
    for (TScaleWrite &write : writes) {
      taskmodel::TRpPositionScope keepRows(*write.Table);
      // The rewrite acts on the current record, and the scopes of the first pass have since moved
      // the table back, so the row must be sought again.
      write.Table->GotoRecNo(write.Record);
      taskmodel::RewriteCurrentRecord(*write.Table, [&write] {
        for (const auto &[field, text] : write.Fields)
          write.Table->SetFieldText(field, text);
      });
    }
    // Cancelling is looked for only after all records of the unit are rewritten, so a stop here
    // cannot leave a unit half scaled.
    if (progress) {
      progress->Step(0);
      progress->ProcessMessages();
      progress->CheckCancel();
    }
  }
}

} // namespace totals
