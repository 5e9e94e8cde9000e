// The sheet's two popup menus, "BlockMenu" and "NEw_BlockMenu". Their items
// run the frame's actions, which the shell hands over by name; an item is
// shown and enabled by designer/surface/sheet_menu_rules.h and, for a
// frame action, only while that action is enabled.
#pragma once

#include <functional>
#include <string>

#include "designer/surface/sheet_menu_rules.h"

class QAction;
class QMenu;

namespace designer::editor {

class TRPForm;

// The frame's action of a name; nullptr when it has none.
using TSheetActionLookup = std::function<QAction *(const std::string &name)>;
void SetSheetMenuActions(TSheetActionLookup lookup);

// The state the rules read, from the sheet as it stands (its structure
// lock recomputed).
surface::TSheetMenuState SheetMenuState(TRPForm &sheet);
// Fills the menu with the items; each item's object name is its name in
// the rules. `previous` keeps what the lock hid; it is updated.
void BuildBlockMenu(TRPForm &sheet, QMenu &menu, surface::TMenuStates &previous);
void BuildNewBlockMenu(TRPForm &sheet, QMenu &menu, surface::TMenuStates &previous);

} // namespace designer::editor
