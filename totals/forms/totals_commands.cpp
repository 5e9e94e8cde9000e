/*
 * Commands that total, scale, accumulate, forecast, merge and adjust a task's data, each bound to
 * an action name in the command registry. They share one path: leave early when the state does not
 * allow the command, post what is being typed, ask for options, run the calculation, then refresh
 * what the user sees. Posting comes first because the calculations work on the stored records.
 * Session, task and book are reached through the command host, and long runs report to a wait
 * window that goes away before a closing message is shown. InstallTotalsCommands registers the
 * whole set as one module, whose installer binds the commands and gives the formula wizard its
 * task and calculation items.
 */
#include "totals/forms/totals_commands.h"

#include "analysis/forms/olap_forms.h"
#include "calc/audits/task_audit.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/widgets/message_boxes.h"
#include "controls/progress/batch_wait.h"
#include "controls/progress/long_run_wait.h"
#include "controls/progress/window_lock.h"
#include "lib/class/interfaced_object.h"
#include "lib/class/message_box_kinds.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/commands/task_tool_commands.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/unitpanel/unit_panel.h"
#include "runtime/users/task_group_forms.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/grids/var_grid_task_host.h"
#include "sheet/model/sheet/sheet_model.h"
#include "sheet/properties/prop_balance_dialogs.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/balance/balance_reports.h"
#include "totals/forms/balance_actions.h"
#include "totals/forms/batch_sum_form.h"
#include "totals/forms/calc_item_pickers.h"
#include "totals/forms/calc_items_form.h"
#include "totals/forms/formula_wizard.h"
#include "totals/forms/indicators/cell_adjust_form.h"
#include "totals/forms/indicators/data_range_form.h"
#include "totals/forms/indicators/data_range_search.h"
#include "totals/forms/indicators/forecast_form.h"
#include "totals/forms/indicators/indicator_search_form.h"
#include "totals/forms/indicators/special_planar_form.h"
#include "totals/forms/select_calc_form.h"
#include "totals/forms/selective_sum_form.h"
#include "totals/forms/sum_confirm_form.h"
#include "totals/forms/tempzb_commands.h"
#include "totals/indicators/cell_adjust.h"
#include "totals/indicators/tempzb_tables.h"
#include "totals/selective/select_calc.h"
#include "totals/selective/selective_store.h"
#include "totals/selective/selective_sum.h"
#include "totals/sums/accumulate_calc.h"
#include "totals/sums/batch_sum.h"
#include "totals/sums/lower_unit_rows.h"
#include "totals/sums/magnitude_scale.h"
#include "totals/sums/merge_task_data.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/list/user_list.h"

#include <QAction>
#include <QPointer>
#include <QRadioButton>

#include "common/widgets/dialog_service.h"

