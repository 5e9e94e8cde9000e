/*
 * Carries out the commands that find, step through, add, recode and delete units.
 * InstallUnitCommands binds the command names to handlers working on the registry's host, and
 * MayAddUnits and MayDeleteUnits serve as enabling tests for two of them. DeleteUnits,
 * ModifyUnitCode and AddUnit call CheckUnitChangeAllowed before they change anything, and the
 * panel is refreshed once the data has changed. AddUnit only gathers the values; AddUnitRecordTo
 * moves the book, fills the reports and writes the record. The task context is held by reference,
 * so reading it after a change gives the unit that is current by then.
 */
#include "runtime/unitpanel/unit_commands.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "calc/task/unit_record_calculation.h"
#include "common/text/string_map.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/unitpanel/unit_panel.h"
#include "runtime/window/main_frame.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/book/book_seams.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_record_adds.h"
#include "units/forms/list/rp_tree.h"
#include "units/forms/periods/period_dialogs.h"
#include "units/list/user_list.h"

#include <QComboBox>

namespace runtime {

// Adding needs everything deleting needs and also no query conditions.
bool MayAddUnits(const TActionStateInput &in) {
  return MayDeleteUnits(in) && !in.HasQbeConditions;
}

// Refuses only when an open task shows the balance set. Without a task the answer is true, and the
// handlers return on their own task test.
bool MayDeleteUnits(const TActionStateInput &in) {
  return !in.TaskOpen || !gbk::SameText(in.DataSetName, BalanceSetName);
}

namespace {

// Hourglass for the time of a command, back on every way out.
struct UnitCommandWait {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. That is why the
  // type cannot be copied.
  UnitCommandWait() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~UnitCommandWait() { QGuiApplication::restoreOverrideCursor(); }
  UnitCommandWait(const UnitCommandWait &) = delete;
  UnitCommandWait &operator=(const UnitCommandWait &) = delete;
};

// Asks for a code and goes to its unit in the current period. The user gives no type, so the
// record is looked up without one and the type is then read from the row found.
void LocateUnitByCode(ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.Session().Book().PostChanges(true, true);
  if (!host.FindUnitCode) {
    ShowOstrelMessage(MissingPartText(FindUnitCodeFeature, UnitsPart));
    return;
  }
  const std::string code = rtl::Trim(host.FindUnitCode(host.Owner()));
  if (code.empty())
    return;
  const taskmodel::TTaskContext &c = host.Session().Task().Context();
  // The first record of the code in the period, of either type.
  std::string key = c.MakeRecordKey(c.CurrentBbq, code, "");
  // Drops the key's last character, the place of the type left empty above, so that the seek is
  // not tied to one type. The key must not be empty here.
  key.pop_back();
  const std::optional<TUnitRow> row = SeekUnitRow(host.Session(), key);
  if (!row) {
    common::widgets::ShowMessageBox(UnitNotFoundText, ConfirmCaption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION);
    return;
  }
  const std::string type = rtl::Trim(row->Btype);
  if (host.Units().IsTreeShown()) {
    // Selecting the node moves the workbook.
    host.Units().Tree().FindUnitNode(rtl::Trim(row->Upid), type, code);
    return;
  }
  // In list view the full key is built again, now with the type of the row found, to point at that
  // exact record.
  host.Units().Seek(c.MakeRecordKey(c.CurrentBbq, code, type));
}

void CollectLowerRecords(ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  sheet::model::TBookModel &book = host.Session().Book();
  book.PostChanges(true, true);
  taskmodel::TReport *report = book.CurrentReport();
  sheet::model::TBookSheet *sheet = book.CurrentSheet();
  if (!report || !sheet)
    return;
  const taskmodel::TTask &task = host.Session().Task();
  const taskmodel::TTaskContext &c = task.Context();
  // The own summary unit's rows are its own.
  if (report->D2GatherType == 1 && c.CurrentBtype == "9" &&
      gbk::SameText(rtl::Trim(c.CurrentUnitId), rtl::Trim(task.RegInfo.UserId)))
    return;
  if (c.CurrentBtype != "9") {
    common::widgets::ShowMessageBox(CollectSummaryOnlyText, PromptCaption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION);
    return;
  }
  UnitCommandWait wait;
  // The cast gives null for a grid of another kind, and such a grid, or one without a pane, is
  // left alone.
  if (auto *grid = dynamic_cast<sheet::TBookVarGrid *>(sheet->Grid.get()); grid && grid->Pane())
    grid->Pane()->Grid().ListLowerUnitRows();
}

void DeleteUnits(ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  sheet::model::TBookModel &book = host.Session().Book();
  // An open cell editor is closed before the records under it can go.
  if (sheet::model::TBookSheet *sheet = book.CurrentSheet(); sheet && sheet->Model->IsEditing())
    sheet->Model->EndEdit(false);
  taskmodel::TTask &task = host.Session().Task();
  // No result is looked at, so a refusal can stop the command only by an exception. It must stay
  // ahead of DeleteUnitsData.
  CheckUnitChangeAllowed(task, TUnitChange::Delete);
  if (!book.DeleteUnitsData())
    return;
  // The list's next unit becomes current: the workbook reloads for it.
  taskmodel::TTaskContext &c = task.Context();
  // The deleted unit must not remain the current one. Code and type are emptied before the list
  // refresh and ChangePeriod, and the tree calls below then use whatever unit the context holds.
  c.CurrentUnitId.clear();
  c.CurrentBtype.clear();
  host.RefreshUnitList();
  host.DataSets().ChangePeriod(false);
  host.ClearUnitSelection();
  host.RebuildUnitTree(c.CurrentBbq);
  if (host.Units().IsTreeShown())
    host.Units().ShowInTree(c.CurrentUpid, c.CurrentBtype, c.CurrentUnitId);
  host.Session().Window().setFocus();
}

void ModifyUnitCode(ICommandHost &host) {
  if (!host.IsTaskOpen() || host.Session().Task().Context().CurrentUnitId.empty())
    return;
  taskmodel::TTask &task = host.Session().Task();
  CheckUnitChangeAllowed(task, TUnitChange::Recode);
  if (!host.Session().ModifyUnitCode(host.Owner()))
    return;
  // The session shows the unit under its new code; the panel follows.
  const taskmodel::TTaskContext &c = task.Context();
  // The list is refreshed before the panel looks for the unit, since the new code has to be in it
  // to be found.
  host.RefreshUnitList();
  if (host.Units().IsTreeShown()) {
    host.RebuildUnitTree(c.CurrentBbq);
    host.Units().ShowInTree(c.CurrentUpid, c.CurrentBtype, c.CurrentUnitId);
  } else {
    // In list view a failed search for the recoded unit falls back to ChangePeriod. In tree view
    // the tree is rebuilt and the unit shown there.
    if (!host.Units().SeekQuietly(c.MakeRecordKey(c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype)))
      host.DataSets().ChangePeriod(false);
  }
  if (task.RegInfo.RegisterType == 1)
    host.ShowUnitPanel(false);
}

// Takes one of two ways. With RegisterType 1 the values come from the registration data, and the
// user is asked for a period at most; otherwise the dialog supplies them, including the parent
// code and the type.
void AddUnit(ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  taskmodel::TTask &task = host.Session().Task();
  const taskmodel::TTaskContext &c = task.Context();
  if (c.CurrentBbq.empty()) {
    common::widgets::ShowMessageBox(AddUnitNoPeriodText, PromptCaption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION);
    return;
  }
  CheckUnitChangeAllowed(task, TUnitChange::Add);
  host.Session().Book().PostChanges(true, true);
  const taskmodel::TRegisterInfo &own = task.RegInfo;
  if (own.RegisterType == 1) {
    // A base installation adds its own unit in a new period.
    std::string period = c.CurrentBbq;
    // Without a current unit the current period is used and no question is asked. A negative
    // answer ends the command.
    if (!c.CurrentUnitId.empty()) {
      const int index = host.AskNewPeriod();
      if (index < 0)
        return;
      period = task.BbqList[index - 1];
    }
    AddUnitRecordTo(host, period, own.UpId, true, own.NSRSBH, own.TYSHXYDM, own.UserName, "0",
                    own.UserId);
    return;
  }
  if (!host.AddUnitDialog) {
    ShowOstrelMessage(MissingPartText(AddUnitFeature, UnitsPart));
    return;
  }
  const std::string answer = host.AddUnitDialog(host.Owner(), "0");
  if (answer.empty())
    return;
  common::TStringMap values;
  values.ParseText(answer);
  std::string code = rtl::Trim(values.ValueOf("userid"));
  const std::string credit = rtl::Trim(values.ValueOf("TYSHXYDM"));
  const std::string taxpayer = code;
  // The unit is a base unit unless the dialog names a type. An answer with userid "A1", a blank
  // TYSHXYDM and btype "9" gives a summary unit with the code "A1".
  std::string btype = "0";
  if (!credit.empty())
    code = credit;
  if (const std::string type = rtl::Trim(values.ValueOf("btype")); !type.empty())
    btype = type;
  if (code.empty())
    return;
  AddUnitRecordTo(host, c.CurrentBbq, rtl::Trim(values.ValueOf("upid")), true, taxpayer, credit,
                  rtl::Trim(values.ValueOf("username")), btype, code);
}

} // namespace

// Makes the unit's record in a fixed order: move the book to the new key, fill the variable-length
// tables, calculate the other reports, set the name and codes, write the record, then refresh the
// panel. `go` governs only the table rows and the record of the earlier period. The function
// returns without doing anything when no task is open or the unit report has no sheet.
void AddUnitRecordTo(ICommandHost &host, const std::string &period, const std::string &upid,
                     bool go, const std::string &taxpayer, const std::string &credit,
                     const std::string &name, const std::string &btype, const std::string &code) {
  if (!host.IsTaskOpen())
    return;
  taskmodel::TTask &task = host.Session().Task();
  sheet::model::TBookModel &book = host.Session().Book();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  // A null `units` also leaves `sheet` null, so after the test below both can be used.
  sheet::model::TBookSheet *sheet = units ? book.FindSheet(units, false) : nullptr;
  if (!sheet)
    return;
  book.ActivateSheet(sheet);
  // The reports and the context have to stand on the new unit before the steps below calculate and
  // write.
  host.MoveBookToUnit(period, upid, true, btype, code);
  taskmodel::TTaskContext &c = task.Context();
  calc::TTaskCalc &calc = host.Session().Calc();
  if (go) {
    // Variable-length tables get their code rows and the rows of the
    // period before, where they are set up for them.
    calc::TUnitRecordCalculation calculation(calc);
    const taskmodel::TReportRecordKey key{period, code, btype, upid, name};
    for (int i = 0; i < task.DataReports.Count(); ++i) {
      taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
      taskmodel::TReportTable *table =
          report && report->IsPlanar() ? book.TableOf(*report) : nullptr;
      // A result of 0 means there are no new rows to show, so the grid is not reloaded.
      if (!table || !table->IsOpen() ||
          taskmodel::AddNewUnitRows(task, *report, table->Table(), key, calculation) == 0)
        continue;
      if (sheet::model::TBookSheet *rows = book.FindSheet(report, false); rows && rows->Grid)
        rows->Grid->ReloadRows();
    }
    // The unit's record of its latest earlier period, counted as checked.
    c.LoadPriorPeriodUnitRecord();
    c.SetUnitSecondFlag(true);
  }
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    // Planar reports are left out here; their rows are handled by the loop above and by the
    // initialisation plans below.
    if (!report || report->IsPlanar())
      continue;
    // Default values are calculated between the two phases, so the second phase runs with them in
    // place.
    calc.CalcReportFirstPhase(*report, false);
    calc.CalcDefaultValues(*report, false);
    calc.CalcReportSecondPhase(*report, false, false);
  }
  // Name and codes are set after the calculation, so the values entered for the unit have the last
  // word. Blank ones are skipped and leave the calculated content alone.
  if (!rtl::Trim(name).empty())
    c.SetCurrentUnitName(name);
  for (const auto &[title, value] : {std::pair{"TYSHXYDM", &credit}, {"NSRSBH", &taxpayer}})
    if (!rtl::Trim(*value).empty())
      if (taskmodel::TDataCell *cell = units->DataCellByTitle(title))
        cell->SetInput(*value);
  // If name and codes were all blank, nothing was entered above, so the report and its record are
  // marked changed here in any case before the write.
  taskmodel::Messenger().SetModified(units, true);
  units->RecordChanged = true;
  book.WriteRecord(*sheet);
  book.RebuildTabs();
  // The list comes first, then the current unit in the panel, and the tree only if it is shown.
  // All of it follows the write so that the new record can be read.
  host.RefreshUnitList();
  host.ClearUnitSelection();
  host.ShowCurrentUnitInPanel();
  if (host.Units().IsTreeShown()) {
    host.RebuildUnitTree(c.CurrentBbq);
    host.Units().ShowInTree(c.CurrentUpid, c.CurrentBtype, c.CurrentUnitId);
  }
  // Variable-length tables with initialisation plans fill their rows for
  // the new unit.
  sheet::model::IInitPlanSource *plans = sheet::model::InitPlanSource();
  // Without a plan source the function ends here, so a step that must run for each new unit
  // belongs above this line.
  if (!plans)
    return;
  UnitCommandWait wait;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    if (!report || report->Kind != taskmodel::rkPlanar || !plans->HasPlans(*report))
      continue;
    if (sheet::model::TBookSheet *rows = book.FindSheet(report, true))
      book.RunInitPlans(*rows, period, code, 0, name, btype);
  }
}

