/*
 * Collects the value ranges stored in the extras of the task's numeric cells into an editable list
 * and writes that list back on confirmation. The constructor fills Items from the cells and the
 * selection. Later edits touch only this copy, and Apply walks the same cells again to store the
 * result. The cell's full name, compared without case, joins an item to its cell in both
 * directions.
 */
#include "totals/indicators/data_range_settings.h"

#include <algorithm>

#include "calc/audits/task_audit.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_edit_state.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

namespace {

std::string RangeCellFullName(const taskmodel::TDataCell &cell) {
  return cell.Owner ? cell.Owner->FullName() : std::string();
}

[[noreturn]] void RefuseRange(const char *text, const std::string &reference) {
  throw rtl::Exception(sheet::model::FillPlaceholders(text, {reference}));
}

} // namespace

TDataRangeSettings::TDataRangeSettings(taskmodel::TTask &task, const calc::TDataRangeSelect &select)
    : task_(task) {
  for (taskmodel::TReport *report : TaskDataReports(task))
    for (taskmodel::TDataCell *cell : report->DataCells) {
      // The null test must come first, since DataCells may hold empty entries. A numeric cell
      // without a range is left out, so Items starts with just the ranges in force.
      if (!cell || !cell->IsNumeric() || cell->Extras().dataRange.empty())
        continue;
      const std::string name = RangeCellFullName(*cell);
      Items.push_back({cell->DetailName.empty() ? name : cell->DetailName, cell->Extras().dataRange,
                       name, select.Contains(name)});
    }
  // Level 0 leaves Logical true, so switching TakesPart on later gives mode 1. Level 2 gives
  // TakesPart true and Logical false, which Mode() turns back into 2.
  TakesPart = select.Level != 0;
  Logical = select.Level != 2;
}

bool TDataRangeSettings::Listed(const std::string &fullName) const {
  return std::any_of(Items.begin(), Items.end(), [&](const TDataRangeItem &item) {
    return gbk::SameText(item.FullName, fullName);
  });
}

void TDataRangeSettings::Add(const std::string &reference, const std::string &range) {
  taskmodel::TReport *units = taskmodel::FileReportOf(task_, task_.UnitReportName);
  taskmodel::TDataCell *cell = units ? units->DataCellByRef(rtl::Trim(reference)) : nullptr;
  if (!cell)
    RefuseRange(RangeCellMissingText, reference);
  if (!cell->IsNumeric())
    RefuseRange(RangeCellNotNumericText, reference);
  const std::string name = RangeCellFullName(*cell);
  // The test uses the resolved cell's full name, not the typed text, so a qualified and a short
  // reference to one cell count as the same.
  if (Listed(name))
    RefuseRange(RangeCellListedText, reference);
  Items.push_back({cell->DetailName.empty() ? reference : cell->DetailName, range, name, true});
}

void TDataRangeSettings::CheckAll(bool on) {
  for (TDataRangeItem &item : Items)
    item.Checked = on;
}

void TDataRangeSettings::Apply(calc::TDataRangeSelect &select) const {
  // Both refusals stand before the first write, so a refused call leaves the cells and the
  // selection as they were.
  if (task_.Options().InProtect)
    throw rtl::Exception(sheet::model::ProtectedTaskText);
  if (task_.IsReadonlyLogin())
    throw rtl::Exception(sheet::model::ReadonlyUserText);
  for (taskmodel::TReport *report : TaskDataReports(task_))
    for (taskmodel::TDataCell *cell : report->DataCells) {
      if (!cell || !cell->IsNumeric())
        continue;
      const std::string name = RangeCellFullName(*cell);
      auto item = std::find_if(Items.begin(), Items.end(), [&](const TDataRangeItem &it) {
        return gbk::SameText(it.FullName, name);
      });
      // A numeric cell without an item gets an empty text; this is how a range removed from Items
      // disappears from its cell.
      cell->SetExtraText(&taskmodel::TDataCellExtras::dataRange,
                         item == Items.end() ? std::string() : item->Range);
      report->DefinitionChanged = true;
    }
  std::vector<std::string> chosen;
  for (const TDataRangeItem &item : Items)
    if (item.Checked)
      chosen.push_back(item.FullName);
  // Sorting by upper-case name makes the stored order independent of the order in which ranges
  // were listed or added.
  std::sort(chosen.begin(), chosen.end(), [](const std::string &a, const std::string &b) {
    return gbk::UpperCase(a) < gbk::UpperCase(b);
  });
  select.SetLevel(std::to_string(Mode()));
  select.SetLines(chosen, task_.Paths().TaskFolder());
}

} // namespace totals