namespace totals {

namespace {

// The task's unit list, open when it can be read: without it the climb
// stops at the last summary record the period holds.
struct TSumUserList {
  // A failed Open leaves the object usable with a closed List, so the sum command tests IsOpen()
  // before it looks up a unit in it.
  explicit TSumUserList(taskmodel::TTask &task, int width) : List(width) {
    try {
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
  TUnitTreeSum sum(session.Calc(), &list, &wait);
  // Both callers pass the same value for prepareLower and retotalLower, so the step on the unit
  // itself runs exactly when the lower units are to be totalled again, and before the tree is
  // summed.
  if (prepareLower)
    sum.RunUnitSum(code);
  sum.SumUnitTree(TaskDataReports(session.Task()), code, levelsUp, retotalLower);
}

// The batch wait window as the run's progress: lower units step its
// cycling bar, periods its overall bar; its stop raises in the next step.
class TBatchSumWait : public lib::TMyInterfacedObject, public lib::IProgress {
public:
  TBatchSumWait() : TMyInterfacedObject(false) {}
  void SetCaption(const std::string &text) override { form.StartWait(text); }
  // The title keeps "正在汇总..."; the unit walk's own message is the same.
  void SetMessage(const std::string &text) override { form.SetText(text, true); }
  void SetDetail(const std::string &text) override { form.SetText(text, false); }
  // Bar 1 has a known length: its range empties and sizes the bar that the form addresses by
  // false. A range for bar 0 is ignored, since that bar only cycles.
  void SetRange(int32_t, int32_t max, int32_t, int bar) override {
    if (bar == 1) {
      form.ResetBar(false);
      form.SetBarMax(max, false);
    }
  }
  void Advance(int32_t, int) override {}
  // Bar 0 becomes true and bar 1 false, the same flag that SetRange uses for the overall bar.
  void Step(int bar) override { form.StepWait(bar == 0); }
  void SetPosition(int32_t, int) override {}
  // Positions are not kept, so code that reads them back through this interface gets 0 for either
  // bar.
  int32_t GetMax(int) override { return 0; }
  int32_t GetPosition(int) override { return 0; }
  bool IsCancelled() const override { return form.StopRequested(); }
  // The window's step raises after a confirmed stop.
  void CheckCancel() override {}
  void SetCancelButton(bool, std::function<void()>) override {}
  void UpdateTimeLeft(int) override {}
  // Pumping lets the user press stop during the run, but it lets other input in too, which is why
  // the batch command also takes a window lock.
  void ProcessMessages() override { controls::PumpMessages(); }
  QWidget *GetHandle() override { return &form; }

  // A window of the run's own: it goes while the application still lives.
  controls::TFormwait2 form;
};

} // namespace

// The order matters: the session's task may be touched only once it is known to be open, and edits
// are posted only after the check for a writable task has passed. When this returns, the tables
// hold what was typed.
void CheckDataEditable(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    throw rtl::Exception("");
  CheckSumWritable(host.Session().Task());
  host.PostChanges();
}

namespace {

// The refusals and the posting before a command on the current unit;
// nullptr when no unit is current.
taskmodel::TTaskContext *EditableUnitContext(runtime::ICommandHost &host) {
  CheckDataEditable(host);
  taskmodel::TTaskContext &c = host.Session().Task().Context();
  return c.CurrentUnitId.empty() ? nullptr : &c;
}

} // namespace

// Totals the current summary unit, or else the task's own unit. After the question there are two
// ways on: a summary unit with a record in the period is totalled at once, while a missing one is
// added first and its totals are left to a function stored in the book.
void RunSumCommand(runtime::ICommandHost &host) {
  taskmodel::TTaskContext *current = EditableUnitContext(host);
  if (!current)
    return;
  taskmodel::TTaskContext &c = *current;
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  // With several units chosen the user may have meant a selective sum. "Yes" hands over to that
  // action and ends here; "No" goes on with the current unit alone.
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
  // The unit report's table supplies names, types and the tree of units, so without it there is
  // nothing to work from.
  if (!unitTable || !unitTable->IsOpen())
    return;
  // A run that could change nothing says so instead of seeming to work.
  if (!SumsAnything(task)) {
    common::widgets::ShowMessageBox(NothingToSumText, "提示", lib::MB_OK | lib::MB_ICONINFORMATION);
    return;
  }
  taskmodel::TRpDataset &units = unitTable->Table();
  const int width = session.Calc().Tables().Options().UnitCodeWidth;
  // Reads from the record the table stands on, so it is of use only after a successful seek. A
  // field the table lacks gives an empty text.
  auto field = [&units](const char *name) {
    return units.FieldByName(name) ? rtl::Trim(units.GetFieldText(name)) : std::string();
  };

  // The target: the current unit when it is a summary unit, else the own.
  std::string code = task.RegInfo.UserId;
  // The tax numbers belong to the task's own registration and are used only when a new record is
  // added. They are cleared below once the target is another unit.
  std::string taxpayer = task.RegInfo.NSRSBH;
  std::string credit = task.RegInfo.TYSHXYDM;
  std::string name;
  {
    // The seek moves the table's current record and field reads from it, so both stay inside the
    // position scope.
    taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
    if (taskmodel::SeekUnitKeyInTable(units, c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype,
                                      width)) {
      name = field(taskmodel::UnitNameField);
      // With the own code "100", a current summary unit "205" makes "205" the target; a current
      // unit "205" of another type leaves the target at "100". name is the current unit's in both
      // cases.
      if (c.CurrentBtype == SummaryType) {
        code = c.CurrentUnitId;
        taxpayer.clear();
        credit.clear();
      }
    }
  }
  sheet::model::TBookModel &book = session.Book();
  // Done before the existence test, so that with the own unit as target the seek below runs over
  // the records just made.
  if (!book.OwnSummaryExists()) {
    book.CreateOwnSummaryRecords();
    host.RefreshUnitList();
  }

  TSumUserList list(task, width);
  bool exists = false;
  std::string question;
  {
    // The same seek as above, now for the target as a summary unit. Its result decides both the
    // wording of the question and the way the sum is run.
    taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
    exists = taskmodel::SeekUnitKeyInTable(units, c.CurrentBbq, code, SummaryType, width);
    if (exists) {
      const std::string summary = field(taskmodel::UnitNameField);
      std::vector<long> lower;
      taskmodel::CollectChildUnitRecords(units, c.CurrentBbq, code, false, width, lower);
      // A summary unit without lower units has nothing to add up, so the command ends before
      // asking.
      if (lower.empty()) {
        common::widgets::ShowMessageBox(
            sheet::model::FillPlaceholders(NoLowerUnitsText, {summary.empty() ? code : summary}),
            "提示", lib::MB_OK | lib::MB_ICONINFORMATION);
        return;
      }
      question = sheet::model::FillPlaceholders(ResumQuestion, {summary});
    } else {
      // The unit list may know a unit that has no record in this period, so its name comes first.
      // Otherwise the question builds one from the current unit's name and the suffix.
      const std::string upper = list.List.IsOpen() && list.List.Locate(code, SummaryType)
                                    ? list.List.GetUserName()
                                    : name + UpperSuffix;
      question = sheet::model::FillPlaceholders(NewSumQuestion, {upper});
    }
  }
  // Both options start as true; the dialog can change them, and declining ends the command before
  // any total is run.
  bool levelsUp = true;
  bool retotalLower = true;
  if (!ConfirmSum(question, levelsUp, retotalLower, host.Owner()))
    return;

  if (exists) {
    // A summary unit that exists is totalled on its own level.
    SumWithProgress(session, list.List, code, false, retotalLower, retotalLower);
    // The totals were written to the records behind the sheets, so the sheets are reloaded, then
    // the unit list and its panel brought up to date.
    book.ReloadSheets(true);
    host.RefreshUnitList();
    host.ShowCurrentUnitInPanel();
    return;
  }
  // The summary unit is made first; its totals run when its cover sheet
  // is posted.
  std::string newName = name;
  std::string parent;
  // Name and parent come from the unit list when it knows the unit. Failing that, the name stays
  // that of the current unit or, if empty, becomes the code itself, and the parent becomes the
  // task's own unit.
  if (list.List.IsOpen() && list.List.Locate(code, SummaryType)) {
    newName = list.List.GetUserName();
    parent = list.List.GetUpid();
  }
  if (newName.empty())
    newName = code;
  if (parent.empty())
    parent = task.RegInfo.UserId;
  host.AddUnitRecord(c.CurrentBbq, parent, true, taxpayer, credit, newName, SummaryType, code);
  // The function stored in the book runs after this call may have returned, so it keeps only the
  // host's address. Session, task and unit list are fetched anew when it runs, and it totals the
  // unit that is current at that time.
  runtime::ICommandHost *owner = &host;
  book.SumUnitTree = [owner](bool up, bool lower) {
    runtime::TOstrelSession &s = owner->Session();
    taskmodel::TTask &t = s.Task();
    TSumUserList pending(t, s.Calc().Tables().Options().UnitCodeWidth);
    SumWithProgress(s, pending.List, t.Context().CurrentUnitId, up, lower, lower);
  };
  // The flag and both options are set before PostChanges so that the post finds them. They carry
  // the answers of the dialog over to the stored function, which gets them as up and lower.
  book.PendingTotals = true;
  book.PendingTotalsOption1 = levelsUp;
  book.PendingTotalsOption2 = retotalLower;
  book.PostChanges(false, false);
  host.RefreshUnitList();
}

// Totals the units of several periods in one run. The periods are asked for before any window is
// locked, and a cancelled choice ends the command by an exception, so the refreshing below is
// skipped too.
void RunBatchSumCommand(runtime::ICommandHost &host) {
  CheckDataEditable(host);
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  std::vector<std::string> periods;
  if (!ChooseSumPeriods(task, periods, host.Owner()))
    throw rtl::Exception("");
  TSumUserList list(task, session.Calc().Tables().Options().UnitCodeWidth);
  {
    TBatchSumWait wait;
    wait.form.StartWait(SummingText);
    // No command comes in while the run pumps messages.
    controls::TWindowLock lock;
    lock.Take(&wait.form);
    // Destructors run in reverse order: the form is hidden first, then the lock is let go, then
    // the wait window is destroyed. This also holds when a stop or an error leaves the block by
    // exception.
    struct THideWait {
      controls::TFormwait2 &Form;
      ~THideWait() { Form.hide(); }
    } hide{wait.form};
    TBatchSum batch(session.Calc(), session.Book(), &list.List, &wait);
    batch.Run(periods);
  }
  // The run covers whole periods and not just the one shown, so the period box is filled again
  // along with the sheets and the unit list.
  host.DataSets().FillPeriodCombo();
  session.Book().ReloadSheets(true);
  host.RefreshUnitList();
}

std::vector<long> SelectedUnitRecords(runtime::ICommandHost &host) {
  return host.Session().Book().SelectedUnitRecords(false, false);
}

// Multiplies nothing by itself: it collects the chosen units and a factor and passes them to
// ScaleUnitsMagnitude. No chosen unit or a cancelled dialog ends it without a message.
void RunMagnitudeCommand(runtime::ICommandHost &host) {
  CheckDataEditable(host);
  const std::vector<long> units = SelectedUnitRecords(host);
  if (units.empty())
    return;
  // The 0 is only a starting value; the scaling is reached only when the dialog has confirmed a
  // factor.
  double factor = 0;
  if (!sheet::AskScaleFactor(factor, host.Owner()))
    return;
  runtime::TOstrelSession &session = host.Session();
  {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, ScalingUnitsText);
    ScaleUnitsMagnitude(session.Calc(), factor, units, &wait);
  }
  // Reloaded before the message, so the sheets behind it already show the new values.
  session.Book().ReloadSheets(true);
  common::widgets::ShowMessageBox(AdjustDoneText, "提示", lib::MB_OK | lib::MB_ICONINFORMATION,
                                  host.Owner());
}

void RunSelectCalcCommand(runtime::ICommandHost &host) {
  CheckDataEditable(host);
  runtime::TOstrelSession &session = host.Session();
  const std::vector<long> units = SelectedUnitRecords(host);
  // The dialog is told whether more than one unit is chosen. An empty result means it was
  // cancelled.
  const std::optional<TSelectCalcinfor> info =
      ShowSelectCalc(session.Task(), units.size() > 1, host.Owner());
  if (!info)
    return;
  // The dialog's answer is first turned into a list of records, so that the wait window can name
  // their number before the run starts.
  const std::vector<long> records = SelectCalcRecords(session.Calc(), *info, units);
  bool current = false;
  {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, SelectCalcProgressText(records.size()));
    current = RunSelectCalc(session.Calc(), *info, records, &wait);
  }
  // The run reports whether the sheets are concerned; if not, the reload is spared.
  if (current)
    session.Book().ReloadSheets(true);
}

void RunAccumulateCommand(runtime::ICommandHost &host) {
  CheckDataEditable(host);
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  const std::vector<long> units = SelectedUnitRecords(host);
  // accum is given the address of wait, so wait must be declared first and outlive it. The scope
  // that starts the waiting is opened only after the dialog has been accepted.
  controls::THZWaitObj wait;
  TcalcAccum accum(session.Calc(), &wait);
  const std::string path = AccumulateSettingsPath(task);
  TfmcalcAccum form(task, accum, ReadAccumulateSettings(path), units.size() > 1, host.Owner());
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return;
  const TAccumulateSettings settings = form.Settings();
  // Saved before the calculation, so the choices are there next time even if the run is stopped or
  // fails.
  WriteAccumulateSettings(path, settings);
  // Settings and periods must both be in place before one of the two calculations below is called.
  accum.Bind(settings);
  accum.SetPeriods(form.PeriodList->CheckedBbqs());
  {
    controls::THZWaitScope scope(wait, AccumulateTitleText);
    // The choice between the chosen units and all units is read from the dialog's radio button, as
    // the form still exists after it has closed.
    if (form.SelectedUnits->isChecked())
      accum.CalcSelectedUnits(units);
    else
      accum.CalcAllUnits();
  }
  session.Book().ReloadSheets(true);
}

// "选择汇总": the sums of the chosen units shown as the sheets' values of
// the unit the result is for; they stay a view (nothing is posted into
// that unit's records) until saved or left.
void RunSelectiveSumCommand(runtime::ICommandHost &host) {
  taskmodel::TTaskContext *c = EditableUnitContext(host);
  if (!c)
    return;
  sheet::model::TBookModel &book = host.Session().Book();
  taskmodel::TTask &task = book.Task();
  // Read here, before the move to the own unit further down can change what is current in the
  // book.
  const std::vector<long> chosen = SelectedUnitRecords(host);
  const TSelectiveSumChoice choice(
      SelectiveSumStartOf(task, book.CurrentUnitName(), static_cast<int>(chosen.size())));
  std::optional<TSelectiveSumOption> option = EditSelectiveSumOption(
      choice, taskmodel::FileReportOf(task, task.UnitReportName), host.Owner());
  if (!option)
    return;
  option->SelectedUnits = chosen;
  c->SetSelectiveSumPeriods(option->StartPeriod, option->EndPeriod);
  const std::string &own = task.RegInfo.UserId;
  // A result meant for the own unit is shown on that unit's sheets, so its summary record must
  // exist and the book must stand on it. The move is skipped when both code and type already
  // match.
  if (option->UnitCode == own) {
    if (!book.OwnSummaryExists())
      book.CreateOwnSummaryRecords();
    if (c->CurrentUnitId != own || c->CurrentBtype != SummaryType)
      host.MoveBookToUnit(c->CurrentBbq, task.RegInfo.UpId, true, SummaryType, own);
    host.RefreshUnitList();
    host.ShowCurrentUnitInPanel();
  }
  {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, SummingText);
    // Run computes the sums and ShowInCells then puts them into the sheets' cells, so the order
    // cannot be turned round.
    TSelectiveSum sum(book.Calc(), &wait);
    sum.Run(*option);
    sum.ShowInCells(*option);
  }
  // Set only after the sums are shown: if the run is stopped by an exception, the task does not
  // enter the mode. The save command does nothing unless this flag is set.
  c->SelectiveSumMode = true;
  runtime::MarkTaskChanged(book);
  // The sums live in the cells and not in the records, so the sheet is only redrawn; a reload
  // would fetch the unit's stored values instead.
  book.InvalidateCurrentSheet();
  host.UpdateActionStates();
}

