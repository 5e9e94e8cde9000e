#include "runtime/commands/task_property_command.h"

#include <QAction>

#include "calc/forms/formula_windows.h"
#include "calc/formula_compiler.h"
#include "calc/report_calc.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/users/task_property_form.h"
#include "share/api/reports/report.h"
#include "share/api/task/task.h"
#include "share/api/task/task_helpers.h"
#include "sheet/book_window.h"

namespace runtime {

namespace {

inline constexpr const char *CloseAuditCaption = "审核关闭条件";

// The report a close-audit condition is checked on: "xxb", else the
// unit-list report when a task names its list otherwise.
share::api::TReport *CloseAuditReport(share::api::TTask &task) {
  if (share::api::TReport *xxb = share::api::FileReportOf(task, "xxb"))
    return xxb;
  return share::api::FileReportOf(task, task.UnitReportName);
}

} // namespace

TTaskPropHooks MainFormTaskPropHooks(ICommandHost &form, bool &printEmpty) {
  TOstrelSession &session = form.Session();
  TTaskPropHooks hooks;
  hooks.CloseAuditCompiles = [&session](const std::string &text) {
    share::api::TReport *report = CloseAuditReport(session.Task());
    return report && !calc::IsFailedCompile(session.Calc().CompileQuiet(*report, text));
  };
  hooks.EditCloseAudit = [&session](std::string &text) {
    calc::forms::TFormulaEditRequest request;
    request.Report = share::api::FileReportOf(session.Task(), session.Task().UnitReportName);
    if (!request.Report)
      return false;
    request.Caption = CloseAuditCaption;
    return calc::forms::ShowFormulaEditor(request, text);
  };
  hooks.PrintEmptyReports = &printEmpty;
  return hooks;
}

bool EditOpenTaskProperties(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return false;
  QAction *printEmptyAction = form.Action("aPrintEmptryReport");
  bool printEmpty = printEmptyAction->isChecked();
  if (!EditTaskProperties(form.Session().Task(), MainFormTaskPropHooks(form, printEmpty),
                          form.Owner()))
    return false;
  printEmptyAction->setChecked(printEmpty);
  form.Session().Window().PrintTask().PrintEmpty = printEmpty;
  return true;
}

} // namespace runtime
