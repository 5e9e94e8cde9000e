/*
 * Builds the pop-up menus of the unit list and the unit tree and runs the entries that are made
 * afresh at each opening. CreateUnitPanelMenus adds the fixed entries from the form's actions; its
 * aboutToShow handlers then refill the changing submenus and update the action states before the
 * menu appears. Copy entries lead to CopyIntoSet and adding entries to AddLowerUnit. Each such
 * entry keeps its own copy of the set name, or of the parent code and type, because the values it
 * was made from are gone when it is clicked.
 */
#include "runtime/unitpanel/unit_panel_menus.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>
#include <QTableView>

#include "calc/task/task_calc.h"
#include "common/text/string_map.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "runtime/window/main_form.h"
#include "runtime/window/main_frame.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/unitpanel/unit_commands.h"
#include "runtime/commands/unit_list_commands.h"
#include "runtime/unitpanel/unit_marks.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "sheet/model/book/book_model.h"
#include "units/forms/tasks/data_set_dialogs.h"
#include "units/forms/list/rp_tree.h"
#include "units/record_helpers.h"

namespace runtime {

namespace {

// The menu does not own the action. Where both menus list a name they take it from the same form,
// so the state set before opening is looked up by name and not per menu.
void AddCommand(TMainForm &form, QMenu &menu, const char *name) {
  menu.addAction(form.Action(name));
}

// The six mark commands and the query export, behind a separator; shown
// as UpdateMarkActions decides when the menu opens.
void AddMarkCommands(TMainForm &form, QMenu &menu) {
  for (const char *name : {"aSetErrorBBH", "aUnSetErrorBBH", "aSetQMark", "aUnSetQMark",
                           "aSetMarkChanged", "aClearIsChangeMark", "aQueryexport"})
    AddCommand(form, menu, name);
  menu.addSeparator();
}

// How many units a command of the pane acts on: the selected ones, else
// the current one.
std::size_t UnitsActedOn(TMainForm &form) {
  const std::size_t selected = form.Units().SelectedRecords().size();
  return selected == 0 ? 1 : selected;
}

// The summary unit a lower unit is added under, with its name.
std::pair<std::string, std::string> AddingParent(TMainForm &form) {
  // Three choices are tried in order: the current unit if it is a summary, its parent if that has
  // a summary record in the current period, and last the unit the task is registered for.
  taskmodel::TTask &task = form.Session().Task();
  const taskmodel::TTaskContext &c = task.Context();
  if (c.CurrentBtype == "9")
    return {c.CurrentUnitId, form.Session().Book().CurrentUnitName()};
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *table =
      units ? form.Session().Calc().Tables().TableOf(*units) : nullptr;
  if (table && table->IsOpen() && !c.CurrentUpid.empty()) {
    taskmodel::TRpDataset &records = table->Table();
    // The seek below moves the table and needs the main index. The scope keeps the position, so
    // working out a menu text does not change the current record.
    taskmodel::TRpPositionScope keep(records, taskmodel::MainIndexTag);
    if (units::SeekUnitRecord(records, c.CurrentBbq, c.CurrentUpid, "9",
                              task.Options().Option.UnitCodeWidth()))
      return {c.CurrentUpid, units::GetRecordUserName(records)};
  }
  // Reached when the parent code is empty, the table is not open, or the period has no record of
  // the parent with type "9".
  return {task.RegInfo.UserId, task.RegInfo.UserName};
}

// `parent` and `btype` come from the clicked entry, not from the dialog's answer. A missing
// period, an empty answer or an answer without a code ends the command with no unit added.
void AddLowerUnit(TMainForm &form, const std::string &parent, const std::string &btype) {
  if (!form.IsTaskOpen())
    return;
  const taskmodel::TTaskContext &c = form.Session().Task().Context();
  if (c.CurrentBbq.empty()) {
    common::widgets::ShowMessageBox(AddUnitNoPeriodText, PromptCaption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION);
    return;
  }
  // Edits to the current unit are posted before the dialog, so they are posted even if the user
  // then cancels.
  form.Session().Book().PostChanges(true, true);
  if (!form.AddUnitDialog) {
    ShowOstrelMessage(MissingPartText(AddUnitFeature, UnitsPart));
    return;
  }
  const std::string answer = form.AddUnitDialog(&form, btype);
  if (answer.empty())
    return;
  common::TStringMap values;
  values.ParseText(answer);
  const std::string taxpayer = rtl::Trim(values.ValueOf("userid"));
  const std::string credit = rtl::Trim(values.ValueOf("TYSHXYDM"));
  // The credit code takes precedence as the unit's code. With userid "A1" and TYSHXYDM "B2" the
  // code is "B2", and "A1" still goes along as the taxpayer number; with TYSHXYDM blank the code
  // is "A1".
  const std::string code = credit.empty() ? taxpayer : credit;
  if (code.empty())
    return;
  form.AddUnitRecord(c.CurrentBbq, parent, true, taxpayer, credit,
                     rtl::Trim(values.ValueOf("username")), btype, code);
}

QMenu *MakeCopyMenu(QMenu &owner, const char *objectName) {
  QMenu *menu = owner.addMenu(gbk::ToQString(CopyDataSetMenuText));
  menu->setObjectName(QString::fromLatin1(objectName));
  return menu;
}

// An empty `set` means that the user is asked for a name. It is taken by value because the answer
// is stored in it.
void CopyIntoSet(TMainForm &form, std::string set) {
  if (!form.IsTaskOpen())
    return;
  form.Session().Book().PostChanges(true, true);
  if (set.empty()) {
    const rtl::TStringList reserved = units::forms::ReservedDataSetNames();
    set = units::forms::AskDatasetName(nullptr, &reserved, CopyTargetPromptText);
    // Still empty after the question, so there is no target and nothing is copied.
    if (set.empty())
      return;
  }
  CopyUnitsToDataSet(form, set);
}

} // namespace

std::vector<std::string> CopyTargetDataSets(const taskmodel::TTask &task) {
  std::vector<std::string> sets;
  for (const std::string &name : units::forms::ListDataSets(task.Paths().DataRootPath())) {
    // Whole names are compared, so a folder "main_2" is not caught here and stays a target unless
    // it is a same-unit set.
    const bool reserved = gbk::SameText(name, "main") || gbk::SameText(name, "main_ph") ||
                          gbk::SameText(name, "main_ss");
    if (!reserved && !task.DataSets().IsSameUnitSetName(name))
      sets.push_back(name);
  }
  return sets;
}

void BuildCopyDataSetMenu(TMainForm &form, QMenu &menu) {
  // Clearing deletes the entries the menu made at the last opening, and their connections go with
  // them, so repeated openings do not pile up handlers.
  menu.clear();
  // With nothing selected UnitsActedOn gives 1, so a current base unit hides the menu. With two
  // units selected it gives 2, and the menu shows whatever the current type is.
  const bool shown = form.IsTaskOpen() && !(UnitsActedOn(form) == 1 &&
                                            form.Session().Task().Context().CurrentBtype == "0");
  // A submenu is hidden through its action in the parent menu.
  menu.menuAction()->setVisible(shown);
  if (!shown)
    return;
  const std::vector<std::string> sets = CopyTargetDataSets(form.Session().Task());
  for (const std::string &set : sets) {
    QAction *entry = menu.addAction(gbk::ToQString(set));
    entry->setData(1);
    // `set` is captured by value because the list it comes from ends with this function.
    QObject::connect(entry, &QAction::triggered, &form, [&form, set] {
      form.Guarded([&] { CopyIntoSet(form, set); });
      form.UpdateActionStates();
    });
  }
  if (!sets.empty())
    menu.addSeparator();
  QAction *fresh = menu.addAction(gbk::ToQString(NewDataSetEntryText));
  fresh->setData(0);
  QObject::connect(fresh, &QAction::triggered, &form, [&form] {
    // The empty name makes CopyIntoSet ask for one.
    form.Guarded([&] { CopyIntoSet(form, {}); });
    form.UpdateActionStates();
  });
}

void FillAddLowerUnitMenu(TMainForm &form, QMenu &menu) {
  menu.clear();
  if (!form.IsTaskOpen())
    return;
  const auto [code, name] = AddingParent(form);
  const std::string unit = code + "（" + name + "）";
  // The pair's second part is the type the new unit gets: "9" for the summary entry, "0" for the
  // base one.
  for (const auto &[text, btype] : {std::pair{"增加“" + unit + "“的下级汇总报表", "9"},
                                    std::pair{"增加“" + unit + "”的下级报表", "0"}}) {
    QAction *entry = menu.addAction(gbk::ToQString(text));
    // Parent and type are copied into the handler under new names, since the loop's own variables
    // no longer exist when the entry is triggered.
    QObject::connect(entry, &QAction::triggered, &form,
                     [&form, parent = code, type = std::string(btype)] {
                       form.Guarded([&] { AddLowerUnit(form, parent, type); });
                       form.UpdateActionStates();
                     });
  }
}

void CreateUnitPanelMenus(TMainForm &form) {
  TUnitPanel &panel = form.Units();

  auto *list = new QMenu(&panel.Grid());
  list->setObjectName(QStringLiteral("PopupMenu3"));
  for (const char *name : {"aLocateUser", "aAddUser", "aModifyUserInfo", "aDelete"})
    AddCommand(form, *list, name);
  list->addSeparator();
  for (const char *name :
       {"aGridSelectAll", "aGridSelectBase", "aGridSelectBackUser", "aGridSelectBackUserUpdate",
        "aClearSelect", "aDisplayAll", "aUserlistFilter", "aInUserlistFilter", "aListUncheckedBBH"})
    AddCommand(form, *list, name);
  list->addSeparator();
  AddMarkCommands(form, *list);
  for (const char *name : {"aUserVariation", "abatchUpdatedefine", "aAddBBQ"})
    AddCommand(form, *list, name);
  QMenu *listCopy = MakeCopyMenu(*list, "menuCopyDataTo");
  // The mark actions are updated last, so their visibility and enabling override what
  // UpdateActionStates may have set for them.
  QObject::connect(list, &QMenu::aboutToShow, &form, [&form, listCopy] {
    form.UpdateActionStates();
    BuildCopyDataSetMenu(form, *listCopy);
    UpdateMarkActions(form);
  });

  auto *tree = new QMenu(&panel.Tree());
  tree->setObjectName(QStringLiteral("PopupMenu4"));
  QMenu *add = tree->addMenu(gbk::ToQString("录入报表"));
  add->setObjectName(QStringLiteral("aAdd"));
  // The separator is kept in a variable so that it can be hidden together with the adding submenu.
  QAction *addSeparator = tree->addSeparator();
  for (const char *name : {"aRefresh", "aRefreshCurNode"})
    AddCommand(form, *tree, name);
  tree->addSeparator();
  for (const char *name : {"aSelectAllNode", "aSelectBrother", "aSelectdescendant",
                           "aSelectChildren", "aDeselectAllNode"})
    AddCommand(form, *tree, name);
  tree->addSeparator();
  for (const char *name : {"aLocateUser", "aAddUser", "aModifyUserInfo", "aDelete"})
    AddCommand(form, *tree, name);
  tree->addSeparator();
  AddMarkCommands(form, *tree);
  AddCommand(form, *tree, "aCopyNodeData");
  QMenu *treeCopy = MakeCopyMenu(*tree, "menuCopyDataTo1");
  QObject::connect(tree, &QMenu::aboutToShow, &form, [&form, add, addSeparator, treeCopy] {
    // Edits are posted first, before the current unit's code, name and type are read for the
    // entries.
    form.Guarded([&form] { form.PostChanges(); });
    FillAddLowerUnitMenu(form, *add);
    // The task test comes first, as the context is read only when a task is open. Without a task,
    // or on a unit that is not a summary, the submenu and its separator are hidden.
    const bool summary = form.IsTaskOpen() && form.Session().Task().Context().CurrentBtype == "9";
    add->menuAction()->setVisible(summary);
    addSeparator->setVisible(summary);
    form.UpdateActionStates();
    BuildCopyDataSetMenu(form, *treeCopy);
    UpdateMarkActions(form);
  });

  // The first pair spells out its types so that grid and tree can share one list through their
  // common base class.
  for (auto [view, menu] :
       {std::pair<QAbstractScrollArea *, QMenu *>{&panel.Grid(), list}, {&panel.Tree(), tree}}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                     [view = view, menu = menu](const QPoint &at) {
                       // For a scroll area the requested position is given in viewport
                       // coordinates, so it is mapped from the viewport; mapping from the view
                       // itself would shift the menu by the size of the headers.
                       menu->popup(view->viewport()->mapToGlobal(at));
                     });
  }
}

} // namespace runtime