// "保存选择汇总结果" (and posting while a selective total is shown): the
// result stored as a unit of the selective-totals data set; once saved the
// view ends and the sheets show the current unit's own returns again.
void RunSaveSelectiveSumCommand(runtime::ICommandHost &host) {
  // The test for an open task comes first, because the session's task is read right after it.
  if (!host.IsTaskOpen() || !host.Session().Task().Context().SelectiveSumMode)
    return;
  sheet::model::TBookModel &book = host.Session().Book();
  taskmodel::TTaskContext &c = book.Task().Context();
  TFmSaveSelectiveSum form(c.CurrentUnitId, book.CurrentUnitName(), host.Owner());
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return;
  const std::string code = rtl::Trim(gbk::FromQString(form.Edit1->text()));
  const std::string name = rtl::Trim(gbk::FromQString(form.Edit2->text()));
  // The storing code has no window of its own; it puts its questions through this function, where
  // "是" gives true and anything else false.
  const bool saved = StoreSelectiveSumResult(book.Calc(), code, name, [](const std::string &text) {
    return common::widgets::ShowMessageBox(text, "提示", lib::MB_YESNO | lib::MB_ICONQUESTION) ==
           lib::IDYES;
  });
  // When nothing was saved, the command ends before the title, the posting and the reload.
  if (!saved)
    return;
  c.SetSelectiveSumTitle(c.CurrentBbq, code);
  host.PostChanges();
  book.ReloadSheets(true);
  host.UpdateActionStates();
}

