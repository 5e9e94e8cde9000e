/*
 * Reduces the item states of two sheet menus to short strings and compares them with what each
 * sheet state should give. Both menu functions take a TSheetMenuState and, if wanted, the states
 * of an earlier call, whose hidden items stay hidden. Shown writes one character a name in the
 * order of the list, so a position in an expected string stands for the name at that position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/surface/sheet_menu_rules.h"

namespace designer::surface {
namespace {

// The items shown ("+") or shown disabled ("~") of a menu, among those
// named.
std::string Shown(const TMenuStates &states, const std::vector<const char *> &names) {
  std::string out;
  for (const char *name : names) {
    // Visible is asked first, so a hidden item gives "-" whatever its Enabled says.
    const TMenuItemState &s = states.at(name);
    out += !s.Visible ? "-" : s.Enabled ? "+" : "~";
  }
  return out;
}

TEST(SheetMenuRules, BlockMenuByState) {
  const std::vector<const char *> names = {
      "N10", "N5", "N7", "N3", "copyfxqitem", "pastefxqitem", "N22", "GetTaskCellMenuitem"};
  // Fields a case leaves out keep their defaults. With SheetKind 7, CanFloat turns N7, third in
  // the string, to "+", and HasBlock hides it again.
  const struct {
    const char *what;
    TSheetMenuState state;
    const char *want;
  } cases[] = {
      {"a basic sheet",
       {},
       "+~-~---"
       "-"},
      {"locked", {.StructureLock = 2}, "-~-~----"},
      {"list query, an object under the mouse",
       {.SheetKind = 5, .HasContextObject = true},
       "++-+----"},
      {"floating cell", {.SheetKind = 7, .CanFloat = true}, "+~+~----"},
      {"floating with a block", {.SheetKind = 7, .HasBlock = true, .CanFloat = true}, "+~-~----"},
      {"areas", {.SelectionHasAreas = true, .CanPasteAreas = true}, "+~-~++--"},
      {"group cells with a definition",
       {.SheetKind = 6, .ShowsGroupCellItem = true, .HasGroupDefinitionCell = true},
       "+~-~--+-"},
      {"row number column",
       {.SheetKind = 6, .ShowsGroupCellItem = true, .RowNumberColumnCell = true},
       "+--~----"},
      {"task cells", {.CanGetTaskCells = true}, "+~-~---+"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Shown(BlockMenuStates(c.state), names), c.want) << c.what;
}

TEST(SheetMenuRules, NewBlockMenuByStateAndTheLockKeepsItsItemsHidden) {
  const std::vector<const char *> names = {"N107", "N108", "N21", "N115", "N118", "N34", "N119",
                                           "N106", "A3",   "N16", "N15",  "N20",  "N19"};
  EXPECT_EQ(Shown(NewBlockMenuStates({}), names), "+++----------");
  // CanPasteAreas is left out here, so N119, the seventh name, is the one item that stays hidden.
  EXPECT_EQ(
      Shown(
          NewBlockMenuStates(
              {.SheetKind = 6, .HasBlock = true, .SelectionHasAreas = true, .AlignEnabled = true}),
          names),
      "++++++-++++++");
  EXPECT_EQ(Shown(NewBlockMenuStates({.CanPasteAreas = true}), names), "+++---++-----");
  const TMenuStates locked = NewBlockMenuStates({.StructureLock = 2});
  EXPECT_EQ(Shown(locked, {"N107", "N108", "N21"}), "---");
  // Unlocked later, they stay hidden.
  EXPECT_EQ(Shown(NewBlockMenuStates({}, locked), {"N107", "N108", "N21"}), "---");
  // The block menu carries hidden items over in the same way: N10 is "+" by default.
  EXPECT_EQ(Shown(BlockMenuStates({}, BlockMenuStates({.StructureLock = 2})), {"N10"}), "-");
}

} // namespace
} // namespace designer::surface
