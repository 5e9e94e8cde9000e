/*
 * Finds the units that break at least one chosen value range by turning the ranges into one query
 * on the unit report. The command posts pending edits, lets the user confirm the settings, clears
 * the earlier query, stores the new condition and then filters the unit list. The filter must come
 * after the condition and the query text are set, and the current sheet is reloaded last.
 */
#include "totals/forms/indicators/data_range_search.h"

#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/commands/unit_filters.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/forms/indicators/data_range_form.h"

namespace totals {

// Each range is negated and the parts are joined by "|", so one broken range is enough. Ranges A>0
// and B<5 give "(!(A>0))|(!(B<5))".
std::string BuildRangeCheckCondition(taskmodel::TTask &task, const calc::TDataRangeSelect &select,
                                     const std::function<bool(std::string_view)> &compiles) {
  std::string condition;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    if (!report)
      continue;
    for (taskmodel::TDataCell *cell : report->DataCells) {
      const auto *main = dynamic_cast<const taskmodel::TMainCell *>(cell->Owner);
      if (!main || !cell->HasDataRange() ||
          !select.Contains(report->Name + "->" + main->CellName()))
        continue;
      const std::string part = "(!(" + cell->RangeText() + "))";
      // Each part is tried alone, so one that does not compile drops out without spoiling the
      // rest.
      if (!compiles(part))
        continue;
      // Tests the text built so far, not the loop position, so skipped cells leave no stray "|".
      if (!condition.empty())
        condition += "|";
      condition += part;
    }
  }
  return condition;
}

void RunQueryDataRangeCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  sheet::model::TBookModel &book = session.Book();
  taskmodel::TTask &task = book.Task();
  // Declared at this level because select may point to it until the end of the command; it is
  // loaded only when the book has no audit to supply the selection.
  calc::TDataRangeSelect loaded;
  calc::TDataRangeSelect *select = book.Audit ? &book.Audit->RangeSelect() : nullptr;
  if (!select) {
    loaded.Load(task.Paths().TaskFolder());
    select = &loaded;
  }
  // Cancelling leaves before the task is marked changed or its query state is touched.
  if (!EditZbDataRanges(task, *select, host.Owner()))
    return;
  runtime::MarkTaskChanged(book);
  taskmodel::TTaskContext &c = task.Context();
  sheet::model::TBookSheet *sheet = book.CurrentSheet();
  // This test has to precede the assignment of InputMode below. In query input an open cell edit
  // is ended; otherwise the host's filter records are cleared.
  if (c.IsQueryInputMode()) {
    if (sheet && sheet->Model->IsEditing())
      sheet->Model->EndEdit(false);
  } else {
    host.FilterRecords.clear();
  }
  task.Reports().ClearQueryConditions();
  c.ClearQbe();
  c.InputMode = 2;
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  const std::string condition =
      units ? BuildRangeCheckCondition(task, *select,
                                       [&](std::string_view part) {
                                         const std::string compiled =
                                             session.Calc().CompileQuiet(*units, part);
                                         // An empty result or the single character "\x03" counts
                                         // as not compiled. With no unit report the whole
                                         // condition is empty.
                                         return !compiled.empty() && compiled != "\x03";
                                       })
            : std::string();
  c.CheckQbe = {};
  c.CheckQbe.Caption = condition;
  c.CheckQbe.Formula = condition;
  if (taskmodel::TTaskReport *unitEntry = task.Reports().UnitReport())
    if (taskmodel::IContextReport *report = unitEntry->ContextReport())
      c.SetQueryText(*report, taskmodel::QbeCheckQuery);
  // The filter marks the unit list as showing a query result, or says
  // that no unit breaks a range.
  runtime::ApplyUnitFilter(host);
  host.UpdateActionStates();
  // The current sheet is asked for again after the filter instead of reusing the earlier pointer,
  // and an open edit is ended before its data is reloaded.
  if ((sheet = book.CurrentSheet()) != nullptr) {
    if (sheet->Model->IsEditing())
      sheet->Model->EndEdit(false);
    book.ReloadSheetData(*sheet, true);
  }
}

} // namespace totals
