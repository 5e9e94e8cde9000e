/*
 * Carries out the commands of the unit panel: stepping, finding, adding, deleting and recoding
 * units, adding periods, and switching between list and tree. The workbook, the list and the tree
 * each stand on a unit, and the task's context holds the current period, unit id, type and parent
 * that they are matched by. A command therefore usually posts pending edits first, then moves or
 * changes the workbook, and last brings the panel into line from the context. Guarded wraps many
 * of these steps, and its result decides whether a switch of page goes on.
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
#include "runtime/window/main_form.h"
#include "runtime/session/missing_parts.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_record_adds.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/task_book.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/book/book_seams.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "units/forms/periods/period_dialogs.h"
#include "units/forms/list/rp_tree.h"
#include "units/list/user_list.h"

#include <QComboBox>

namespace runtime {

// Throws the text of the first rule that refuses the change and returns quietly if none does.
// Protection is tested before the read-only login, so a task with both reports protection. The
// enumerator's value is the index into both tables, so their entries must keep the order Add,
// Delete, Recode.
void CheckUnitChangeAllowed(const taskmodel::TTask &task, TUnitChange change) {
  static const char *const protectedTexts[] = {AddUnitProtectedText, DeleteProtectedText,
                                               RecodeProtectedText};
  static const char *const readonlyTexts[] = {AddUnitReadonlyText, DeleteReadonlyText,
                                              RecodeReadonlyText};
  const auto index = static_cast<std::size_t>(change);
  if (task.Options().InProtect)
    throw rtl::Exception(protectedTexts[index]);
  if (task.IsReadonlyLogin())
    throw rtl::Exception(readonlyTexts[index]);
  if (task.Context().IsSameUnitDataSet())
    throw rtl::Exception(change == TUnitChange::Delete ? DeleteReadonlySetText
                                                       : ReadonlySetEditText);
  // Query input mode bars only deletion; adding and recoding pass this test.
  if (change == TUnitChange::Delete && task.Context().IsQueryInputMode())
    throw rtl::Exception(DeleteQueryModeText);
}

namespace {

// Hourglass for the time of a command, back on every way out.
struct UnitCommandWait {
  UnitCommandWait() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~UnitCommandWait() { QGuiApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. A copy would
  // restore a second time.
  UnitCommandWait(const UnitCommandWait &) = delete;
  UnitCommandWait &operator=(const UnitCommandWait &) = delete;
};

} // namespace

void TMainForm::WireUnitCommands() {
  auto on = [this](const char *name, std::function<void()> handler) {
    SetCommandHandler(name, std::move(handler));
  };
  // The handlers run long after this loop, so each keeps its own copy of the direction. The
  // capture is spelled out because C++17 does not let a lambda capture a structured binding by its
  // bare name.
  for (const auto &[name, forward] : {std::pair{"aPriorUser", false}, {"aNextUser", true}})
    on(name, [this, forward = forward] {
      if (!IsTaskOpen() || session_.Task().RegInfo.RegisterType == 1)
        return;
      // Pending edits belong to the unit being left, so they are posted before the step.
      session_.Book().PostChanges(true, true);
      units_->StepUnit(forward);
      session_.Window().setFocus();
    });
  on("aLocateUser", [this] { LocateUnitByCode(); });
  on("aRefresh", [this] {
    if (!IsTaskOpen())
      return;
    UnitCommandWait wait;
    RebuildUnitTree(session_.Task().Context().CurrentBbq);
  });
  on("aRefreshCurNode", [this] {
    if (!IsTaskOpen())
      return;
    UnitCommandWait wait;
    units_->RefreshNode(units_->Tree().currentItem());
  });
  on("aAddUser", [this] {
    if (!IsTaskOpen())
      return;
    taskmodel::TTask &task = session_.Task();
    const taskmodel::TTaskContext &c = task.Context();
    if (c.CurrentBbq.empty()) {
      common::widgets::ShowMessageBox(AddUnitNoPeriodText, PromptCaption,
                                      lib::MB_OK | lib::MB_ICONINFORMATION);
      return;
    }
    // A refusal throws here, before anything is posted or asked.
    CheckUnitChangeAllowed(task, TUnitChange::Add);
    session_.Book().PostChanges(true, true);
    const taskmodel::TRegisterInfo &own = task.RegInfo;
    if (own.RegisterType == 1) {
      // A base installation adds its own unit in a new period.
      std::string period = c.CurrentBbq;
      // If no unit is current, the record goes into the current period. Otherwise a new period is
      // asked for, and giving none ends the command.
      if (!c.CurrentUnitId.empty()) {
        const int index = AskNewPeriod();
        if (index < 0)
          return;
        // AskNewPeriod counts from 1 in the list's terms: an answer of 3 means BbqList[2].
        period = task.BbqList[index - 1];
      }
      AddUnitRecord(period, own.UpId, true, own.NSRSBH, own.TYSHXYDM, own.UserName, "0",
                    own.UserId);
      return;
    }
    if (!AddUnitDialog) {
      ShowOstrelMessage(MissingPartText(AddUnitFeature, UnitsPart));
      return;
    }
    const std::string answer = AddUnitDialog(this, "0");
    if (answer.empty())
      return;
    common::TStringMap values;
    values.ParseText(answer);
    std::string code = rtl::Trim(values.ValueOf("userid"));
    const std::string credit = rtl::Trim(values.ValueOf("TYSHXYDM"));
    const std::string taxpayer = code;
    // A filled TYSHXYDM takes the place of userid as the unit's code, while userid is still passed
    // on as the taxpayer value. With userid "A1" and TYSHXYDM "B2" the code is "B2" and the
    // taxpayer "A1"; with TYSHXYDM blank both are "A1". The type stays "0" unless the answer names
    // one.
    std::string btype = "0";
    if (!credit.empty())
      code = credit;
    if (const std::string type = rtl::Trim(values.ValueOf("btype")); !type.empty())
      btype = type;
    if (code.empty())
      return;
    AddUnitRecord(c.CurrentBbq, rtl::Trim(values.ValueOf("upid")), true, taxpayer, credit,
                  rtl::Trim(values.ValueOf("username")), btype, code);
  });
  on("aAddBBQ", [this] {
    if (!IsTaskOpen())
      return;
    termComb_->setCurrentIndex(0);
    ChoosePeriod(0);
  });
  on("aDelete", [this] { DeleteUnits(); });
  on("aModifyUserInfo", [this] { ModifyUnitCode(); });
  on("aCollectRecords", [this] { CollectLowerRecords(); });
  on("aIdcTool", [this] {
    PostIfOpen();
    if (!UnitCodeCheckDialog) {
      ShowOstrelMessage(MissingPartText(UnitCodeCheckFeature, UnitsPart));
      return;
    }
    UnitCodeCheckDialog(this, {});
  });
  on("aCopyNodeData", [this] {
    if (units_->Tree().currentItem())
      Action("aCopydata")->trigger();
  });
}

// --- Moving in the panel -------------------------------------------------------------------------

bool TMainForm::PostBeforeUnitMove() {
  // With no task open there is nothing to post and the move may go on. Otherwise the caller gets
  // the result of Guarded, and the question about selective totals comes before the posting.
  if (!IsTaskOpen())
    return true;
  // The audit panes close as the workbook moves (its position changes).
  return Guarded([this] {
    AskSaveSelectiveSum();
    session_.Book().PostChanges(true, true);
  });
}

void TMainForm::ListMoved() {
  if (!IsTaskOpen() || !isEnabled() || !session_.Window().isVisible())
    return;
  Guarded([this] {
    // A focused editor of this form gets its focus-out event now, while the workbook still stands
    // on the old unit.
    if (QWidget *focus = QApplication::focusWidget(); focus && focus->window() == this)
      focus->clearFocus();
    dataSets_.ChangePeriod(false);
    units_->Grid().setFocus();
    // The name is read from the workbook only after ChangePeriod, so listeners are not told the
    // name from before the move.
    TellUnitSelected(&units_->Grid(), session_.Book().CurrentUnitName());
  });
  UpdateActionStates();
}

void TMainForm::TreeMoved(QTreeWidgetItem *node) {
  if (!IsTaskOpen())
    return;
  Guarded([this, node] {
    if (QWidget *focus = QApplication::focusWidget(); focus && focus->window() == this)
      focus->clearFocus();
    units::forms::TRpTree &tree = units_->Tree();
    // The node supplies parent, type and code, but the period is the context's: the tree shows the
    // units of the current period only.
    MoveBookToUnit(session_.Task().Context().CurrentBbq, tree.NodeParentCode(node), false,
                   units::forms::TRpTree::NodeBtype(node), units::forms::TRpTree::NodeCode(node));
    // The list stands on the same unit, so what follows it is the tree's.
    const taskmodel::TTaskContext &c = session_.Task().Context();
    units_->SeekQuietly(c.MakeRecordKey(c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype));
    tree.setFocus();
    TellUnitSelected(&tree, units::forms::TRpTree::NodeName(node));
  });
  UpdateActionStates();
}

// The sender is the address of the grid or the tree, which lets a listener tell the two apart.
// Apart from the name, the values come from the context, so this must be called after the workbook
// has moved.
void TMainForm::TellUnitSelected(void *sender, const std::string &name) {
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  if (!hub.OnUnitSelected)
    return;
  const taskmodel::TTaskContext &c = session_.Task().Context();
  hub.OnUnitSelected(sender, c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype, c.CurrentUpid, name);
}

// A selective-totals result shown in the main set is offered for saving
// before the unit changes.
void TMainForm::AskSaveSelectiveSum() {
  if (!ShowsSelectiveTotals() || !gbk::SameText(session_.Task().DataSetName, MainSetName) ||
      !Action("aPost")->isEnabled())
    return;
  // Yes runs the aPost command as if it had been chosen by hand. Any other answer leaves the
  // totals.
  if (common::widgets::ShowMessageBox(SaveSelectiveSumQuestion, ConfirmCaption,
                                      lib::MB_YESNO | lib::MB_ICONQUESTION) == lib::IDYES)
    Action("aPost")->trigger();
  else
    LeaveSelectiveTotals();
}

// The page buttons have to agree with the page shown. Each way out that keeps the list therefore
// checks the list button again, also when posting the edits fails.
void TMainForm::ShowUnitTree() {
  if (!IsTaskOpen()) {
    listButton_->setChecked(true);
    return;
  }
  if (!Guarded([this] { session_.Book().PostChanges(true, true); })) {
    listButton_->setChecked(true);
    return;
  }
  const taskmodel::TTaskContext &c = session_.Task().Context();
  // A query shown keeps the list.
  if (c.IsQueryInputMode() || c.QbeItems.Count() > 0) {
    listButton_->setChecked(true);
    return;
  }
  units_->ShowPage(true);
  Guarded([this, &c] {
    UnitCommandWait wait;
    // The tree is rebuilt on each switch to it, which is why AddUnitRecord and ModifyUnitCode can
    // leave it alone while the list is shown. The current unit is looked up afterwards, among the
    // new nodes.
    RebuildUnitTree(c.CurrentBbq);
    units_->ShowInTree(c.CurrentUpid, c.CurrentBtype, c.CurrentUnitId);
  });
  // Bringing a deep node into view can scroll the tree sideways; this returns it to the left edge.
  units_->Tree().horizontalScrollBar()->setValue(0);
  UpdateActionStates();
}

void TMainForm::ShowUnitList() {
  if (!IsTaskOpen()) {
    units_->ShowPage(false);
    return;
  }
  // The mirror of ShowUnitTree: if posting fails the tree stays, and its button is checked again.
  if (!Guarded([this] { session_.Book().PostChanges(true, true); })) {
    treeButton_->setChecked(true);
    return;
  }
  units_->ShowPage(false);
  Guarded([this] {
    const taskmodel::TTaskContext &c = session_.Task().Context();
    // If the list cannot be put on the workbook's unit, ChangePeriod is run instead, so that the
    // two do not stay on different units.
    if (!units_->SeekQuietly(c.MakeRecordKey(c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype)))
      dataSets_.ChangePeriod(false);
    units_->ClearSelection();
  });
  UpdateActionStates();
}

// --- Commands --------------------------------------------------------------------------------

void TMainForm::LocateUnitByCode() {
  if (!IsTaskOpen())
    return;
  session_.Book().PostChanges(true, true);
  if (!FindUnitCode) {
    ShowOstrelMessage(MissingPartText(FindUnitCodeFeature, UnitsPart));
    return;
  }
  const std::string code = rtl::Trim(FindUnitCode(this));
  if (code.empty())
    return;
  const taskmodel::TTaskContext &c = session_.Task().Context();
  // The first record of the code in the period, of either type.
  std::string key = c.MakeRecordKey(c.CurrentBbq, code, "");
  // The key was made with an empty type; without its last character it stops short of the type and
  // can match a record of either one.
  key.pop_back();
  const std::optional<TUnitRow> row = SeekUnitRow(session_, key);
  if (!row) {
    common::widgets::ShowMessageBox(UnitNotFoundText, ConfirmCaption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION);
    return;
  }
  const std::string type = rtl::Trim(row->Btype);
  if (units_->IsTreeShown()) {
    // Selecting the node moves the workbook.
    units_->Tree().FindUnitNode(rtl::Trim(row->Upid), type, code);
    return;
  }
  // The type found in the row completes the key, so this seek aims at one exact record, unlike the
  // shortened key above.
  units_->Seek(c.MakeRecordKey(c.CurrentBbq, code, type));
}

// Makes the record of a unit in a period and shows it. The workbook is moved to the new key first,
// since the calculations and cell changes that follow work on the current record. Then table rows
// are added, the other reports calculated, the given name and codes set, and the unit's record
// written. Only after that are list and tree refreshed, and initialisation plans run last. Without
// a unit report or its sheet nothing happens and no message is shown. The go flag governs only the
// added rows and the data of the earlier period.
void TMainForm::AddUnitRecord(const std::string &period, const std::string &upid, bool go,
                              const std::string &taxpayer, const std::string &credit,
                              const std::string &name, const std::string &btype,
                              const std::string &code) {
  if (!IsTaskOpen())
    return;
  taskmodel::TTask &task = session_.Task();
  sheet::model::TBookModel &book = session_.Book();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  sheet::model::TBookSheet *sheet = units ? book.FindSheet(units, false) : nullptr;
  if (!sheet)
    return;
  book.ActivateSheet(sheet);
  MoveBookToUnit(period, upid, true, btype, code);
  taskmodel::TTaskContext &c = task.Context();
  calc::TTaskCalc &calc = session_.Calc();
  if (go) {
    // Variable-length tables get their code rows and the rows of the
    // period before, where they are set up for them.
    calc::TUnitRecordCalculation calculation(calc);
    const taskmodel::TReportRecordKey key{period, code, btype, upid, name};
    for (int i = 0; i < task.DataReports.Count(); ++i) {
      taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
      taskmodel::TReportTable *table =
          report && report->IsPlanar() ? book.TableOf(*report) : nullptr;
      // Tables that are closed or got no new rows are passed over, so a grid is reloaded only when
      // its table has really grown.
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
    if (!report || report->IsPlanar())
      continue;
    // Each report gets its default values between the two calculation phases; planar reports were
    // left out above, as their rows are handled separately.
    calc.CalcReportFirstPhase(*report, false);
    calc.CalcDefaultValues(*report, false);
    calc.CalcReportSecondPhase(*report, false, false);
  }
  // The name and codes are set after the calculations, so the given values win over calculated
  // ones. Blank values are skipped and do not wipe what the record holds.
  if (!rtl::Trim(name).empty())
    c.SetCurrentUnitName(name);
  for (const auto &[title, value] : {std::pair{"TYSHXYDM", &credit}, {"NSRSBH", &taxpayer}})
    if (!rtl::Trim(*value).empty())
      if (taskmodel::TDataCell *cell = units->DataCellByTitle(title))
        cell->SetInput(*value);
  // The record is marked as changed even if no name or code was given, and before WriteRecord is
  // called.
  taskmodel::Messenger().SetModified(units, true);
  units->RecordChanged = true;
  book.WriteRecord(*sheet);
  book.RebuildTabs();
  RefreshUnitList();
  ClearUnitSelection();
  ShowCurrentUnitInPanel();
  // The context, not the parameters, says which unit to show, as it holds where the workbook
  // stands after the move.
  if (units_->IsTreeShown()) {
    RebuildUnitTree(c.CurrentBbq);
    units_->ShowInTree(c.CurrentUpid, c.CurrentBtype, c.CurrentUnitId);
  }
  // Variable-length tables with initialisation plans fill their rows for
  // the new unit.
  sheet::model::IInitPlanSource *plans = sheet::model::InitPlanSource();
  // Leaving here is no failure: the unit is already written and shown, and only the filling by
  // plans falls away.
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

// Returns the new period's place in the period combo, which is one more than its index in BbqList,
// or -1 if none was entered. The period after the last one is suggested; with an empty list the
// suggestion is empty too.
int TMainForm::AskNewPeriod() {
  taskmodel::TTask &task = session_.Task();
  rtl::TStringList &periods = task.BbqList;
  const std::string last = periods.Count() > 0 ? periods[periods.Count() - 1] : std::string();
  const std::string start = last.empty() ? last : taskmodel::BbqAfter(last, task.BbqKind, 1);
  const std::string period = units::forms::InputNewBbq(this, task, start, task.BbqKind);
  if (period.empty())
    return -1;
  // The list keeps its periods in order.
  periods.Add(period);
  // The new period may land between others, so its place is looked up. Entered as the earliest of
  // four it has index 0 and the answer is 1; as the latest it has index 3 and the answer is 4.
  const int at = periods.IndexOf(period);
  task.DataSets().SaveBbqList();
  dataSets_.FillPeriodCombo();
  SelectPeriodItem(at + 1);
  return at + 1;
}

void TMainForm::AddPeriod() {
  taskmodel::TTask &task = session_.Task();
  const int index = AskNewPeriod();
  if (index < 0) {
    // No period was entered, so the combo goes back to the item that was in force before.
    termComb_->setCurrentIndex(periodIndex_);
    return;
  }
  const std::string period = task.BbqList[index - 1];
  // The period stays whatever adding its units meets; that is told last.
  std::string heldBack;
  // A cancel is caught ahead of the general handler and leaves no message. The text of another
  // exception waits in heldBack until ChoosePeriod has moved to the new period.
  try {
    // With this option set, units are added in bulk for all file reports found. Without it only an
    // installation with RegisterType 1 adds a record, its own; elsewhere the new period starts
    // without added units.
    if (task.Options().Option.CopyBBHFromPriorBBQ) {
      std::vector<taskmodel::TReport *> reports;
      for (int i = 0; i < task.DataReports.Count(); ++i)
        if (taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i)))
          reports.push_back(report);
      units::TUserListUnits listed(task.Paths().UserListPath(),
                                   session_.Calc().Tables().Options().UnitCodeWidth);
      calc::TUnitRecordCalculation calculation(session_.Calc());
      UnitCommandWait wait;
      taskmodel::AddUnitRecords(task, reports, period, listed, calculation, nullptr);
    } else if (task.RegInfo.RegisterType == 1) {
      const taskmodel::TRegisterInfo &own = task.RegInfo;
      AddUnitRecord(period, units::OwnUnitParentCode, true, own.NSRSBH, own.TYSHXYDM, own.UserName,
                    "0", own.UserId);
    }
  } catch (const rtl::ECancelException &) {
  } catch (const std::exception &e) {
    heldBack = e.what();
  }
  ChoosePeriod(index);
  if (!heldBack.empty())
    throw rtl::Exception(heldBack);
}

void TMainForm::CollectLowerRecords() {
  if (!IsTaskOpen())
    return;
  sheet::model::TBookModel &book = session_.Book();
  book.PostChanges(true, true);
  taskmodel::TReport *report = book.CurrentReport();
  sheet::model::TBookSheet *sheet = book.CurrentSheet();
  if (!report || !sheet)
    return;
  const taskmodel::TTask &task = session_.Task();
  const taskmodel::TTaskContext &c = task.Context();
  // The own summary unit's rows are its own.
  if (report->D2GatherType == 1 && c.CurrentBtype == "9" &&
      gbk::SameText(rtl::Trim(c.CurrentUnitId), rtl::Trim(task.RegInfo.UserId)))
    return;
  // Type "9" marks a summary unit. Other types are told that the command is not for them, whereas
  // the own summary unit was turned away above without a message.
  if (c.CurrentBtype != "9") {
    common::widgets::ShowMessageBox(CollectSummaryOnlyText, PromptCaption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION);
    return;
  }
  UnitCommandWait wait;
  // Only a variable-row grid that has a pane can list the lower units' rows. For another kind of
  // grid, or none, the cast gives null and the command ends quietly.
  if (auto *grid = dynamic_cast<sheet::TBookVarGrid *>(sheet->Grid.get()); grid && grid->Pane())
    grid->Pane()->Grid().ListLowerUnitRows();
}

void TMainForm::DeleteUnits() {
  if (!IsTaskOpen())
    return;
  sheet::model::TBookModel &book = session_.Book();
  // An open cell edit is ended before the deletion, so that no editor stands on a record that is
  // going away.
  if (sheet::model::TBookSheet *sheet = book.CurrentSheet(); sheet && sheet->Model->IsEditing())
    sheet->Model->EndEdit(false);
  taskmodel::TTask &task = session_.Task();
  CheckUnitChangeAllowed(task, TUnitChange::Delete);
  if (!book.DeleteUnitsData())
    return;
  // The list's next unit becomes current: the workbook reloads for it.
  taskmodel::TTaskContext &c = task.Context();
  // The id and type of the deleted unit are emptied before the list is refreshed. They are read
  // again only for ShowInTree, after ChangePeriod has run.
  c.CurrentUnitId.clear();
  c.CurrentBtype.clear();
  RefreshUnitList();
  dataSets_.ChangePeriod(false);
  ClearUnitSelection();
  RebuildUnitTree(c.CurrentBbq);
  if (units_->IsTreeShown())
    units_->ShowInTree(c.CurrentUpid, c.CurrentBtype, c.CurrentUnitId);
  session_.Window().setFocus();
}

void TMainForm::ModifyUnitCode() {
  if (!IsTaskOpen() || session_.Task().Context().CurrentUnitId.empty())
    return;
  taskmodel::TTask &task = session_.Task();
  CheckUnitChangeAllowed(task, TUnitChange::Recode);
  // A false answer means there is no new code to follow, so the panel is left as it is.
  if (!session_.ModifyUnitCode(this))
    return;
  // The session shows the unit under its new code; the panel follows.
  const taskmodel::TTaskContext &c = task.Context();
  RefreshUnitList();
  if (units_->IsTreeShown()) {
    RebuildUnitTree(c.CurrentBbq);
    units_->ShowInTree(c.CurrentUpid, c.CurrentBtype, c.CurrentUnitId);
  } else {
    // The key is built from the context after the recoding, so it seeks the new code in the
    // refreshed list. If that fails, ChangePeriod runs as in ShowUnitList.
    if (!units_->SeekQuietly(c.MakeRecordKey(c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype)))
      dataSets_.ChangePeriod(false);
  }
  if (task.RegInfo.RegisterType == 1)
    ShowUnitPanel(false);
}

} // namespace runtime
