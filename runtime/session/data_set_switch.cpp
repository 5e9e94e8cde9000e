/*
 * Moves the window from one data set to another, so that the selected set, the report tables, the
 * unit list, the period combo and the workbook change together. ChangeDataset does the switch;
 * SwitchKeepingPlace wraps it, saving period, unit and type first and looking them up again
 * afterwards. ApplyPeriod carries the combo's choice to the unit list, tree and workbook and
 * records mainPeriod_ for a later return. The two commands post typed changes before switching,
 * while ChangeDataset makes no such call itself.
 */
#include "runtime/session/data_set_switch.h"

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/unitpanel/unit_locate.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace runtime {

namespace {

// Restores the view's switch and cursor on every way out.
class DataSetSwitchBusy {
public:
  explicit DataSetSwitchBusy(IDataSetView &view) : view_(view) { view_.SetBusy(true); }
  ~DataSetSwitchBusy() { view_.SetBusy(false); }
  DataSetSwitchBusy(const DataSetSwitchBusy &) = delete;
  DataSetSwitchBusy &operator=(const DataSetSwitchBusy &) = delete;

private:
  IDataSetView &view_;
};

// Keeps scroll handling off for its lifetime. The destructor turns it on whatever it was before,
// so two of these on one view must not be nested.
class DataSetSwitchScrollOff {
public:
  explicit DataSetSwitchScrollOff(IDataSetView &view) : view_(view) {
    view_.SetScrollHandling(false);
  }
  ~DataSetSwitchScrollOff() { view_.SetScrollHandling(true); }
  DataSetSwitchScrollOff(const DataSetSwitchScrollOff &) = delete;
  DataSetSwitchScrollOff &operator=(const DataSetSwitchScrollOff &) = delete;

private:
  IDataSetView &view_;
};

} // namespace

TDataSetSwitch::TDataSetSwitch(TOstrelSession &session, IDataSetView &view)
    : session_(session), view_(view) {}

// The periods of the set are those its unit-list table holds; a set
// without records has none.
void TDataSetSwitch::LoadSetPeriods() {
  taskmodel::TTask &task = session_.Task();
  task.Context().LoadBbqListFromUnitTable();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  // A missing unit report, a table that is not open and one without records are treated alike: the
  // list just loaded is emptied, and FillPeriodCombo then offers only its first item.
  taskmodel::TReportTable *table = units ? session_.Calc().Tables().TableOf(*units) : nullptr;
  if (!table || !table->IsOpen() || table->Table().IsEmpty())
    task.BbqList.Clear();
}

// The order matters: the set is selected before the tables follow it, the periods are checked
// against those tables, and the combo is filled before ApplyPeriod reads its selection.
void TDataSetSwitch::ChangeDataset(const std::string &name) {
  taskmodel::TTask &task = session_.Task();
  DataSetSwitchBusy busy(view_);
  view_.CloseUnitList();
  try {
    task.DataSets().SelectDataSet(name);
    // The workbook's tables follow the set; the sheets keep them.
    session_.Calc().Tables().FollowDataSet();
    LoadSetPeriods();
    {
      // Covers only the clearing of the old query and the opening of the list; handling is on
      // again before ApplyPeriod moves the workbook.
      DataSetSwitchScrollOff scrollOff(view_);
      task.Reports().ClearQueryConditions();
      task.Context().ClearQbe();
      task.QueryUnitIds.Clear();
      task.QueryUnitNames.Clear();
      view_.OpenUnitList(task.Paths().DataSetPath() + task.UnitReportName + ".Dbf");
    }
    // Comes before SetBbq, because the selected item is found through the period that is still
    // current.
    FillPeriodCombo();
    task.Context().SetBbq("");
    view_.BrowseUnits();
    // The period the combo now shows is applied at once: the unit panel
    // lists the set's units and the sheets show its figures, not the old
    // set's.
    ApplyPeriod(view_.IsUnitTreeShown(), true);
  } catch (...) {
    // The new set may already be selected when a later step fails, so label and caption are
    // renewed before the error goes on to the caller.
    view_.ClearFilterLabel();
    view_.UpdateCaption();
    throw;
  }
  view_.ClearFilterLabel();
  view_.UpdateCaption();
}

bool TDataSetSwitch::ChangeDir(const std::string &name) {
  taskmodel::TTask &task = session_.Task();
  const std::string folder = task.Paths().DataRootPath() + name + "\\";
  // The unit-list table stands for the whole set: when it exists, other tables that may be missing
  // are not created here.
  if (!fs::FileExists(folder + task.UnitReportName + ".dbf"))
    NewDataSet(name);
  ChangeDataset(name);
  return true;
}

void TDataSetSwitch::NewDataSet(const std::string &name) {
  taskmodel::TTask &task = session_.Task();
  DataSetSwitchBusy busy(view_);
  fs::ForceDirectories(task.Paths().DataRootPath() + name + "\\");
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(task.Reports().DataReport(i));
    if (!report)
      continue;
    // The dataset is asked for only to get its table into the folder, and is dropped at once so
    // the report does not keep it.
    report->DatasetOf(name, true);
    report->DropDataset(name);
  }
}

