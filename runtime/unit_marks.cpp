/*
 * Sets and clears three marks on the selected unit records, and selects units in the panel's list
 * and tree. WireUnitMarks binds command names to handlers that run only while a task is open. The
 * mark handlers take their orders from kMarkCommands, and UpdateMarkActions walks the same table
 * to show and enable the actions. List selections made by a condition go through SelectUnitRows,
 * which also renews the count in the status panel. Commands that write unit data refresh the
 * current sheet afterwards.
 */
#include "runtime/unitpanel/unit_marks.h"

#include <QAction>
#include <QApplication>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QTreeWidgetItem>

#include <string>
#include <vector>

#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "runtime/window/main_form.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/commands/unit_filters.h"
#include "runtime/unitpanel/unit_panel.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/context/task_context_qbe.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "taskmodel/desktop/desktop_files.h"
#include "sheet/model/book/book_model.h"
#include "units/forms/list/rp_tree.h"
#include "units/codes/unit_codes.h"

namespace runtime {

namespace {

// One pair of mark commands: which mark, and whether it sets it.
enum class TMark { Suspect, Bi, Changed };

struct TMarkCommand {
  const char *Name;
  TMark Mark;
  bool Set;
};

// Each mark has one row that sets it and one that clears it. The handlers keep references to these
// rows after WireUnitMarks has returned, which works because the array has static storage. A
// further mark needs rows here and cases in MarkField and RunMarkCommand.
constexpr TMarkCommand kMarkCommands[] = {
    {"aSetErrorBBH", TMark::Suspect, true},
    {"aUnSetErrorBBH", TMark::Suspect, false},
    {"aSetQMark", TMark::Bi, true},
    {"aUnSetQMark", TMark::Bi, false},
    {"aSetMarkChanged", TMark::Changed, true},
    {"aClearIsChangeMark", TMark::Changed, false},
};

// The names come from the task context and can be empty; UpdateMarkActions hides the mark actions
// unless all three are there.
std::string MarkField(taskmodel::TTaskContext &c, TMark mark) {
  switch (mark) {
  case TMark::Suspect:
    return c.SuspectFieldName();
  case TMark::Bi:
    return c.BiMarkFieldName();
  case TMark::Changed:
    return c.ModifiedMarkFieldName();
  }
  return {};
}

// Read on the unit's own record: the unit table may stand elsewhere after
// a walk over the units.
bool IsMarkSet(TMainForm &form, TMark mark, long record) {
  taskmodel::TTask &task = form.Session().Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *table = units ? form.Session().Book().TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return false;
  taskmodel::TRpDataset &t = table->Table();
  // Reading a mark for a menu has to leave the table on the record where others put it, so the
  // position is kept across the jump.
  taskmodel::TRpPositionScope keep(t);
  if (!t.GotoRecNo(record))
    return false;
  const std::string value = rtl::Trim(t.GetFieldText(MarkField(task.Context(), mark)));
  // The suspect mark counts as set at "01", the other two at "1". A suspect field holding "1"
  // therefore reads as not set.
  return value == (mark == TMark::Suspect ? "01" : "1");
}

// The current sheet shows the unit report's data again.
void ReloadUnitSheet(TMainForm &form) {
  sheet::model::TBookModel &book = form.Session().Book();
  sheet::model::TBookSheet *sheet = book.CurrentSheet();
  taskmodel::TTask &task = form.Session().Task();
  // Data is reloaded only when the current sheet belongs to the unit report, where the marks are
  // kept. The invalidation below runs for whichever sheet is current.
  if (sheet && sheet->Report && sheet->Report->Name == task.UnitReportName)
    book.ReloadSheetData(*sheet, false);
  book.InvalidateCurrentSheet();
}

// Only the changed mark asks first, with different questions for setting and clearing, and a
// refusal ends the command before a record is touched. The selection is read once, so the marking
// and the closing message work on the same records. The message appears for two or more records.
void RunMarkCommand(TMainForm &form, const TMarkCommand &command) {
  if (command.Mark == TMark::Changed &&
      !controls::AskYesNo(command.Set ? MarkChangedQuestion : ClearChangedQuestion, &form))
    return;
  TOstrelSession &session = form.Session();
  taskmodel::TTaskContext &c = session.Task().Context();
  const std::vector<long> records = session.Book().SelectedUnitRecords(false, false);
  {
    // The inner block ends before the message box opens, so the busy cursor does not last while
    // the box waits for an answer.
    TBusyCursor busy;
    switch (command.Mark) {
    case TMark::Suspect:
      c.SetSuspectForRecords(command.Set, records);
      form.Units().Grid().viewport()->update();
      form.Units().Tree().viewport()->update();
      break;
    case TMark::Bi:
      c.SetBiMarkForRecords(command.Set ? 1 : 0, records);
      break;
    case TMark::Changed:
      c.SetModifiedMarkForRecords(command.Set ? 1 : 0, records);
      break;
    }
    ReloadUnitSheet(form);
  }
  if (records.size() > 1)
    controls::ShowInfo(BatchMarksDoneText, &form);
}

void ShowSelectedCount(TMainForm &form) {
  // selectedRows counts rows whose columns are all selected, so a partly selected row is left out.
  const int count = static_cast<int>(form.Units().Grid().selectionModel()->selectedRows().size());
  form.StatusPanel(0)->setText(gbk::ToQString(SelectedCountPrefix + std::to_string(count)));
}

// Whether the row's unit has returned data (and, with `updated`, edited
// since); summary units never count.
bool HasReturnedData(const TUnitListEntry &row, bool updated) {
  // A base row with a returned user and ReturnedUpdated "0" passes when `updated` is false and
  // fails when it is true. A row of type "9" fails both ways.
  return row.Btype != "9" && !row.ReturnedUser.empty() && (!updated || row.ReturnedUpdated == "1");
}

void SelectReturned(TMainForm &form, bool updated) {
  taskmodel::TTaskContext &c = form.Session().Task().Context();
  // The fields are loaded before the test for the user cell and before the rows are looked at.
  c.LoadReturnedDataFields();
  if (!c.HasReturnedUserCell()) {
    // A pick that refuses every row still replaces the selection, so the old one is cleared and
    // the count shows 0.
    SelectUnitRows(form, [](const TUnitListEntry &) { return false; });
    return;
  }
  SelectUnitRows(form,
                 [updated](const TUnitListEntry &row) { return HasReturnedData(row, updated); });
}

// Ticks the node's siblings, the node itself among them.
void SelectBrothers(units::forms::TRpTree &tree, QTreeWidgetItem *node) {
  // Top-level nodes have no parent item to pass to SelectChildren, so they are ticked one by one
  // below.
  if (QTreeWidgetItem *parent = node->parent()) {
    tree.SelectChildren(parent);
    return;
  }
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    tree.SetNodeSelected(tree.topLevelItem(i), true);
}

// `tick` is a plain function pointer, so a lambda passed here must not capture anything. Without a
// current node nothing happens.
void TickTree(TMainForm &form, void (*tick)(units::forms::TRpTree &, QTreeWidgetItem *)) {
  units::forms::TRpTree &tree = form.Units().Tree();
  QTreeWidgetItem *node = tree.currentItem();
  if (!node)
    return;
  TBusyCursor busy;
  tick(tree, node);
}

void ClearBackData(TMainForm &form) {
  TOstrelSession &session = form.Session();
  // Pending edits are posted before the returned data is cleared. The list and the current sheet
  // are refreshed last, because both may still show the old values.
  session.Book().PostChanges(false, false);
  taskmodel::TTaskContext &c = session.Task().Context();
  c.LoadReturnedDataFields();
  c.ClearReturnedData();
  form.RefreshUnitList();
  if (sheet::model::TBookSheet *sheet = session.Book().CurrentSheet())
    session.Book().ReloadSheetData(*sheet, false);
}

// Hovering over the list shows how many rows are selected.
class TSelectedCountOnHover : public QObject {
public:
  explicit TSelectedCountOnHover(TMainForm &form) : QObject(&form), form_(form) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::MouseMove && form_.IsTaskOpen())
      ShowSelectedCount(form_);
    // The base filter returns false, so the viewport still handles the mouse move itself.
    return QObject::eventFilter(watched, event);
  }

private:
  TMainForm &form_;
};

} // namespace

