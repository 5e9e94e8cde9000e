// What the sheet's two popup menus offer: each item by its name, visible
// and enabled by the state of the sheet and its selection when the menu
// pops up. Items the structure lock hides stay hidden for later popups.
#pragma once

#include <map>
#include <string>

namespace designer::surface {

struct TSheetMenuState {
  int SheetKind = 0;
  // 2: the task's database exists and the sheet is a data table.
  int StructureLock = 0;
  bool HasBlock = false;
  bool HasContextObject = false;
  bool SelectionHasAreas = false;
  bool CanPasteAreas = false;
  bool AlignEnabled = false;
  bool CanGetTaskCells = false;
  bool CanFloat = false;
  bool ShowsGroupCellItem = false;
  bool HasGroupDefinitionCell = false;
  bool RowNumberColumnCell = false;
};

struct TMenuItemState {
  bool Visible = true;
  bool Enabled = true;
};

using TMenuStates = std::map<std::string, TMenuItemState>;

// "BlockMenu": A1, N3, N10, N9, copyfxqitem, pastefxqitem, CopyBlock, X1,
// pasteblock, SetRowH, SetColW, GetTaskCellMenuitem, N7, N22, N5, N23,
// blockproper, N4, N1. `previous` keeps what an earlier popup hid.
TMenuStates BlockMenuStates(const TSheetMenuState &state, const TMenuStates &previous = {});
// "NEw_BlockMenu": A3, N16, N15, N103-N105, N120, N118, N119, N34, N106,
// N107, N108, N21, N113, H1, W1, N14, N114, N115, N117, N116, P1, N19, N20.
TMenuStates NewBlockMenuStates(const TSheetMenuState &state, const TMenuStates &previous = {});

} // namespace designer::surface