void TDataSetSwitch::FillPeriodCombo() {
  taskmodel::TTaskContext &context = session_.Task().Context();
  const rtl::TStringList &periods = context.BbqList();
  std::vector<std::string> items{AddPeriodItem};
  for (const std::string &code : periods)
    items.push_back(context.BbqCaption(code));
  if (items.size() == 1) {
    view_.ShowPeriods(items, -1);
    return;
  }
  const int index = periods.IndexOf(context.CurrentBbq);
  // With three periods, a current one at index 1 selects item 2, after the add item; one that is
  // not in the list selects item 3, the last period.
  view_.ShowPeriods(items, index >= 0 ? index + 1 : static_cast<int>(items.size()) - 1);
}

void TDataSetSwitch::ApplyPeriod(bool showTree, bool force) {
  if (!session_.IsOpen())
    return;
  taskmodel::TTask &task = session_.Task();
  const rtl::TStringList &periods = task.Context().BbqList();
  const int index = view_.SelectedPeriodItem();
  // No selection (-1), the add item (0) and an item past the list all give an empty period; item 2
  // gives periods[1].
  const std::string period =
      index <= 0 || index > periods.Count() ? std::string() : periods[index - 1];
  // Without force, choosing the current period again leaves the list's range and the unit
  // selection alone.
  if (force || period != task.Context().CurrentBbq) {
    view_.RangeUnitList(period);
    view_.ClearUnitSelection();
  }
  if (showTree)
    view_.RebuildUnitTree(period);
  // Read only after the list has been ranged, so the workbook goes to a record of the chosen
  // period. An empty list gives empty fields, which are passed on as they are.
  const TUnitRow row = view_.CurrentUnitRow();
  view_.MoveBookToUnit(period, row.Upid, force, row.Btype, row.UnitId);
  view_.UpdateCaption();
  // Periods applied in other sets are not recorded, so the main set's last one survives a stay
  // elsewhere.
  if (taskmodel::TTaskDataSets::IsMainDataSetName(task.DataSetName))
    mainPeriod_ = period;
}

bool TDataSetSwitch::LocateUnit(const std::string &period, const std::string &unit,
                                const std::string &type) {
  const std::optional<std::string> upid = SeekUnitInDirectory(session_, period, unit, type);
  if (!upid)
    return false;
  view_.MoveBookToUnit(period, *upid, false, type, unit);
  view_.ShowCurrentUnitInPanel();
  return true;
}

void TDataSetSwitch::ReseekCurrentUnit(bool clearSelection) {
  DataSetSwitchScrollOff scrollOff(view_);
  if (!session_.IsOpen())
    return;
  const taskmodel::TTaskContext &context = session_.Task().Context();
  // The refresh can lose the position, so the record is sought again by its period, unit and type.
  view_.RefreshUnitList();
  view_.SeekInUnitList(
      context.MakeRecordKey(context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype));
  if (clearSelection)
    view_.ClearUnitSelection();
}

void TDataSetSwitch::SwitchKeepingPlace(const std::string &target) {
  const taskmodel::TTaskContext &context = session_.Task().Context();
  // These are copies because ChangeDataset moves the context they come from to another period and
  // unit.
  const std::string period = mainPeriod_.empty() ? context.CurrentBbq : mainPeriod_;
  const std::string unit = context.CurrentUnitId;
  const std::string type = context.CurrentBtype;
  ChangeDataset(target);
  // The combo's first item is the add item, so the period at index 0 is item 1.
  if (const int index = context.BbqList().IndexOf(period); index >= 0)
    view_.SelectPeriodItem(index + 1);
  ChangePeriod(false);
  // A period the new set lacks: the unit is sought in the one shown.
  LocateUnit(context.CurrentBbq, unit, type);
  view_.UpdateActionStates();
}

void TDataSetSwitch::SwitchBalanceSet() {
  if (!session_.IsOpen())
    return;
  taskmodel::TTask &task = session_.Task();
  view_.ClearFilterLabel();
  view_.PostChanges();
  // Only the main set leads to the balance set; from any other set the command goes back to the
  // main one.
  const std::string target =
      taskmodel::TTaskDataSets::IsMainDataSetName(task.DataSetName) ? BalanceSetName : MainSetName;
  // Tested before anything is switched, so a missing folder leaves the current set in place, with
  // its changes already posted.
  if (!fs::DirectoryExists(task.Paths().DataRootPath() + target))
    throw rtl::Exception(NoBalanceSetText);
  SwitchKeepingPlace(target);
}

void TDataSetSwitch::ReturnToMainSet() {
  if (!session_.IsOpen() ||
      taskmodel::TTaskDataSets::IsMainDataSetName(session_.Task().DataSetName))
    return;
  view_.PostChanges();
  view_.ClearFilterLabel();
  // Leaving the selective totals is all this call does; the data set stays until the command is
  // run again.
  if (view_.ShowsSelectiveTotals()) {
    view_.LeaveSelectiveTotals();
    return;
  }
  SwitchKeepingPlace(MainSetName);
}

} // namespace runtime
