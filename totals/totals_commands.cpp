/*
 * Runs the aSum command: it checks that the data may be changed, picks the summary unit to total,
 * asks the user how far the run goes, and then follows one of two paths. A unit that already has a
 * summary record in the period is totalled at once through SumWithProgress. A missing one is first
 * added through the host, and its totals are left on the book as a callback with pending flags.
 * Both paths end in one TUnitTreeSum per run, fed with the task's data reports.
 * InstallTotalsCommands has to be called once for the action to be known to the registry.
 */
#include "totals/totals_commands.h"

#include "calc/task/task_calc.h"
#include "common/widgets/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "lib/class/message_box_kinds.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/unitpanel/unit_panel.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/balance_actions.h"
#include "totals/sum_confirm_form.h"
#include "totals/unit_tree_sum.h"
#include "units/list/user_list.h"

#include <QAction>

namespace totals {

namespace {

// Names for which FileReportOf gives no report are left out, so the result can be shorter than
// DataReports but keeps its order.
std::vector<taskmodel::TReport *> TaskDataReports(taskmodel::TTask &task) {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i)))
      reports.push_back(report);
  return reports;
}

// The task's unit list, open when it can be read: without it the climb
// stops at the last summary record the period holds.
struct TSumUserList {
  explicit TSumUserList(taskmodel::TTask &task, int width) : List(width) {
    try {
      // Only rtl::Exception is swallowed here, so RunSumCommand tests List.IsOpen() before each
      // Locate.
      List.Open(task.Paths().UserListPath(), false);
    } catch (const rtl::Exception &) {
      // Trying: a task without a readable list totals what its records hold.
    }
  }
  units::TUserList List;
};

// Runs the totals of the code under the wait window "正在汇总...".
void SumWithProgress(runtime::TOstrelSession &session, units::TUserList &list,
                     const std::string &code, bool levelsUp, bool retotalLower, bool prepareLower) {
  // A window of the run's own: it goes while the application still lives.
  controls::THZWaitObj wait;
  controls::THZWaitScope scope(wait, SummingText);
  // Declared last, so it is destroyed first: it holds pointers to the list and to the wait object,
  // and both must outlive it.
  TUnitTreeSum sum(session.Calc(), &list, &wait);
  // Must come before SumUnitTree: it makes the summary records missing on lower levels, without
  // which the downward walk would not reach the units under them.
  if (prepareLower)
    sum.RunUnitSum(code);
  sum.SumUnitTree(TaskDataReports(session.Task()), code, levelsUp, retotalLower);
}

} // namespace

// Raises with an empty text when no task is open. Posting comes last, so a task that refuses
// writes also gets no pending edits, while an accepted one has them posted before any total reads
// the records.
void CheckDataEditable(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    throw rtl::Exception("");
  CheckSumWritable(host.Session().Task());
  host.PostChanges();
}

