/*
 * Prepares the column list of the indicator pivot and carries edited pivot rows back into the
 * units' reports. The write-back first resolves the pivot's columns to target cells, once for the
 * whole run, and then goes through the rows. For each row it stands the unit report's table on the
 * unit's record, converts and checks all values, and only then writes and flushes them. A value
 * that does not fit ends the run by an exception, and units handled before it stay written.
 */
#include "totals/indicators/special_planar.h"

#include <algorithm>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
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
#include "taskmodel/units/unit_records.h"
#include "totals/indicators/tempzb_calc.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

namespace {

// Makes spelling differences harmless when unit columns are recognised: " id() " becomes "ID()".
std::string PivotFormula(const std::string &name) {
  return gbk::UpperCase(rtl::Trim(name));
}

} // namespace

std::vector<analysis::TQueryListColumn>
PivotColumns(std::vector<analysis::TQueryListColumn> columns) {
  auto has = [&columns](const char *formula) {
    return std::any_of(columns.begin(), columns.end(), [formula](const auto &column) {
      return PivotFormula(column.Name) == formula;
    });
  };
  // Both tests run before any insertion. ID() goes in last and so lands first, while a lone
  // missing Name() is put ahead of an existing ID(): {ID(), X} becomes {Name(), ID(), X}.
  const bool name = has("NAME()");
  const bool id = has("ID()");
  if (!name)
    columns.insert(columns.begin(), {"Name()", PivotNameCaption, 0});
  if (!id)
    columns.insert(columns.begin(), {"ID()", PivotCodeCaption, 0});
  return columns;
}

void WritePivotBack(calc::TTaskCalc &calc, const taskmodel::TReport &pivot,
                    taskmodel::TRpDataset &rows, lib::IProgress *progress) {
  taskmodel::TTask &task = calc.Task();
  CheckSumWritable(task);
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable = units ? calc.Tables().TableOf(*units) : nullptr;
  const taskmodel::TDataCell *codeCell = taskmodel::FindUserIdCell(pivot);
  // Without an open unit table or a unit code cell in the pivot nothing can be matched, so the
  // call ends silently with nothing written.
  if (!unitTable || !unitTable->IsOpen() || !codeCell)
    return;
  // The pivot's columns and the cells of the returns they name.
  struct TTarget {
    const taskmodel::TDataCell *From;
    taskmodel::TReport *Report;
    taskmodel::TDataCell *To;
  };
  std::vector<TTarget> targets;
  for (const taskmodel::TDataCell *cell : pivot.DataCells) {
    const auto *zb = dynamic_cast<const taskmodel::TZb *>(cell->LinkedObject.get());
    if (!zb)
      continue;
    const std::string formula = PivotFormula(zb->Name);
    if (formula == "ID()" || formula == "NAME()")
      continue;
    // The name is looked up from the unit report, yet the cell it leads to may belong to another
    // report, which is why the owner is kept with each target.
    taskmodel::TCell *place = units->CellByRef(rtl::Trim(zb->Name));
    taskmodel::TMainCell *main = place ? place->LinkedMaincell() : nullptr;
    taskmodel::TReport *report = main ? main->OwnerReport() : nullptr;
    if (!main || main->IsLabel() || !report || report->HasNoTable())
      continue;
    targets.push_back({cell, report, main->DataCell()});
  }
  // Formulas read and write the unit's records, not the sheets.
  auto tableMode = task.Context().WithValuesInCells(false);
  const std::string period = task.Context().CurrentBbq;
  const int width = calc.Tables().Options().UnitCodeWidth;
  taskmodel::TRpDataset &unitRecords = unitTable->Table();
  // The seeks below move the unit table and the loop moves the pivot's rows, so both are put under
  // a position scope.
  taskmodel::TRpPositionScope keepUnits(unitRecords, taskmodel::MainIndexTag);
  taskmodel::TRpPositionScope keepRows(rows);
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if (!IsTakenTempzbRow(rows))
      continue;
    const std::string code = rtl::Trim(rows.GetFieldText(codeCell->FieldName()));
    if (code.empty() ||
        !taskmodel::SeekUnitKeyInTable(unitRecords, period, code, taskmodel::TemplateBtype, width))
      continue;
    // Every value is checked against its cell before the unit's are written.
    std::vector<std::string> texts;
    // One text is pushed per target, even for a table that is not open, because the write loop
    // pairs texts and targets by index.
    for (const TTarget &target : targets) {
      const std::string value = rtl::Trim(rows.GetFieldText(target.From->FieldName()));
      taskmodel::TReportTable *table = calc.Tables().TableOf(*target.Report);
      bool fits = true;
      texts.push_back(
          table && table->IsOpen()
              ? StoredFieldText(table->Table().RequireField(target.To->FieldName()), value, fits)
              : value);
      if (!fits) {
        const auto *main = dynamic_cast<const taskmodel::TMainCell *>(target.To->Owner);
        throw rtl::Exception(sheet::model::FillPlaceholders(
            TempzbValueTooWideText,
            {code, target.Report->Name, main ? main->CellName() : target.To->FieldName(), value}));
      }
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
      calc.WriteCellValue(*targets[i].Report, *targets[i].To, texts[i]);
    // Flushed per unit, before the next row's seek moves the unit table to another record.
    calc.FlushWrites();
    lib::StepProgress(progress);
  }
}

} // namespace totals