// Replaces the list's selection with the rows that `pick` accepts. The grid is disabled and scroll
// handling is off during the walk, and `pick` is called once for each entry in model order.
void SelectUnitRows(TMainForm &form, const std::function<bool(const TUnitListEntry &)> &pick) {
  TUnitPanel &panel = form.Units();
  QTableView &grid = panel.Grid();
  QItemSelectionModel &selection = *grid.selectionModel();
  // The destructor puts both settings back on every way out, also when `pick` throws. The object
  // has to be made before the two calls below, since it records the values they change.
  struct TRestore {
    TUnitPanel &panel;
    QTableView &grid;
    bool scroll, enabled;
    ~TRestore() {
      panel.SetScrollHandling(scroll);
      grid.setEnabled(enabled);
    }
  } restore{panel, grid, panel.ScrollHandling(), grid.isEnabled()};
  TBusyCursor busy;
  grid.setEnabled(false);
  panel.SetScrollHandling(false);
  // Selecting rows leaves the current row where it is, so nobody moves.
  QItemSelection rows;
  const std::vector<TUnitListEntry> &entries = panel.Model().Rows();
  const int last = TUnitListModel::ColCount - 1;
  // Entry i stands for model row i. Picked rows are gathered first, so the selection model changes
  // once and not row by row.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (pick(entries[i])) {
      const int row = static_cast<int>(i);
      rows.select(panel.Model().index(row, 0), panel.Model().index(row, last));
    }
  // ClearAndSelect drops the earlier rows, so an empty gathering leaves nothing selected.
  selection.select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Input made during the walk must not act on the new selection.
  QCoreApplication::removePostedEvents(&grid, QEvent::MouseMove);
  QCoreApplication::removePostedEvents(&grid, QEvent::Wheel);
  QCoreApplication::removePostedEvents(&grid, QEvent::KeyPress);
  ShowSelectedCount(form);
}