void InstallUnitCommands(TCommandRegistry &registry) {
  // The handlers keep this pointer, so the host must live as long as the registry can call them.
  ICommandHost *f = &registry.Host();
  auto on = [&registry](const char *name, std::function<void()> handler,
                        TEnabledPredicate enabled = {}) {
    registry.Install(name, std::move(handler), std::move(enabled));
  };
  // Both stepping commands share one handler and differ only in direction. Edits are posted before
  // the step, while the unit they belong to is still current, and with RegisterType 1 there is no
  // stepping.
  for (const auto &[name, forward] : {std::pair{"aPriorUser", false}, {"aNextUser", true}})
    on(name, [f, forward = forward] {
      if (!f->IsTaskOpen() || f->Session().Task().RegInfo.RegisterType == 1)
        return;
      f->Session().Book().PostChanges(true, true);
      f->Units().StepUnit(forward);
      f->Session().Window().setFocus();
    });
  on("aLocateUser", [f] { LocateUnitByCode(*f); });
  on("aRefresh", [f] {
    if (!f->IsTaskOpen())
      return;
    UnitCommandWait wait;
    f->RebuildUnitTree(f->Session().Task().Context().CurrentBbq);
  });
  on("aRefreshCurNode", [f] {
    if (!f->IsTaskOpen())
      return;
    UnitCommandWait wait;
    f->Units().RefreshNode(f->Units().Tree().currentItem());
  });
  on(
      "aAddUser", [f] { AddUnit(*f); }, MayAddUnits);
  on(
      "aDelete", [f] { DeleteUnits(*f); }, MayDeleteUnits);
  on("aModifyUserInfo", [f] { ModifyUnitCode(*f); });
  on("aCollectRecords", [f] { CollectLowerRecords(*f); });
  on("aIdcTool", [f] {
    f->PostChanges();
    if (!f->UnitCodeCheckDialog) {
      ShowOstrelMessage(MissingPartText(UnitCodeCheckFeature, UnitsPart));
      return;
    }
    f->UnitCodeCheckDialog(f->Owner(), {});
  });
  // Passes the work on to the "aCopydata" action, and only when the tree has a current node.
  on("aCopyNodeData", [f] {
    if (f->Units().Tree().currentItem())
      f->Action("aCopydata")->trigger();
  });
}

} // namespace runtime
