/*
 * Puts the balance actions to work on the open task, which the handlers reach through
 * ICommandHost. One path finds the roots and switches their highlighting on; another adds selected
 * cells to a report's delayed roots or takes them off, and accepts only cells whose names are
 * already in BalanceRoots. The highlight command runs the search itself when the task has never
 * had one.
 */
#include "runtime/commands/balance_commands.h"

#include <QAction>
#include <QApplication>

#include <string>
#include <vector>

#include "calc/task/task_calc.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_balance_roots.h"
#include "sheet/model/book/book_model.h"
#include "sheet/properties/prop_balance_dialogs.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_reports.h"

namespace runtime {

namespace {

// Resolves the names in the list to reports and keeps the list's order. A name for which
// FileReportOf gives null is skipped, so the result can be shorter than the list.
std::vector<taskmodel::TReport *> BalanceRootReports(taskmodel::TTask &task,
                                                     const taskmodel::TReportList &list) {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < list.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, list.Name(i)))
      reports.push_back(report);
  return reports;
}

// "设置舍位平衡根表元": the roots of the data reports, then of the other
// reports, found anew; the sheets show them from now on.
void SetBalanceRoots(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  taskmodel::TTask &task = form.Session().Task();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every way out, an exception from the search included. Qt stacks
  // override cursors, so each one set needs exactly one restore.
  struct RestoreCursor {
    ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  calc::TTaskFormulaTask &formulas = form.Session().Calc().FormulaTask();
  sheet::model::FindBalanceRoots(formulas, BalanceRootReports(task, task.DataReports));
  sheet::model::FindBalanceRoots(formulas, BalanceRootReports(task, task.OtherReports));
  // Tells the highlight command that a search has been done, so that switching it on later does
  // not repeat it.
  task.Options().BalanceRootInitialized = true;
  task.HeaderChanged = true;
  task.HighlightBalanceRoots = true;
  // The search can be started from another action, so the check mark is brought into step with the
  // flag here.
  form.Action("aHighLightBalanceRoots")->setChecked(true);
  Repaint(form);
}

// Adds the selected root cells of the current report to its delayed roots
// (or takes them off).
void SetDelayedBalanceRoots(ICommandHost &form, bool add) {
  if (!form.IsTaskOpen())
    return;
  form.PostChanges();
  taskmodel::TReport *report = form.Session().Book().CurrentReport();
  if (!report)
    return;
  for (int r = 0; r < report->RowCount; ++r)
    for (int c = 0; c < report->ColCount; ++c) {
      if (!report->IsMainCellAt(r, c))
        continue;
      const taskmodel::TMainCell *cell = report->CellAt(r, c)->MainCell();
      const std::string name = cell->GetName();
      if (!cell->Selected || report->BalanceRoots.IndexOf(name) < 0)
        continue;
      // Looked up afresh for each cell, so an earlier Delete cannot leave a stale index. With A
      // and B as selected roots and B already delayed, adding appends only A, while taking off
      // removes B and passes over A.
      const int delayed = report->DelayBalanceRoots.IndexOf(name);
      if (add && delayed < 0)
        report->DelayBalanceRoots.Add(name);
      else if (!add && delayed >= 0)
        report->DelayBalanceRoots.Delete(delayed);
    }
  report->DefinitionChanged = true;
  Repaint(form);
}

} // namespace

void InstallBalanceCommands(TCommandRegistry &registry) {
  ICommandHost &form = registry.Host();
  // The handlers outlive this call, so they hold a pointer to the host, which must live as long as
  // they can run.
  ICommandHost *f = &form;
  registry.Install("aAdjustopt", [f] {
    if (!f->IsTaskOpen())
      return;
    f->PostChanges();
    sheet::ShowBalanceSettings(f->Session().Task(), f->Owner());
  });
  registry.Install("aSetBlanceRoots", [f] { SetBalanceRoots(*f); });
  registry.Install("aHighLightBalanceRoots", [f] {
    if (!f->IsTaskOpen())
      return;
    f->PostChanges();
    taskmodel::TTask &task = f->Session().Task();
    // The action's check mark has turned already.
    task.HighlightBalanceRoots = f->Action("aHighLightBalanceRoots")->isChecked();
    if (task.HighlightBalanceRoots && !task.Options().BalanceRootInitialized)
      SetBalanceRoots(*f);
    Repaint(*f);
  });
  registry.Install("aSetAsDelayBalanceRoot", [f] { SetDelayedBalanceRoots(*f, true); });
  registry.Install("aSetAsNoDelayBalanceRoot", [f] { SetDelayedBalanceRoots(*f, false); });
}

} // namespace runtime