// "指标预测": the numeric cell selected on the current sheet (at most one),
// the task's periods and the units chosen in the unit list.
void RunForecastCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  TForeCastinfor info;
  // A selected cell is optional: on a sheet that is not a data report, or with no numeric cell
  // selected, the forecast window opens with an empty Indicator.
  if (taskmodel::TReport *report = session.Book().CurrentReport();
      report && report->IsDataReport()) {
    std::vector<taskmodel::TMainCell *> cells;
    const taskmodel::TCellRange &range = report->Selection;
    // A span of 0 counts as 1, so a selection with Row 3 and RowSpan 0 covers row 3 alone, and one
    // with RowSpan 2 covers rows 3 and 4.
    for (int row = range.Row; row < range.Row + std::max(range.RowSpan, 1); ++row)
      for (int col = range.Col; col < range.Col + std::max(range.ColSpan, 1); ++col) {
        // A merged cell is found again at every position it covers. The search in cells keeps it
        // once, so selecting one merged numeric cell does not count as several indicators.
        taskmodel::TMainCell *cell = report->CoveringMainCellAt(row, col);
        if (cell && cell->Kind == taskmodel::ckData && cell->DataCell()->IsNumeric() &&
            std::find(cells.begin(), cells.end(), cell) == cells.end())
          cells.push_back(cell);
      }
    if (cells.size() > 1)
      throw rtl::Exception(ForecastOneIndicatorText);
    if (cells.size() == 1) {
      const std::string name = cells.front()->CellName();
      // A cell of the unit report goes by its bare name; others get the report in front, so cell
      // "C5" of report "B01" becomes "B01->C5".
      info.Indicator = report->IsUnitReportName() ? name : report->Name + "->" + name;
      info.IndicatorCaption = cells.front()->DataCell()->DetailName;
      if (info.IndicatorCaption.empty())
        info.IndicatorCaption = info.Indicator;
    }
  }
  const TForecastPeriodTree tree = ForecastPeriodTreeOf(task);
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable =
      unitReport ? session.Calc().Tables().TableOf(*unitReport) : nullptr;
  if (unitTable && unitTable->IsOpen()) {
    taskmodel::TRpDataset &units = unitTable->Table();
    // GotoRecNo moves the table the sheets also use, hence the position scope around the loop.
    taskmodel::TRpPositionScope keep(units);
    for (long record : session.Book().SelectedUnitRecords(false, true)) {
      // A record that can no longer be reached is passed over and the other units are still taken.
      if (!units.GotoRecNo(record))
        continue;
      TForeCastItem item;
      item.USERID = rtl::Trim(units.GetFieldText(taskmodel::UnitIdField));
      item.BTYPE = rtl::Trim(units.GetFieldText(taskmodel::BtypeField));
      if (units.FieldByName(taskmodel::UnitNameField))
        item.UnitName = rtl::Trim(units.GetFieldText(taskmodel::UnitNameField));
      info.Items.push_back(item);
    }
  }
  Tfrmforecast window(session.Calc(), info, tree, host.Owner());
  common::widgets::RunDialog(window);
}