void UpdateMarkActions(TMainForm &form) {
  const bool open = form.IsTaskOpen();
  bool queryText = false;
  if (open) {
    // One item with condition text is enough to offer the query export, which does not depend on
    // the mark checks further down.
    const taskmodel::TQBECollections &items = form.Session().Task().Context().QbeItems;
    for (int i = 0; i < items.Count() && !queryText; ++i)
      queryText = !items.ItemAt(i).Condition.empty();
  }
  QAction &exportQuery = *form.Action("aQueryexport");
  exportQuery.setVisible(queryText);
  exportQuery.setEnabled(queryText);

  bool shown = false;
  if (open) {
    taskmodel::TTask &task = form.Session().Task();
    taskmodel::TTaskContext &c = task.Context();
    // The mark actions appear only when the task's own unit code has the area "000000" and the
    // context names all three mark fields.
    shown = units::tUserIdFunc::AreaCodeOf(task.RegInfo.UserId) == "000000" &&
            !c.BiMarkFieldName().empty() && !c.ModifiedMarkFieldName().empty() &&
            !c.SuspectFieldName().empty();
  }
  const std::vector<long> records =
      shown ? form.Session().Book().SelectedUnitRecords(false, false) : std::vector<long>();
  for (const TMarkCommand &command : kMarkCommands) {
    QAction &action = *form.Action(command.Name);
    action.setVisible(shown);
    bool enabled = shown;
    // With exactly one record, only the command that would change it is enabled. If its suspect
    // mark is "01", IsMarkSet gives true, so "aSetErrorBBH" (true != true) is disabled and
    // "aUnSetErrorBBH" (true != false) is enabled. With none or several selected, both stay
    // enabled while shown.
    if (records.size() == 1)
      enabled = IsMarkSet(form, command.Mark, records.front()) != command.Set;
    action.setEnabled(enabled);
  }
}

void WireUnitMarks(TMainForm &form) {
  TMainForm *f = &form;
  // The open-task test sits in this wrapper, so handlers such as RunMarkCommand and ClearBackData
  // use the session's task without testing again. The form is held by pointer and must outlive the
  // handlers.
  auto on = [f](const char *name, std::function<void()> handler) {
    f->SetCommandHandler(name, [f, handler = std::move(handler)] {
      if (f->IsTaskOpen())
        handler();
    });
  };
  for (const TMarkCommand &command : kMarkCommands)
    on(command.Name, [f, &command] { RunMarkCommand(*f, command); });
  f->Action("aGridSelectAll")->setText(gbk::ToQString("选择全部"));
  f->Action("aSetErrorBBH")->setText(gbk::ToQString("设置为疑似填报有误企业"));
  f->Action("aUnSetErrorBBH")->setText(gbk::ToQString("取消设置为疑似填报有误企业"));
  f->Action("aSetQMark")->setText(gbk::ToQString("设置为参与BI分析"));
  f->Action("aUnSetQMark")->setText(gbk::ToQString("设置为不参与BI分析"));
  f->Action("aSetMarkChanged")->setText(gbk::ToQString("设置为\"曾修改过\""));
  f->Action("aClearIsChangeMark")->setText(gbk::ToQString("设置为\"未修改过\""));

  on("aGridSelectAll", [f] { SelectUnitRows(*f, [](const TUnitListEntry &) { return true; }); });
  on("aGridSelectBase",
     [f] { SelectUnitRows(*f, [](const TUnitListEntry &row) { return row.Btype == "0"; }); });
  on("aGridSelectBackUser", [f] { SelectReturned(*f, false); });
  on("aGridSelectBackUserUpdate", [f] { SelectReturned(*f, true); });
  on("aClearSelect", [f] {
    f->Units().ClearSelection();
    ShowSelectedCount(*f);
  });
  on("aSelectAllNode", [f] {
    TBusyCursor busy;
    f->Units().Tree().SelectAll();
  });
  on("aSelectBrother", [f] { TickTree(*f, SelectBrothers); });
  on("aSelectdescendant", [f] {
    TickTree(*f, [](units::forms::TRpTree &tree, QTreeWidgetItem *node) {
      tree.SelectDescendants(node);
    });
  });
  on("aSelectChildren", [f] {
    TickTree(*f,
             [](units::forms::TRpTree &tree, QTreeWidgetItem *node) { tree.SelectChildren(node); });
  });
  on("aDeselectAllNode", [f] {
    TBusyCursor busy;
    f->Units().Tree().DeselectAll();
  });
  on("aClearBackData", [f] { ClearBackData(*f); });
  // A scroll area's mouse events arrive at its viewport, so the filter goes there and not on the
  // grid. Without mouse tracking, moves would be reported only while a button is held.
  QWidget *viewport = f->Units().Grid().viewport();
  viewport->setMouseTracking(true);
  viewport->installEventFilter(new TSelectedCountOnHover(*f));
}

} // namespace runtime
