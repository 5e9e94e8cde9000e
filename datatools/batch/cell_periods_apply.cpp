/*
 * Copies field values from current-period records of the unit table into the same units' records
 * of other periods. SelectedUnitReportCells supplies the cells, whose field names say what to
 * copy, and ApplyCellsToPeriods builds one change for each unit and hands it to
 * RecodeUnitInTables. With a fixed value all units share one set of values; otherwise each unit's
 * set is read just before its write.
 */
#include "datatools/batch/cell_periods_apply.h"

#include "datatools/batch/unit_recode_sets.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_records.h"
#include "units/codes/unit_change_rules.h"

namespace datatools {

// The first condition that holds decides the message. DeleteTickedDuplicates relies on this check
// too.
void CheckDataWriteAllowed(const taskmodel::TTask &task) {
  if (task.Options().InProtect)
    throw rtl::Exception(CellPeriodsProtectedText);
  if (task.IsReadonlyLogin())
    throw rtl::Exception(CellPeriodsReadonlyText);
  if (task.Context().IsSameUnitDataSet())
    throw rtl::Exception(units::ReadonlySetEditText);
}

std::vector<taskmodel::TDataCell *> SelectedUnitReportCells(const taskmodel::TTask &task) {
  std::vector<taskmodel::TDataCell *> cells;
  const taskmodel::TReport *report = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!report)
    return cells;
  for (int r = 0; r < report->RowCount; ++r)
    for (int c = 0; c < report->ColCount; ++c) {
      taskmodel::TCell *position = report->CellAt(r, c);
      // The null test must come first, as a position may have no cell. Selection is read from the
      // main cell, and only at its own position.
      if (!position || !position->IsMaincell() || !position->MainCell()->Selected)
        continue;
      taskmodel::TMainCell *main = position->MainCell();
      if (main->Kind != taskmodel::ckData || !main->DataCell())
        continue;
      taskmodel::TDataCell *cell = main->DataCell();
      if (std::string("CDILN").find(cell->TypeLetter()) != std::string::npos)
        cells.push_back(cell);
    }
  return cells;
}

std::string CellPeriodsQuestion(const std::string &periodCaption, const std::string &unitName) {
  return "请选择应用的方法\r\n\r\n选择\"每期相同\",则修改后每户每期数据都和" + periodCaption +
         "相同。\r\n\r\n选择\"取固定值\",则修改后每户每期数据都和" + unitName +
         "相同。\r\n\r\n选择\"立即终止\",则退出。";
}

int ApplyCellsToPeriods(taskmodel::TTask &task, taskmodel::TRpDataset &unitTable,
                        const std::vector<taskmodel::TDataCell *> &cells,
                        const std::vector<long> &units, bool fixedValue) {
  CheckDataWriteAllowed(task);
  if (cells.empty() || units.empty())
    return 0;
  const taskmodel::TTaskContext &context = task.Context();
  const std::string current = context.CurrentBbq;
  const int width = task.Options().Option.UnitCodeWidth();
  // Reads whatever record the table stands on, so the caller must position it first.
  auto valuesAtRecord = [&] {
    std::vector<std::pair<std::string, std::string>> values;
    for (taskmodel::TDataCell *cell : cells)
      values.emplace_back(cell->FieldName(), unitTable.GetFieldText(cell->FieldName()));
    return values;
  };
  std::vector<std::pair<std::string, std::string>> fixed;
  if (fixedValue) {
    // The fixed values are read once, before any write, because the loop below rewrites the
    // current period as well. If the current unit has no record there, nothing is written.
    taskmodel::TRpPositionScope keep(unitTable, taskmodel::MainIndexTag);
    if (!taskmodel::SeekUnitKeyInTable(unitTable, current, context.CurrentUnitId,
                                       context.CurrentBtype, width))
      return 0;
    fixed = valuesAtRecord();
  }
  std::vector<std::string> periods;
  // With periods 01, 02, 03 and 02 current, the fixed value goes to all three, while per-unit
  // values go to 01 and 03, as 02 is their source.
  for (int i = 0; i < task.BbqList.Count(); ++i)
    if (fixedValue || task.BbqList[i] != current)
      periods.push_back(task.BbqList[i]);
  int written = 0;
  for (long recNo : units) {
    taskmodel::TUnitRecode change;
    {
      // The inner block ends this scope before the write, so RecodeUnitInTables doesn't run inside
      // it.
      taskmodel::TRpPositionScope keep(unitTable);
      if (!unitTable.GotoBookmark(recNo))
        continue;
      change.OldId = change.NewId = rtl::Trim(unitTable.GetFieldText(taskmodel::UnitIdField));
      change.Btype = rtl::Trim(unitTable.GetFieldText(taskmodel::BtypeField));
      // Per-unit values come from the record recNo names, so the caller must pass records of the
      // current period.
      change.UnitFields = fixedValue ? fixed : valuesAtRecord();
    }
    change.Periods = periods;
    change.UnitCodeWidth = width;
    change.BbqKind = task.BbqKind;
    change.JournalFolder = task.Paths().TaskFolder();
    written += taskmodel::RecodeUnitInTables({}, {&unitTable}, change);
  }
  return written;
}

} // namespace datatools