// "发送到上级报表期": the open task's returns of the periods the chosen
// task's period holds are added into that task.
void RunDataMergeCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  const std::string own = task.TaskFile;
  // The function refuses the open task itself by raising, as a task merged into itself would add
  // its own figures to themselves. An empty result means nothing was chosen.
  const std::string chosen = runtime::ChooseActiveTask(
      [&own](const std::string &file) {
        if (gbk::SameText(file, own))
          throw rtl::Exception("源任务和目的任务不能相同!");
      },
      host.Owner());
  if (chosen.empty())
    return;
  // The objects down to calc build on one another in this order: loader, task, engine, tables,
  // calculator. Being locals, they are destroyed in reverse, so none outlives what it refers to.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask target(&loader);
  target.Open(chosen, true);
  const std::string period = UpperPeriodOf(task, target, task.Context().CurrentBbq);
  xbase::Code4 engine;
  calc::TTaskReportTables tables(target, engine);
  // Checked before the merge starts, so a target with another structure is refused before anything
  // is added to it.
  if (!runtime::SameStructureTasks(task, target))
    throw rtl::Exception(MergeSameStructureText);
  calc::TFormulaCompiler compiler(nullptr);
  calc::TTaskCalc calc(target, tables, compiler);
  {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, MergeProgressText);
    // The first calculator is the open task, which is read, and the second is the target, which
    // receives the sums. That is why the open sheets are not reloaded afterwards.
    MergeTaskData(session.Calc(), calc, period, &wait);
  }
  common::widgets::ShowMessageBox(MergeDoneText, "提示", lib::MB_OK | lib::MB_ICONINFORMATION,
                                  host.Owner());
}

