/*
 * Offers calculation items, gathered by group, in a menu, a combo box or a tool button.
 * CalcItemGroups does the filtering and grouping for all of them, and the other functions turn its
 * result into two levels, groups above and items below. The menu and the button report a pick by
 * calling back with the bare item name.
 */
#include "totals/forms/calc_item_pickers.h"

#include <algorithm>

#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>

#include "controls/trees/tree_combo_box.h"
#include "controls/trees/tree_drop_button.h"
#include "lib/class/tree_target.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"

namespace totals {

// Types is a set of single characters compared with the first character of Compiled: with "AB" an
// item compiled to "B12" stays and one compiled to "C1" is dropped. A star anywhere in it takes
// every item, even one whose Compiled is empty. Groups stand in the order of their first item.
std::vector<TCalcItemGroup> CalcItemGroups(const std::vector<taskmodel::TCalcItem> &items,
                                           const std::string &types, bool exactGroups) {
  const bool all = types.find('*') != std::string::npos;
  std::vector<TCalcItemGroup> groups;
  for (const taskmodel::TCalcItem &item : items) {
    if (!all && (item.Compiled.empty() || types.find(item.Compiled[0]) == std::string::npos))
      continue;
    const std::string group = item.Group.empty() ? DefaultCalcItemGroup : item.Group;
    auto found = std::find_if(groups.begin(), groups.end(), [&](const TCalcItemGroup &g) {
      // Without exactGroups, "Tax" and "tax" fall into one group that keeps the spelling met
      // first; with it they are two.
      return exactGroups ? g.Name == group : rtl::SameText(g.Name, group);
    });
    // The iterator is taken from insert because growing the vector can invalidate the old one.
    if (found == groups.end())
      found = groups.insert(groups.end(), TCalcItemGroup{group, {}});
    found->Items.push_back(item.Name);
  }
  return groups;
}

void FillCalcItemsTree(lib::ITreeTarget &target, const std::vector<TCalcItemGroup> &groups) {
  target.Clear();
  for (const TCalcItemGroup &group : groups) {
    lib::ITreeTarget::TItem node = target.AddItem(nullptr, group.Name);
    for (const std::string &name : group.Items)
      target.AddItem(node, name);
  }
}

void AddCalcItemsMenu(const std::vector<taskmodel::TCalcItem> &items, QMenu &parent,
                      const std::function<void(const std::string &name)> &onPick) {
  for (const TCalcItemGroup &group : CalcItemGroups(items, "*", true)) {
    QMenu *sub = nullptr;
    // A submenu that already carries the group's name is reused, so items can join a menu filled
    // earlier. Calling this twice with the same items therefore lists them twice.
    for (QAction *action : parent.actions())
      if (action->menu() && gbk::FromQString(action->text()) == group.Name)
        sub = action->menu();
    if (!sub)
      sub = parent.addMenu(gbk::ToQString(group.Name));
    // The percent signs are only shown; the callback gets the bare name. Callback and name are
    // copied into the handler because it runs long after this loop, and the connection ends when
    // the parent menu is destroyed.
    for (const std::string &name : group.Items)
      QObject::connect(sub->addAction(gbk::ToQString("%" + name + "%")), &QAction::triggered,
                       &parent, [onPick, name] { onPick(name); });
  }
}

controls::TTreeCombobox *CalcItemsCombo(const std::vector<taskmodel::TCalcItem> &items,
                                        QWidget *parent) {
  auto *box = new controls::TTreeCombobox(parent, true);
  box->LeafOnly = true;
  FillCalcItemsTree(box->TreeTarget(), CalcItemGroups(items));
  return box;
}

controls::TToolButton2 *AddCalcItemsButton(const std::vector<taskmodel::TCalcItem> &items,
                                           QToolBar &toolBar, const std::string &types,
                                           const std::function<void(const std::string &)> &onPick) {
  auto *button = new controls::TToolButton2(&toolBar);
  button->setText(gbk::ToQString(CalcItemsCaption));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolBar.addWidget(button);
  for (const TCalcItemGroup &group : CalcItemGroups(items, types)) {
    auto *node = new QTreeWidgetItem(button->Tree(), {gbk::ToQString(group.Name)});
    for (const std::string &name : group.Items)
      new QTreeWidgetItem(node, {gbk::ToQString(name)});
  }
  button->SetOnTreeSelect([onPick](QTreeWidget *, QTreeWidgetItem *item, bool &accept) {
    // Only a node with a parent is an item. A group node or an empty selection is refused and does
    // not reach the callback.
    accept = item && item->parent();
    if (accept)
      onPick(gbk::FromQString(item->text(0)));
  });
  return button;
}

} // namespace totals
