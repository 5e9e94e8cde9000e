/*
 * Runs the rounding-balance commands of the main window. RunBalanceCommand switches the balance
 * state of the current unit on and off; while it is on, a hook in the book balances the unit again
 * after a reload. Loading and saving work on the saved result through ReadBalanceResult,
 * LoadBalanceData and SaveBalanceResult. The commands do nothing without an open task or while a
 * batch balance runs, and unresolved places are gathered into one error box at the end.
 */
#include "totals/forms/balance_actions.h"

#include "calc/task/task_calc.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/gbk.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/unit_list_commands.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report_balance_values.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/balance/balance_reports.h"
#include "totals/balance/balance_saved.h"
#include "totals/forms/balance_option_form.h"

#include <QLabel>

namespace totals {

namespace {

void ShowIncompleteBalance(const std::string &text) {
  common::widgets::ShowMessageBox(text, "错误", lib::MB_OK | lib::MB_ICONERROR);
}

std::string CurrentUnitCaption(const taskmodel::TTask &task) {
  return task.Context().CurrentUnitId;
}

// The balance of the current unit as the book asks for it after a reload:
// always balanced, whatever the task's round-only switch says.
void BalanceAfterReload(runtime::TOstrelSession &session) {
  if (BatchBalanceRunning())
    return;
  const TBalanceOutcome outcome = RoundBalanceUnit(session.Calc(), true);
  session.Book().InvalidateCurrentSheet();
  if (!outcome.Complete())
    ShowIncompleteBalance(
        IncompleteBalanceMessage(CurrentUnitCaption(session.Task()), outcome.Unresolved));
}

// A host without this panel is left alone. The text is GBK bytes and has to be converted for Qt.
void SetStateText(runtime::ICommandHost &host, const char *text) {
  if (QLabel *panel = host.StatusPanel(5))
    panel->setText(gbk::ToQString(text));
}

// Undoes what RunBalanceCommand set up, and also serves as its clean-up after an exception. The
// values are cleared in both report lists, since the analysis reports are balanced as well as the
// data reports.
void LeaveBalanceState(runtime::ICommandHost &host) {
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  for (taskmodel::TReportList *list : {&task.DataReports, &task.OtherReports})
    for (int i = 0; i < list->Count(); ++i)
      if (taskmodel::TReport *report = taskmodel::FileReportOf(task, list->Name(i)))
        taskmodel::ClearBalanceValues(*report);
  task.Context().BalanceState = 0;
  // The hook must go before the reload below, or that reload would balance the unit again while
  // the state is being left.
  session.Book().RoundBalanceUnit = nullptr;
  session.Book().ReloadSheets(true);
  SetStateText(host, BrowseText);
}

// The question about a saved result of another structure: "装入" loads
// it, "重新舍位" balances the report anew; "以后不再询问" keeps the answer.
bool AskLoadMismatch(QWidget *owner, const std::string &report, bool &askAgain) {
  // The answer is a set of bits: the check box and the button are read separately, so "do not ask
  // again" can go with either choice. Without the first button's bit the report is balanced anew.
  const int answer = controls::AskWithButtons(report + StructureMismatchText, "请确定",
                                              "以后不再询问", "装入\r\n重新舍位", owner);
  if (answer & controls::kAskCheck1)
    askAgain = false;
  return (answer & controls::kAskButton1) != 0;
}

// Appends the unresolved entries of the second outcome after those already there, so that one
// message can show both.
void JoinOutcome(TBalanceOutcome &into, const TBalanceOutcome &more) {
  into.Unresolved.insert(into.Unresolved.end(), more.Unresolved.begin(), more.Unresolved.end());
}

} // namespace

// Works in two steps: the unit file fills the data reports, then the report files fill the
// analysis reports. Without a unit file the second step is not tried, even if report files exist.
void LoadBalanceCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen() || BatchBalanceRunning())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  if (!ReadBalanceResult(session.Task())) {
    common::widgets::ShowMessageBox(NoBalanceFileText, "提示", lib::MB_OK);
    return;
  }
  session.Book().InvalidateCurrentSheet();
  QWidget *owner = host.Owner();
  const TBalanceOutcome outcome =
      LoadBalanceData(session.Calc(), [owner](const std::string &report, bool &askAgain) {
        // The owner is captured by value, while askAgain is passed on by reference so that the
        // user's choice gets back to the loop in LoadBalanceData.
        return AskLoadMismatch(owner, report, askAgain);
      });
  session.Book().ReloadPlanarRows();
  session.Book().InvalidateCurrentSheet();
  if (!outcome.Complete())
    ShowIncompleteBalance(
        IncompleteBalanceMessage(CurrentUnitCaption(session.Task()), outcome.Unresolved));
}

void SaveBalanceCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen() || BatchBalanceRunning())
    return;
  taskmodel::TTask &task = host.Session().Task();
  // The question comes only when a saved result exists; any answer but yes leaves the files
  // untouched.
  if (UnitBalanceResultExists(task) &&
      common::widgets::ShowMessageBox(OverwriteBalanceQuestion, "确认",
                                      lib::MB_YESNO | lib::MB_ICONQUESTION) != lib::IDYES)
    return;
  SaveBalanceResult(host.Session().Calc());
  common::widgets::ShowMessageBox(BalanceSavedText, "提示", lib::MB_OK);
}

// Acts as a switch: a state other than 0 means the balance is on, and the command then only leaves
// it. Otherwise the user is asked for a mode only if a saved result exists; without one the
// balance is always made anew.
void RunBalanceCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen() || BatchBalanceRunning())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  if (task.Context().BalanceState != 0) {
    LeaveBalanceState(host);
    host.UpdateActionStates();
    return;
  }
  TBalanceMode mode = TBalanceMode::Redo;
  if (UnitBalanceResultExists(task))
    mode = AskBalanceMode(host.Owner());
  // Cancel returns before the state, the panel or the hook is touched, so there is nothing to
  // undo.
  if (mode == TBalanceMode::Cancel)
    return;
  task.Context().BalanceState = 3;
  SetStateText(host, BalanceStateText);
  runtime::TOstrelSession *owner = &session;
  // The hook keeps a plain pointer to the session, so the session must live until
  // LeaveBalanceState clears the hook.
  session.Book().RoundBalanceUnit = [owner] { BalanceAfterReload(*owner); };
  TBalanceOutcome outcome;
  try {
    if (mode == TBalanceMode::Load) {
      // This command shows its own messages and refreshes the sheet, so the steps after the try
      // block are skipped.
      LoadBalanceCommand(host);
      host.UpdateActionStates();
      return;
    }
    outcome = RoundBalanceUnit(session.Calc(), task.Options().NeedBalanceInBalance);
    // The analysis reports are balanced after the unit, and their unresolved entries join the same
    // outcome so that the user sees one box.
    JoinOutcome(outcome, RoundBalanceAnalysisReports(session.Calc()));
    session.Book().ReloadPlanarRows();
  } catch (...) {
    // A balance that broke off must not leave the state on or the hook installed; the exception
    // still goes on to the caller.
    LeaveBalanceState(host);
    host.UpdateActionStates();
    throw;
  }
  session.Book().InvalidateCurrentSheet();
  host.UpdateActionStates();
  if (!outcome.Complete())
    ShowIncompleteBalance(IncompleteBalanceMessage(CurrentUnitCaption(task), outcome.Unresolved));
}

void BalanceUnitsOfBalanceSet(runtime::TOstrelSession &session, const std::vector<long> &records) {
  std::vector<std::string> incomplete;
  {
    // A window of the run's own: it goes while the application still lives.
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, BalancingAllUnitsText);
    // The result holds one text for each incomplete unit. The inner block ends here, so the wait
    // window is gone before the error box opens.
    incomplete = RoundBalanceAllUnits(session.Calc(), records, &wait);
  }
  if (incomplete.empty())
    return;
  std::string text;
  // Units are set apart by a blank line, with none before the first.
  for (const std::string &unit : incomplete)
    text += (text.empty() ? "" : "\r\n\r\n") + unit;
  ShowIncompleteBalance(text);
}

// The handlers hold the host by reference, so it must outlive them.
void InstallBalanceActions(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aBalance", [&host] { RunBalanceCommand(host); });
  registry.Install("aSaveBalanceData", [&host] { SaveBalanceCommand(host); });
  registry.Install("aLoadBalanceData", [&host] { LoadBalanceCommand(host); });
  runtime::SetBalanceAllUnits(BalanceUnitsOfBalanceSet);
}

} // namespace totals