// "指标取数范围设置": the ranges of the task's numeric cells and the choice
// the checks take them by.
void RunDataRangeCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  sheet::model::TBookModel &book = host.Session().Book();
  taskmodel::TTask &task = book.Task();
  calc::TDataRangeSelect loaded;
  // When the book has an audit, its own choice of ranges is edited in place, so the checks see the
  // change at once. Otherwise a local one is loaded from the task folder and edited instead.
  calc::TDataRangeSelect *select = book.Audit ? &book.Audit->RangeSelect() : nullptr;
  if (!select) {
    loaded.Load(task.Paths().TaskFolder());
    select = &loaded;
  }
  if (EditZbDataRanges(task, *select, host.Owner()))
    runtime::MarkTaskChanged(book);
}

// "指标搜索": the options, then the cells found listed in a window of their
// own beside the sheets (one at a time); nothing found is told.
void RunIndicatorSearchCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  std::string text;
  std::uint8_t flags = soDataReports;
  if (!EditZbSearchOption(text, flags, host.Owner()))
    return;
  std::vector<TIndicatorHit> hits = SearchIndicators(host.Session().Task(), text, flags);
  // Raised before the earlier result window is touched, so a search without hits leaves the last
  // list open.
  if (hits.empty())
    throw rtl::Exception(IndicatorNotFoundText(text));
  // The window deletes itself when closed, and QPointer then turns null by itself, so the test
  // below never calls into a window that is gone.
  static QPointer<TfrmSearchResult> shown;
  if (shown)
    shown->close();
  // The result window is not modal, so the task may be closed or changed while it is open. The
  // function therefore keeps names instead of pointers and looks up task and report again at each
  // click; a report no longer found is ignored.
  auto locate = [&host](const TIndicatorHit &hit) {
    if (!host.IsTaskOpen())
      return;
    sheet::model::TBookModel &book = host.Session().Book();
    taskmodel::TReport *report = taskmodel::FileReportOf(book.Task(), hit.ReportName);
    if (!report)
      return;
    book.ShowReport(report);
    if (sheet::model::TBookSheet *sheet = book.CurrentSheet())
      sheet->Model->SetCurrentCellByName(hit.CellName);
    host.UpdateActionStates();
  };
  // hits is moved into the window and must not be used after this line.
  shown = new TfrmSearchResult(std::move(hits), locate, host.Owner());
  shown->setAttribute(Qt::WA_DeleteOnClose);
  shown->show();
}