void RunSumCommand(runtime::ICommandHost &host) {
  CheckDataEditable(host);
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  taskmodel::TTaskContext &c = task.Context();
  if (c.CurrentUnitId.empty())
    return;
  // Yes hands the work to the selective action and ends this command; any other answer goes on
  // with the single target unit.
  if (host.Units().SelectedRecords().size() > 1 &&
      common::widgets::ShowMessageBox(SelectiveSumQuestion, "提示",
                                      lib::MB_YESNO | lib::MB_ICONQUESTION) == lib::IDYES) {
    if (QAction *selective = host.Action("aSelectiveSum"))
      selective->trigger();
    return;
  }
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable =
      unitReport ? session.Calc().Tables().TableOf(*unitReport) : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return;
  taskmodel::TRpDataset &units = unitTable->Table();
  const int width = session.Calc().Tables().Options().UnitCodeWidth;
  // Reads the record the table stands on, so it is called only after a successful seek and inside
  // the same position scope. A field the table lacks reads as empty.
  auto field = [&units](const char *name) {
    return units.FieldByName(name) ? rtl::Trim(units.GetFieldText(name)) : std::string();
  };

  // The target: the current unit when it is a summary unit, else the own.
  std::string code = task.RegInfo.UserId;
  std::string taxpayer = task.RegInfo.NSRSBH;
  std::string credit = task.RegInfo.TYSHXYDM;
  std::string name;
  {
    taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
    if (taskmodel::SeekUnitKeyInTable(units, c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype,
                                      width)) {
      name = field(taskmodel::UnitNameField);
      if (c.CurrentBtype == SummaryType) {
        code = c.CurrentUnitId;
        // Both numbers belong to the task's own unit and must not be passed to AddUnitRecord for
        // another one.
        taxpayer.clear();
        credit.clear();
      }
    }
  }
  sheet::model::TBookModel &book = session.Book();
  // Done before the existence seek below, which would otherwise miss records made here.
  if (!book.OwnSummaryExists()) {
    book.CreateOwnSummaryRecords();
    host.RefreshUnitList();
  }

  TSumUserList list(task, width);
  bool exists = false;
  std::string question;
  {
    taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
    // The type is part of the key: a base unit's record with the same code does not count as an
    // existing summary.
    exists = taskmodel::SeekUnitKeyInTable(units, c.CurrentBbq, code, SummaryType, width);
    if (exists) {
      question = sheet::model::FillPlaceholders(ResumQuestion, {field(taskmodel::UnitNameField)});
    } else {
      const std::string upper = list.List.IsOpen() && list.List.Locate(code, SummaryType)
                                    ? list.List.GetUserName()
                                    : name + UpperSuffix;
      question = sheet::model::FillPlaceholders(NewSumQuestion, {upper});
    }
  }
  // ConfirmSum takes both options by reference, so these are the values it starts from and the
  // user's choice comes back in them.
  bool levelsUp = true;
  bool retotalLower = true;
  if (!ConfirmSum(question, levelsUp, retotalLower, host.Owner()))
    return;

  if (exists) {
    // A summary unit that exists is totalled on its own level.
    SumWithProgress(session, list.List, code, false, retotalLower, retotalLower);
    // The run wrote to the tables, and with retotalLower it may have added summary records too, so
    // the sheets, the unit list and the panel are all brought up to date.
    book.ReloadSheets(true);
    host.RefreshUnitList();
    host.ShowCurrentUnitInPanel();
    return;
  }
  // The summary unit is made first; its totals run when its cover sheet
  // is posted.
  std::string newName = name;
  std::string parent;
  if (list.List.IsOpen() && list.List.Locate(code, SummaryType)) {
    newName = list.List.GetUserName();
    parent = list.List.GetUpid();
  }
  if (newName.empty())
    newName = code;
  if (parent.empty())
    parent = task.RegInfo.UserId;
  host.AddUnitRecord(c.CurrentBbq, parent, true, taxpayer, credit, newName, SummaryType, code);
  // The callback outlives this call, so it captures only the host pointer and fetches the session,
  // task and a new unit list when it runs. Capturing the local list would leave a dangling
  // reference.
  runtime::ICommandHost *owner = &host;
  book.SumUnitTree = [owner](bool up, bool lower) {
    runtime::TOstrelSession &s = owner->Session();
    taskmodel::TTask &t = s.Task();
    TSumUserList pending(t, s.Calc().Tables().Options().UnitCodeWidth);
    // The unit is read when the callback runs, not now, so the added summary unit must be the
    // current one by then.
    SumWithProgress(s, pending.List, t.Context().CurrentUnitId, up, lower, lower);
  };
  // The callback and the pending values are all set before PostChanges, so a post made by that
  // call already finds them.
  book.PendingTotals = true;
  book.PendingTotalsOption1 = levelsUp;
  book.PendingTotalsOption2 = retotalLower;
  book.PostChanges(false, false);
  host.RefreshUnitList();
}

void InstallTotalsCommandModule(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  // The lambda keeps a reference to the host, which must live as long as the installed command.
  registry.Install("aSum", [&host] { RunSumCommand(host); });
  InstallBalanceActions(registry);
}

void InstallTotalsCommands() {
  // Repeated calls register nothing more, so the module is not installed twice.
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  runtime::RegisterCommandModule(InstallTotalsCommandModule);
}

} // namespace totals
