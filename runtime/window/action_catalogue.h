// The runtime's commands: every action of the main window with its name,
// caption, keyboard shortcut, enabling tag, whether it belongs to the sheet's
// context menu, and which part of the program carries out its work. Menus,
// tool bars and keys only point to these actions by name (menu files name
// them ignoring case).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// The enabling tag of an action.
enum TActionTag : int {
  kTagAlways = 0,
  kTagTaskOpen = 1,
  kTagPlanarSheet = 2,
  kTagSelection = 3,
  kTagUnitCurrent = 4,
  kTagNever = -2,
};

// Who does an action's work.
enum class TActionFamily {
  Shell,    // the main window itself: task, menus, frame, small commands
  UnitPane, // the unit panel and the unit commands
  Sheet,    // sheet editing, calculation, audit, view and print
  Tools,    // exchange, analysis, data sets, imports, indicator tools
  None,     // the action has no work: it does nothing
};

struct TActionDef {
  std::string Name;
  std::string Caption;  // GBK; the default menu text
  std::string ShortCut; // "F9", "Ctrl+C", "Shift+Ctrl+X"; empty when none
  // Whether the window's key answers this action: of two actions sharing a
  // key, the one listed first among the keys gets it.
  bool OwnsShortCut = false;
  int Tag = kTagAlways;
  bool Popup = false; // category "Popup": the sheet rule restricts it
  TActionFamily Family = TActionFamily::Shell;
  bool CheckedAtStart = false;
};

// All actions in the main window's order; built once.
const std::vector<TActionDef> &ActionCatalogue();
// The index of an action by name ignoring ASCII case; -1 when unknown.
int ActionIndexOf(std::string_view name);

} // namespace runtime