// "数量级调整" of the sheet: the selected cells of the current fixed sheet
// adjusted by the text entered (kept for the next time).
void RunAdjustCellsCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  sheet::model::TBookModel &book = host.Session().Book();
  const taskmodel::TTaskContext &c = book.Task().Context();
  // Refused before posting, so a command that cannot run here leaves the edits in progress alone.
  if (c.IsQueryInputMode())
    throw rtl::Exception(AdjustQueryStateText);
  if (c.BalanceState != 0)
    throw rtl::Exception(AdjustBalanceStateText);
  sheet::model::TBookSheet *sheet = book.CurrentSheet();
  if (!sheet || sheet->Report->IsAnalysisReport())
    return;
  host.PostChanges();
  // A variable-length sheet adjusts the grid's current cell alone.
  sheet::model::IPlanarGrid *grid = sheet->Report->IsPlanar() ? sheet->Grid.get() : nullptr;
  // At most one of rowCell and cells is filled: a variable-length sheet leaves cells empty, and a
  // fixed one has no grid and so no rowCell. When both are empty, nothing on the sheet can be
  // adjusted.
  taskmodel::TMainCell *rowCell = grid ? AdjustableRowCell(*grid) : nullptr;
  const std::vector<taskmodel::TMainCell *> cells = sheet->Report->IsPlanar()
                                                        ? std::vector<taskmodel::TMainCell *>{}
                                                        : AdjustableSelectedCells(*sheet->Report);
  if (cells.empty() && !rowCell)
    throw rtl::Exception(NoAdjustableCellText);
  // Static, so the text lasts as long as the program runs and is shared by all tasks. It is
  // replaced only when the dialog is accepted.
  static std::string last;
  TfrmAdjustCellValue form(last, host.Owner());
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return;
  last = form.Text();
  // rowCell can be set only when grid is not null, which makes it the test for both.
  if (rowCell)
    AdjustRowCellValue(book.Calc(), *sheet->Report, *grid, *rowCell, last);
  else
    AdjustCellValues(book.Calc(), *sheet->Report, cells, last);
  book.InvalidateCurrentSheet();
  host.UpdateActionStates();
  common::widgets::ShowMessageBox(AdjustDoneText, "提示", lib::MB_OK | lib::MB_ICONINFORMATION,
                                  host.Owner());
}

