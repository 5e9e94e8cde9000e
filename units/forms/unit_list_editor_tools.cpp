/*
 * Builds the callbacks through which the unit-list editor window runs its bulk commands.
 * UnitListEditorToolHooks fills the slots with lambdas, several of which hold the task by
 * reference, so the task must outlive the hooks. The commands that may overwrite units share one
 * TOverwriteQuestion and wrap it in a TWindowBulk for the length of one command. When such a
 * command reports a changed list, the window rebuilds its tree; the transfer into the report data
 * tells the treeTransferred callback instead.
 */
#include "units/forms/list/unit_list_editor_tools.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "units/forms/list/zlbbh_form.h"
#include "units/forms/list/unit_list_transfer_forms.h"
#include "units/registry/rp_task_reg_mgr.h"
#include "units/list/unit_list_transfer.h"
#include "units/list/user_list.h"

namespace units::forms {

namespace {

// The window's list, root and question for one bulk command; the
// question keeps asking (or not) across the window's commands.
class TWindowBulk {
public:
  TWindowBulk(TfrmUsrList &window, TOverwriteQuestion &ask)
      : ask_(ask), bulk_{window.Editor().List(), window.Editor().RootCode(), ask} {
    // Ask holds a reference to the window, so it is set for each command and taken away again by
    // the destructor.
    ask_.Ask = [&window](const std::string &message) {
      return AskOverwriteInBox(&window, message);
    };
  }
  // The question outlives the command. Clearing Ask here, also when the command throws, keeps it
  // from reaching a window that may be gone.
  ~TWindowBulk() { ask_.Ask = {}; }
  // A copy's destructor would clear Ask while the first object still needs it.
  TWindowBulk(const TWindowBulk &) = delete;
  TWindowBulk &operator=(const TWindowBulk &) = delete;
  TUnitListBulk &operator*() { return bulk_; }

private:
  TOverwriteQuestion &ask_;
  TUnitListBulk bulk_;
};

// The units of the tree's selection as the export walks them.
std::vector<std::pair<std::string, std::string>> SelectedUnits(TfrmUsrList &window) {
  std::vector<std::pair<std::string, std::string>> units;
  for (QTreeWidgetItem *node : window.Selection())
    units.emplace_back(TfrmUsrList::NodeCode(node), TfrmUsrList::NodeType(node));
  return units;
}

// The unit directory of the open task's current data set; nullptr when
// its table is not open.
taskmodel::TRpDataset *DirectoryOf(taskmodel::TTask &task) {
  calc::TTaskCalc *calc = TaskCalcOf(task);
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  // Both pointers are tested before use, so a task without a calc or a unit report ends in nullptr
  // just as a closed table does.
  taskmodel::TReportTable *table =
      calc && unitReport ? calc->Tables().TableOf(*unitReport) : nullptr;
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

// The list view writes what its grid shows; the tree view the selected
// units with their descendants, by the filter.
void ExportFromWindow(TfrmUsrList &window, const TUnitListExportFilter &treeFilter) {
  TUserList &list = window.Editor().List();
  if (!window.ListView()) {
    RunExportUnitList(&window, list, SelectedUnits(window), treeFilter);
    return;
  }
  // RunExportUnitList takes an empty unit list as the whole list, so the record numbers do the
  // narrowing: with records 3 and 7 in the grid, record 5 is refused. treeFilter plays no part in
  // this branch.
  const std::set<long> shown(window.GridRecNos().begin(), window.GridRecNos().end());
  RunExportUnitList(&window, list, {},
                    [&shown](TUserList &at) { return shown.count(at.Table().RecNo()) != 0; });
}

} // namespace

TUnitListEditorHooks UnitListEditorToolHooks(taskmodel::TTask &task,
                                             std::function<void()> treeTransferred) {
  // Held by shared_ptr because the lambdas run after this function has returned, and all of them
  // must reach the same question for an answer to carry over to the next command.
  auto ask = std::make_shared<TOverwriteQuestion>();
  TUnitListEditorHooks hooks;
  hooks.RulePasses = TaskUnitCodeRule(task);
  hooks.TidyList = [](TfrmUsrList &window) {
    TidyUnitList(window.Editor().List(), window.Editor().RootCode());
  };
  hooks.ExportText = [](TfrmUsrList &window) { ExportFromWindow(window, {}); };
  hooks.ExportUnsubmitted = [&task](TfrmUsrList &window) {
    // The display filter's "not submitted" for the export's length.
    const int shownFilter = window.DisplayFilter();
    // In the list view the grid decides what is exported, so the grid itself is switched; in the
    // tree view the filter passed below does the choosing.
    if (window.ListView())
      window.SetDisplayFilter(lfNotSubmitted);
    try {
      ExportFromWindow(window,
                       UnitListExportFilter(lfNotSubmitted, DirectoryOf(task), window.Period(),
                                            task.Options().Option.UnitCodeWidth()));
    } catch (...) {
      // The user's filter has to come back on this path too, before the error goes on to the
      // caller.
      if (window.ListView())
        window.SetDisplayFilter(shownFilter);
      throw;
    }
    if (window.ListView())
      window.SetDisplayFilter(shownFilter);
  };
  hooks.ImportText = [ask](TfrmUsrList &window) {
    QTreeWidgetItem *parent = window.CurrentNode();
    // Imported units are placed under the tree's current node; without one the command ends
    // silently.
    if (window.ListView() || !parent)
      return;
    TWindowBulk bulk(window, *ask);
    if (RunImportUnitListText(&window, *bulk, TfrmUsrList::NodeCode(parent)))
      window.RebuildTree();
  };
  hooks.ExtractUnits = [ask, &task](TfrmUsrList &window) {
    TWindowBulk bulk(window, *ask);
    if (RunExtractUnitsCommand(&window, TaskCalcOf(task), *bulk))
      window.RebuildTree();
  };
  hooks.ClearUnits = [ask](TfrmUsrList &window) {
    TWindowBulk bulk(window, *ask);
    if (RunClearUnitList(&window, *bulk))
      window.RebuildTree();
  };
  hooks.TransferTree = [ask, &task, treeTransferred](TfrmUsrList &window) {
    calc::TTaskCalc *calc = TaskCalcOf(task);
    // Without a calc there are no report tables to carry the tree into.
    if (!calc)
      return;
    TWindowBulk bulk(window, *ask);
    // The list is only the source here, so its tree is not rebuilt; the callback may be empty and
    // is tested first.
    if (RunTransferUnitTree(&window, *calc, *bulk) && treeTransferred)
      treeTransferred();
  };
  hooks.OtherTasks = [&task](TfrmUsrList &) {
    std::vector<std::pair<std::string, std::string>> tasks;
    for (const TTaskEntry &entry :
         OtherRegisteredTasks(GetTaskRegMgr(), task.RegInfo.Guid, task.RegInfo.MainVersion))
      tasks.emplace_back(entry.Caption, entry.FileName);
    return tasks;
  };
  hooks.ImportFromTask = [ask](TfrmUsrList &window, const std::string &taskFile) {
    TTaskEntry entry;
    // Only the file name is known at this point; the entry's other fields keep their defaults.
    entry.FileName = taskFile;
    TWindowBulk bulk(window, *ask);
    if (RunImportFromTask(&window, *bulk, entry))
      window.RebuildTree();
  };
  return hooks;
}

} // namespace units::forms
