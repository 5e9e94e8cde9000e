/*
 * Turns menu-file entries into actions, sub-menus and tool buttons, with BuildMenu calling itself
 * for nested entries. Each leaf is a QAction of its own, made by LinkedItem: state flows to it
 * from the command's action through the changed signal, and clicks flow back through trigger.
 * FindAction has to be set before building, because commands are looked up as the entries are met.
 * ItemBuilt hears of a sub-menu's entries before the entry that opens it.
 */
#include "runtime/window/menu_builder.h"

#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace runtime {

// A match makes BuildMenu open a sub-menu even when the entry has no sub-entries, so there is a
// menu to fill later.
bool TMenuBuilder::IsRunTimeMenuName(std::string_view name) {
  for (const char *filled : {"mActiveTasks", "mCopyDataFromTasks", "mInputData", "mSendDatato",
                             "tempzbItems", "OtherTasks"})
    if (gbk::SameText(name, filled))
      return true;
  return false;
}

QAction *TMenuBuilder::LinkedItem(QAction *action, const QString &caption, QObject *owner,
                                  bool followCaption, bool showKey) {
  auto *item = new QAction(caption, owner);
  if (!action)
    return item;
  // An item without an action has returned above, so it carries neither this property nor any
  // connection.
  item->setProperty(MenuCommandProperty, action->objectName());
  // The key is shown beside the item as text only: a second action holding
  // the same key would make the window's own action ambiguous.
  const auto withKey = [action, showKey](const QString &text) {
    const QKeySequence key = action->shortcut();
    return key.isEmpty() || !showKey
               ? text
               : text + QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
  };
  item->setText(withKey(caption));
  auto follow = [item, action, followCaption, withKey] {
    item->setEnabled(action->isEnabled());
    item->setVisible(action->isVisible());
    item->setCheckable(action->isCheckable());
    item->setChecked(action->isChecked());
    item->setIcon(action->icon());
    if (followCaption)
      item->setText(withKey(action->text()));
  };
  // Run once by hand, since changed is only emitted for later changes.
  follow();
  // With the item as context object the connection ends when the item is destroyed, so the raw
  // pointer held by follow is not used after that.
  QObject::connect(action, &QAction::changed, item, follow);
  QObject::connect(item, &QAction::triggered, action, [action] { action->trigger(); });
  return item;
}

namespace {

// Whatever is not a menu bar is cast to QMenu unchecked, so BuildMenu may only be given one of
// these two.
void AddMenuItem(QWidget *menu, QAction *item) {
  if (auto *bar = qobject_cast<QMenuBar *>(menu))
    bar->addAction(item);
  else
    static_cast<QMenu *>(menu)->addAction(item);
}

} // namespace

void TMenuBuilder::BuildMenu(QWidget *menu, const std::vector<TMenuEntry> &entries) {
  for (const TMenuEntry &entry : entries) {
    QAction *action = entry.Command.empty() || !FindAction ? nullptr : FindAction(entry.Command);
    const QString caption = gbk::ToQString(entry.Caption);
    QAction *item = nullptr;
    QMenu *sub = nullptr;
    if (entry.IsSeparator()) {
      item = new QAction(menu);
      item->setSeparator(true);
    } else if (!entry.Name.empty() && (!entry.Items.empty() || IsRunTimeMenuName(entry.Name))) {
      // The sub-menu belongs to the menu it hangs in and its menuAction to the sub-menu, so both
      // go with the parent.
      sub = new QMenu(caption, menu);
      sub->setObjectName(QString::fromLatin1(entry.Name.c_str()));
      item = sub->menuAction();
      if (action) {
        item->setProperty(MenuCommandProperty, action->objectName());
        // A top-level menu bound to a command refreshes as it opens.
        QObject::connect(sub, &QMenu::aboutToShow, action, [action] { action->trigger(); });
        // A sub-menu follows only the enabled and shown state; caption, icon and check mark are
        // not taken from the action.
        auto follow = [item, action] {
          item->setEnabled(action->isEnabled());
          item->setVisible(action->isVisible());
        };
        follow();
        QObject::connect(action, &QAction::changed, item, follow);
      }
      BuildMenu(sub, entry.Items);
    } else {
      // An entry that has sub-entries but no Name also ends here, as a plain item.
      item = LinkedItem(action, caption, menu, false);
    }
    item->setProperty(MenuTagProperty, entry.Tag);
    if (!entry.Name.empty())
      item->setObjectName(QString::fromLatin1(entry.Name.c_str()));
    AddMenuItem(menu, item);
    if (ItemBuilt)
      ItemBuilt(entry, item, sub);
  }
}

// Skipped groups take no width: three groups of which one is empty give two buttons and a result
// of 160.
int TMenuBuilder::BuildToolBar(QToolBar *bar, const std::vector<TMenuEntry> &entries) {
  int left = 0;
  for (const TMenuEntry &group : entries) {
    const std::vector<TMenuEntry> &items = group.Items;
    if (items.empty() || items[0].Caption.empty() || items[0].Caption[0] == '-')
      continue;
    const TMenuEntry &first = items[0];
    QAction *action = first.Command.empty() || !FindAction ? nullptr : FindAction(first.Command);
    auto *button = new QToolButton(bar);
    button->setDefaultAction(
        LinkedItem(action, gbk::ToQString(first.Caption), button, false, false));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedWidth(ToolButtonWidth);
    // The drop-down lists the first item again, so its command can be run from the button's face
    // or from the menu.
    if (items.size() > 1 || !first.Items.empty()) {
      auto *menu = new QMenu(button);
      BuildMenu(menu, items);
      button->setMenu(menu);
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    bar->addWidget(button);
    left += ToolButtonWidth;
  }
  return left;
}

} // namespace runtime