// "计算指标": the editor on the unit report; a saved list marks the task
// changed.
void RunCalcItemsCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  // The editor works on a copy, so cancelling leaves the task's list as it was.
  std::vector<taskmodel::TCalcItem> items = task.CalcItems;
  if (!EditCalcItems(session.Calc(), taskmodel::FileReportOf(task, task.UnitReportName), items,
                     host.Owner()))
    return;
  task.CalcItems = std::move(items);
  runtime::MarkTaskChanged(session.Book());
}

// The commands keep a reference to the host, so it must outlive them. "aSelectiveSum" is also
// looked up by name in RunSumCommand, so a change to it has to be made in both places.
void InstallTotalsCommandModule(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aSum", [&host] { RunSumCommand(host); });
  registry.Install("aBatchSum", [&host] { RunBatchSumCommand(host); });
  registry.Install("aSelectiveSum", [&host] { RunSelectiveSumCommand(host); });
  registry.Install("aSaveSeletiveSumResult", [&host] { RunSaveSelectiveSumCommand(host); });
  registry.Install("aforecast", [&host] { RunForecastCommand(host); });
  registry.Install("aDataMerge", [&host] { RunDataMergeCommand(host); });
  registry.Install("AZbdataRangeSet", [&host] { RunDataRangeCommand(host); });
  registry.Install("AQueryDataRange", [&host] { RunQueryDataRangeCommand(host); });
  registry.Install("aSearchZb", [&host] { RunIndicatorSearchCommand(host); });
  registry.Install("ascaleCells", [&host] { RunAdjustCellsCommand(host); });
  registry.Install("aTasksCale", [&host] { RunMagnitudeCommand(host); });
  registry.Install("aselectcalc", [&host] { RunSelectCalcCommand(host); });
  registry.Install("acalcleiji", [&host] { RunAccumulateCommand(host); });
  registry.Install("aEditCaclItems", [&host] { RunCalcItemsCommand(host); });
  InstallBalanceActions(registry);
  InstallTempzbCommands(registry);
  InstallSpecialPlanarCommands(registry);
  // The window may go before the next wizard: then no indicators.
  SetWizardCalcItems([&host, window = QPointer<QWidget>(host.Owner())] {
    // The window is tested first: once it is destroyed the QPointer is null, and the host is then
    // not touched at all. The items are returned as a copy, so a wizard does not hold on to the
    // task's list.
    return window && host.IsTaskOpen() ? host.Session().Task().CalcItems
                                       : std::vector<taskmodel::TCalcItem>{};
  });
  SetWizardTask([&host, window = QPointer<QWidget>(host.Owner())]() -> const taskmodel::TTask * {
    // Unlike the items, the task is given as a plain pointer, good only while that task stays
    // open.
    return window && host.IsTaskOpen() ? &host.Session().Task() : nullptr;
  });
}

void InstallTotalsCommands() {
  // A second call returns at once, as it would otherwise register the command module twice.
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  runtime::RegisterCommandModule(InstallTotalsCommandModule);
  InstallTempzbAttachment();
  // The sheet model, the formula editor and the analysis forms get these functions handed in and
  // so can call code of this module without including it.
  sheet::model::SetLowerUnitRowsFill(FillLowerUnitRows);
  sheet::model::SetBalancedRowsFill(FillBalancedRows);
  calc::forms::SetFormulaWizardFactory(MakeFormulaWizard);
  analysis::forms::SetOlapCalcItemsButton(
      [](taskmodel::TTask &task, QToolBar &toolBar, const std::string &types,
         const std::function<void(const std::string &)> &onPick) {
        // The items are taken from the task passed with the call, so the button shows those of the
        // task the analysis works on.
        AddCalcItemsButton(task.CalcItems, toolBar, types, onPick);
      });
}

} // namespace totals
