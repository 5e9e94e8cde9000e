/*
 * Works out which entries of two popup menus are shown and enabled, from a snapshot of the sheet's
 * state and the map of an earlier popup. Each builder first enters its names with the defaults,
 * visible and enabled, and then overrides single entries, so a later assignment wins. Nothing is
 * stored here: hidden entries stay hidden only if the caller passes the last map back in.
 */
#include "designer/surface/sheet_menu_rules.h"

namespace designer::surface {

namespace {

// A name missing from the earlier map counts as not hidden, so an empty map is fine for a first
// popup.
bool WasHidden(const TMenuStates &previous, const char *name) {
  const auto it = previous.find(name);
  return it != previous.end() && !it->second.Visible;
}

} // namespace

TMenuStates BlockMenuStates(const TSheetMenuState &s, const TMenuStates &previous) {
  TMenuStates m;
  for (const char *name : {"A1", "N3", "N10", "N9", "copyfxqitem", "pastefxqitem", "CopyBlock",
                           "X1", "pasteblock", "SetRowH", "SetColW", "GetTaskCellMenuitem", "N7",
                           "N22", "N5", "N23", "blockproper", "N4", "N1"})
    m[name] = {};
  m["GetTaskCellMenuitem"].Visible = s.CanGetTaskCells;
  m["N10"].Visible = s.StructureLock != 2 && !WasHidden(previous, "N10");
  m["N5"].Enabled = s.SheetKind == 5 || s.SheetKind == 6;
  m["N7"].Visible = s.SheetKind == 7 && !s.HasBlock && s.CanFloat;
  m["N3"].Enabled = s.HasContextObject;
  m["copyfxqitem"].Visible = s.SelectionHasAreas;
  m["pastefxqitem"].Visible = s.CanPasteAreas;
  m["N22"].Visible = s.ShowsGroupCellItem;
  if (s.ShowsGroupCellItem && s.HasGroupDefinitionCell)
    m["N5"].Enabled = false;
  // This has to come last: it hides N22 again even when ShowsGroupCellItem has just shown it.
  if (s.RowNumberColumnCell) {
    m["N22"].Visible = false;
    m["N5"].Visible = false;
  }
  return m;
}

TMenuStates NewBlockMenuStates(const TSheetMenuState &s, const TMenuStates &previous) {
  TMenuStates m;
  for (const char *name : {"A3",   "N16",  "N15",  "N103", "N104", "N105", "N120", "N118", "N119",
                           "N34",  "N106", "N107", "N108", "N21",  "N113", "H1",   "W1",   "N14",
                           "N114", "N115", "N117", "N116", "P1",   "N19",  "N20"})
    m[name] = {};
  m["N115"].Visible = s.SheetKind == 5 || s.SheetKind == 6;
  // An entry hidden under lock 2 stays hidden when the lock is later 1, because each new map
  // repeats what the previous one hid.
  for (const char *locked : {"N107", "N108", "N21"})
    m[locked].Visible = s.StructureLock != 2 && !WasHidden(previous, locked);
  m["N118"].Visible = s.SelectionHasAreas;
  m["N34"].Visible = s.SelectionHasAreas;
  m["N119"].Visible = s.CanPasteAreas;
  // Hidden just when N118, N34 and N119 are hidden too.
  m["N106"].Visible = s.SelectionHasAreas || s.CanPasteAreas;
  m["A3"].Visible = s.AlignEnabled;
  m["N16"].Visible = s.AlignEnabled;
  m["N15"].Visible = s.AlignEnabled;
  m["N20"].Visible = s.HasBlock;
  m["N19"].Visible = s.HasBlock;
  return m;
}

} // namespace designer::surface
