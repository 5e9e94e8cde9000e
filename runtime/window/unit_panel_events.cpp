// The main window's side of the unit panel: posting and moving the workbook
// as the list or the tree moves, switching between them, and adding a
// period from the period combo. The unit commands are a command module
// (runtime/unitpanel/unit_commands.h).
#include "runtime/window/main_form.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItem>

#include "calc/task/task_calc.h"
#include "calc/task/unit_record_calculation.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "runtime/unitpanel/unit_commands.h"
#include "runtime/window/main_frame.h"
#include "sheet/model/book/book_model.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_record_adds.h"
#include "units/forms/list/rp_tree.h"
#include "units/forms/periods/period_dialogs.h"
#include "units/list/user_list.h"

#include <QComboBox>

namespace runtime {

namespace {

// Hourglass while the panel rebuilds, back on every way out.
struct PanelEventWait {
  PanelEventWait() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~PanelEventWait() { QGuiApplication::restoreOverrideCursor(); }
  PanelEventWait(const PanelEventWait &) = delete;
  PanelEventWait &operator=(const PanelEventWait &) = delete;
};

} // namespace

// --- Moving in the panel -------------------------------------------------------------------------

bool TMainForm::PostBeforeUnitMove() {
  if (!IsTaskOpen())
    return true;
  // The audit panes close as the workbook moves (its position changes).
  postingForUnitMove_ = true;
  const bool posted = Guarded([this] {
    AskSaveSelectiveSum();
    session_.Book().PostChanges(true, true);
  });
  postingForUnitMove_ = false;
  return posted;
}

void TMainForm::ListMoved() {
  if (!IsTaskOpen() || !isEnabled() || !session_.Window().isVisible())
    return;
  Guarded([this] {
    if (QWidget *focus = QApplication::focusWidget(); focus && focus->window() == this)
      focus->clearFocus();
    dataSets_.ChangePeriod(false);
    units_->Grid().setFocus();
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

// A posted unit report changed the directory (a name typed, a unit added):
// the list and the tree are snapshots, so they read the current unit again.
void TMainForm::UnitsChanged(bool newUnit) {
  if (!IsTaskOpen())
    return;
  // In the middle of a move the panel's rows and nodes are still in use:
  // they are read again once the move is over.
  if (postingForUnitMove_) {
    QTimer::singleShot(0, this, [this, newUnit] { UnitsChanged(newUnit); });
    return;
  }
  const bool scrolling = units_->ScrollHandling();
  units_->SetScrollHandling(false);
  Guarded([this, newUnit] {
    const taskmodel::TTaskContext &c = session_.Task().Context();
    units_->Refresh();
    if (units_->IsTreeShown()) {
      QTreeWidgetItem *node = units_->Tree().currentItem();
      if (newUnit || !node || !node->parent())
        RebuildUnitTree(c.CurrentBbq);
      else
        units_->RefreshNode(node->parent());
    }
    ShowCurrentUnitInPanel();
  });
  units_->SetScrollHandling(scrolling);
}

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
  if (common::widgets::ShowMessageBox(SaveSelectiveSumQuestion, ConfirmCaption,
                                      lib::MB_YESNO | lib::MB_ICONQUESTION) == lib::IDYES)
    Action("aPost")->trigger();
  else
    LeaveSelectiveTotals();
}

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
    PanelEventWait wait;
    RebuildUnitTree(c.CurrentBbq);
    units_->ShowInTree(c.CurrentUpid, c.CurrentBtype, c.CurrentUnitId);
  });
  units_->Tree().horizontalScrollBar()->setValue(0);
  UpdateActionStates();
}

void TMainForm::ShowUnitList() {
  if (!IsTaskOpen()) {
    units_->ShowPage(false);
    return;
  }
  if (!Guarded([this] { session_.Book().PostChanges(true, true); })) {
    treeButton_->setChecked(true);
    return;
  }
  units_->ShowPage(false);
  Guarded([this] {
    const taskmodel::TTaskContext &c = session_.Task().Context();
    if (!units_->SeekQuietly(c.MakeRecordKey(c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype)))
      dataSets_.ChangePeriod(false);
    units_->ClearSelection();
  });
  UpdateActionStates();
}

// --- Periods -------------------------------------------------------------------------------------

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
    termComb_->setCurrentIndex(periodIndex_);
    return;
  }
  const std::string period = task.BbqList[index - 1];
  // The period stays whatever adding its units meets; that is told last.
  std::string heldBack;
  try {
    if (task.Options().Option.CopyBBHFromPriorBBQ) {
      std::vector<taskmodel::TReport *> reports;
      for (int i = 0; i < task.DataReports.Count(); ++i)
        if (taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i)))
          reports.push_back(report);
      units::TUserListUnits listed(task.Paths().UserListPath(),
                                   session_.Calc().Tables().Options().UnitCodeWidth);
      calc::TUnitRecordCalculation calculation(session_.Calc());
      PanelEventWait wait;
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

} // namespace runtime
