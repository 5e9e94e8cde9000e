/*
 * Connects the task property dialog to the main window's session. EditOpenTaskProperties copies
 * the print-empty switch, runs the dialog with hooks that compile or edit the close-audit
 * condition, and writes the switch back after a confirmation. The hooks work on the session's task
 * at the time they are called.
 */
#include "runtime/commands/task_property_command.h"

#include <QAction>

#include "calc/compiler/formula_compiler.h"
#include "calc/forms/formula_windows.h"
#include "calc/task/task_calc.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/users/task_property_form.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace runtime {

namespace {

inline constexpr const char *CloseAuditCaption = "审核关闭条件";

// The report a close-audit condition is checked on: "xxb", else the
// unit-list report when a task names its list otherwise.
taskmodel::TReport *CloseAuditReport(taskmodel::TTask &task) {
  // "xxb" wins even when UnitReportName names another report. The result can be null, so callers
  // test it.
  if (taskmodel::TReport *xxb = taskmodel::FileReportOf(task, "xxb"))
    return xxb;
  return taskmodel::FileReportOf(task, task.UnitReportName);
}

} // namespace

TTaskPropHooks MainFormTaskPropHooks(ICommandHost &form, bool &printEmpty) {
  TOstrelSession &session = form.Session();
  TTaskPropHooks hooks;
  // The session is captured by reference, so the hooks must not outlive it.
  hooks.CloseAuditCompiles = [&session](const std::string &text) {
    taskmodel::TReport *report = CloseAuditReport(session.Task());
    // Without a report nothing is compiled and the condition counts as failed.
    return report && !calc::IsFailedCompile(session.Calc().CompileQuiet(*report, text));
  };
  hooks.EditCloseAudit = [&session](std::string &text) {
    calc::forms::TFormulaEditRequest request;
    request.Report = taskmodel::FileReportOf(session.Task(), session.Task().UnitReportName);
    if (!request.Report)
      return false;
    request.Caption = CloseAuditCaption;
    return calc::forms::ShowFormulaEditor(request, text);
  };
  // Only the address is kept: the caller's flag must live as long as the hooks are used.
  hooks.PrintEmptyReports = &printEmpty;
  return hooks;
}

bool EditOpenTaskProperties(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return false;
  QAction *printEmptyAction = form.Action("aPrintEmptryReport");
  // The dialog changes this copy; a cancelled dialog returns before it reaches the action or the
  // printing.
  bool printEmpty = printEmptyAction->isChecked();
  if (!EditTaskProperties(form.Session().Task(), MainFormTaskPropHooks(form, printEmpty),
                          form.Owner()))
    return false;
  printEmptyAction->setChecked(printEmpty);
  form.Session().Window().PrintTask().PrintEmpty = printEmpty;
  return true;
}

} // namespace runtime
