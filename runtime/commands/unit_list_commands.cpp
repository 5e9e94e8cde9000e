/*
 * Gives the unit-list commands their handlers and keeps the three callbacks through which other
 * parts supply the batch work. A handler checks for an open task, then for its callback if it
 * needs one, runs the dialog or the copy and afterwards brings the unit list, tree, periods or
 * sheets up to date. Copying into another data set follows one path: remember the period and unit,
 * copy the records, switch the shown set, then find the same unit there. An empty callback leads
 * to a message instead of the work, so the setters may run before or after the commands are
 * installed.
 */
#include "runtime/commands/unit_list_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/session/task_configuration.h"
#include "runtime/unitpanel/unit_locate.h"
#include "runtime/unitpanel/unit_panel.h"
#include "runtime/unitpanel/unit_panel_menus.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "units/forms/codes/batch_update_form.h"
#include "units/forms/codes/find_user_id_view_grid.h"
#include "units/forms/codes/unit_code_editors.h"
#include "units/forms/list/add_unit_dialog.h"
#include "units/forms/list/unit_list_editor_tools.h"
#include "units/forms/tasks/unit_record_copy_task.h"
#include "units/records/record_search.h"

namespace runtime {

namespace {

// A function-local static is built on the first call, so the setter can be called even while
// static objects elsewhere are still being initialised.
TBalanceAllUnits &BalanceAllUnits() {
  static TBalanceAllUnits balance;
  return balance;
}

TUnitCodeUpdate &UnitCodeUpdate() {
  static TUnitCodeUpdate update;
  return update;
}

TBatchSetUpId &BatchSetUpId() {
  static TBatchSetUpId run;
  return run;
}

// The open task with its edits posted; nullptr without one.
TOstrelSession *PostedSession(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return nullptr;
  // Posted before the session is handed out, so that the editor or copy that follows works on
  // records already holding the user's last edit.
  form.PostChanges();
  return &form.Session();
}

// The unit list and the periods again, after codes changed in the data.
void RefreshUnitsAndPeriods(ICommandHost &form) {
  // Checked again here because the batch dialog receives this as a callback and calls it later
  // than the command's own check.
  if (!form.IsTaskOpen())
    return;
  form.RefreshUnitList();
  form.DataSets().FillPeriodCombo();
  form.DataSets().ApplyPeriod(false, true);
}

// The reports whose unit records a copy between data sets carries: the
// unit report and every data report.
std::vector<std::string> CopiedReportNames(taskmodel::TTask &task) {
  // The unit report goes in first and the loop passes over it by name, so it is not copied twice
  // when the data reports list it too.
  std::vector<std::string> names{task.UnitReportName};
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (!task.Reports().IsUnitReportName(task.DataReports.Name(i)))
      names.push_back(task.DataReports.Name(i));
  return names;
}

// The period and the unit again, in the set just switched to.
void ShowPeriodUnit(ICommandHost &form, const std::string &period, const std::string &unit,
                    const std::string &type) {
  // Combo items sit one after the list's positions: period index 0 is item 1. A period not in the
  // list leaves the selection alone, but the two calls below still run.
  if (const int index = form.Session().Task().Context().BbqList().IndexOf(period); index >= 0)
    form.SelectPeriodItem(index + 1);
  form.DataSets().ChangePeriod(false);
  form.DataSets().LocateUnit(period, unit, type);
}

// "整体舍位平衡": the main set's unit records of the period last shown
// there go into the rounding-balance set, which is then shown and
// balanced; a failed balance shows the main set again.
void BalanceAllUnitsInBalanceSet(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  // Taken as a copy and tested before the question, so the user is not asked to confirm something
  // that cannot run, and a later setter call cannot replace the function while it is working.
  const TBalanceAllUnits balance = BalanceAllUnits();
  if (!balance) {
    ShowOstrelMessage(MissingPartText("整体舍位平衡", TotalsPart));
    return;
  }
  if (!controls::AskYesNo(BatchBalanceQuestion, form.Owner()))
    return;
  TOstrelSession &session = *PostedSession(form);
  taskmodel::TTask &task = session.Task();
  taskmodel::TTaskContext &context = task.Context();
  if (context.CurrentUnitId.empty())
    return;
  // Copied as strings because context is a reference to the live task context, which the switch of
  // data set below may move to another unit.
  const std::string unit = context.CurrentUnitId, type = context.CurrentBtype;
  // The main set's remembered period wins; only when it is empty does the current period serve.
  const std::string period = form.DataSets().MainSetPeriod().empty()
                                 ? context.CurrentBbq
                                 : form.DataSets().MainSetPeriod();
  std::vector<long> recNos;
  units::forms::CopyUnitRecordsToDataset(form.Owner(), session.Calc(), period,
                                         task.Paths().DataRootPath() + BalanceSetName + "\\",
                                         CopiedReportNames(task), recNos);
  // The record numbers gathered by the copy belong to the target set's unit table, so that set has
  // to be open before balance receives them.
  form.DataSets().ChangeDataset(BalanceSetName);
  form.UpdateActionStates();
  // With nothing copied the balance is skipped, yet the set is still shown and the closing message
  // reports 0 units.
  if (!recNos.empty()) {
    try {
      balance(session, recNos);
    } catch (...) {
      // Back to the main set before the error travels on; the reload and the closing message below
      // are then skipped.
      form.DataSets().ChangeDataset(MainSetName);
      throw;
    }
  }
  session.Book().ReloadSheets(true);
  ShowPeriodUnit(form, period, unit, type);
  // The window now shows another set, where F4 and Ctrl+F4 rest: the
  // clerk is told where they are and the way back.
  controls::ShowInfo(BalanceSetShownText(recNos.size()), form.Owner());
}

} // namespace

std::string BalanceSetShownText(std::size_t units) {
  return "整体舍位平衡已完成，共" + std::to_string(units) +
         "个报表户。\r\n现在显示的是舍位平衡数据集“" + std::string(BalanceSetName) +
         "”，其中的数据供查看和打印，不能计算或再次舍位平衡(F4、Ctrl+F4)；\r\n请用报表菜单中的"
         "“调出主数据集”回到主数据集。";
}

void CopyUnitsToDataSet(ICommandHost &form, const std::string &set) {
  TOstrelSession *session = PostedSession(form);
  if (!session)
    return;
  taskmodel::TTask &task = session->Task();
  const taskmodel::TTaskContext &context = task.Context();
  // Unlike the balance command, this one copies the current period and does not ask for the main
  // set's remembered one.
  const std::string period = context.CurrentBbq, unit = context.CurrentUnitId,
                    type = context.CurrentBtype;
  std::vector<long> recNos;
  // The set's name serves twice, as the folder under the data root here and as the name to switch
  // to below. The record numbers are required by the call but not used afterwards.
  units::forms::CopyUnitRecordsToDataset(form.Owner(), session->Calc(), period,
                                         task.Paths().DataRootPath() + set + "\\",
                                         CopiedReportNames(task), recNos);
  form.DataSets().ChangeDataset(set);
  ShowPeriodUnit(form, period, unit, type);
}

void SetUnitCodeUpdate(TUnitCodeUpdate update) {
  // Replaces the earlier function; passing an empty one makes the three code commands answer with
  // the message again.
  UnitCodeUpdate() = std::move(update);
}

void SetBatchSetUpId(TBatchSetUpId run) {
  BatchSetUpId() = std::move(run);
}

void SetBalanceAllUnits(TBalanceAllUnits balance) {
  BalanceAllUnits() = std::move(balance);
}

void InstallUnitListCommands(TCommandRegistry &registry) {
  ICommandHost &form = registry.Host();
  registry.Install("aManageUser", [&form] {
    TOstrelSession *session = PostedSession(form);
    if (!session)
      return;
    taskmodel::TTask &task = session->Task();
    // The rebuild hook reads the current period when it is called, not when the editor opens.
    units::forms::TUnitListEditorHooks hooks = units::forms::UnitListEditorToolHooks(
        task, [&form, &task] { form.RebuildUnitTree(task.Context().CurrentBbq); });
    hooks.CanInputSummaryUnits = CanInputSummaryUnits();
    units::forms::RunUnitListEditor(form.Owner(), task, hooks);
  });
  registry.Install("abatchUpdatedefine", [&form] {
    if (!form.IsTaskOpen())
      return;
    units::forms::RunBatchUpdateUnitCodes(form.Owner(), form.Session().Calc(), 0,
                                          [&form] { RefreshUnitsAndPeriods(form); });
  });
  for (const auto &[name, way] : {std::pair{"aUpdateBbhIds", TUnitCodeUpdateWay::Formulas},
                                  {"aUpdateBbhIdAUpids", TUnitCodeUpdateWay::List},
                                  {"aUpdateBbhidTISHXYM", TUnitCodeUpdateWay::Cells}})
    registry.Install(name, [&form, way = way] {
      if (!form.IsTaskOpen())
        return;
      // The list shows every unit again afterwards, whatever happened.
      struct ShowAllAfter {
        ICommandHost &form;
        // Runs on each way out from here on: the message, a cancelled window, success after its
        // refresh, or an exception. The states are updated first because Qt ignores trigger() on a
        // disabled action.
        ~ShowAllAfter() {
          form.UpdateActionStates();
          form.Action("aDisplayAll")->trigger();
        }
      } showAll{form};
      const TUnitCodeUpdate update = UnitCodeUpdate();
      if (!update) {
        ShowOstrelMessage(MissingPartText(BatchUnitCodeFeature, ToolsPart));
        return;
      }
      if (update(form.Session(), way))
        RefreshUnitsAndPeriods(form);
    });
  registry.Install("aBatchSetUpId", [&form] {
    if (!form.IsTaskOpen())
      return;
    const TBatchSetUpId run = BatchSetUpId();
    if (!run) {
      ShowOstrelMessage(MissingPartText(BatchSetUpIdFeature, ToolsPart));
      return;
    }
    TOstrelSession &session = form.Session();
    // The callback returns nothing, so the list, the tree and the sheets are refreshed even if no
    // code was changed.
    run(session);
    form.RefreshUnitList();
    form.RebuildUnitTree(session.Task().Context().CurrentBbq);
    session.Book().ReloadSheets(true);
  });
  // The dialogs the unit commands of the panel ask with (unit_commands.cpp).
  form.FindUnitCode = [&form](QWidget *owner) {
    return units::forms::RunFindUnitCode(owner, form.Session().Calc());
  };
  form.AddUnitDialog = [&form](QWidget *owner, const std::string &btype) {
    // The host lives on this stack frame, which is enough because the dialog's result is returned
    // before the frame ends.
    units::forms::TTaskAddUnitHost host(form.Session().Calc());
    return units::forms::RunAddUnitDialog(form.Session().Task(), host, btype, owner);
  };
  form.UnitCodeCheckDialog = [](QWidget *owner, const std::string &code) {
    return units::forms::RunUnitCodeCheckDialog(code, owner);
  };
  registry.Install("aBatchBalance", [&form] { BalanceAllUnitsInBalanceSet(form); });
  CreateUnitPanelMenus(form);
}

} // namespace runtime
