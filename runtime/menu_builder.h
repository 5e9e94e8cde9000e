// Builds Qt menus and the command tool bar from menu-file entries. Every
// item stands for one of the main window's actions: it shows the item's own
// caption, follows the action's enabled, shown and checked state, and runs
// the action when clicked. Unknown commands give an item that only shows
// its caption.
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/window/menu_file.h"

class QAction;
class QMenu;
class QObject;
class QToolBar;
class QWidget;

namespace runtime {

// The property on built items that holds the entry's Tag.
inline constexpr const char *MenuTagProperty = "menuTag";
// The property on built items that holds their action's name.
inline constexpr const char *MenuCommandProperty = "menuCommand";

class TMenuBuilder {
public:
  // The action of a command name (any case); nullptr when unknown.
  std::function<QAction *(std::string_view command)> FindAction;
  // Called for every built item with its entry; `menu` is set for items
  // that open a sub-menu.
  std::function<void(const TMenuEntry &entry, QAction *item, QMenu *menu)> ItemBuilt;

  // Adds the entries to a menu or menu bar. Named items with sub-items, or
  // whose name is one the window fills at run time, open a sub-menu.
  void BuildMenu(QWidget *menu, const std::vector<TMenuEntry> &entries);
  // One button per top-level group: a group with one leaf a plain button,
  // with more items a button with a drop-down menu of all of them, none
  // when empty or when its first item is a separator or has no caption.
  // Each button 80 pixels wide, placed in file order; returns the bar's
  // width.
  int BuildToolBar(QToolBar *bar, const std::vector<TMenuEntry> &entries);

  // Names of sub-menus the main window fills when they open.
  static bool IsRunTimeMenuName(std::string_view name);
  // An item that shows `caption` and stands for `action` (see above); a
  // menu item also shows the action's key, which only the action answers.
  static QAction *LinkedItem(QAction *action, const QString &caption, QObject *owner,
                             bool followCaption, bool showKey = true);
};

inline constexpr int ToolButtonWidth = 80;

} // namespace runtime
