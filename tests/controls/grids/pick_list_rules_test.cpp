/*
 * Tests the pick list's arithmetic and text rules and the grid's cell storage without any window.
 * Times are passed in as plain milliseconds, so the type-ahead timeout is checked without waiting.
 */
#include "controls/grids/pick_list_rules.h"

#include <gtest/gtest.h>

#include "controls/grids/string_cells.h"

namespace {

using namespace controls;

TEST(PickListRules, DropDownHeightAndPlace) {
  // Height is the smaller of the two counts times the item height, plus the border: 3 * 15 + 2 =
  // 47 and 5 * 15 + 2 = 77.
  EXPECT_EQ(DropDownHeight(3, 5, 15, 2), 47); // 3 options: 3 items high
  EXPECT_EQ(DropDownHeight(8, 5, 15, 2), 77); // 8 options: 5 items, the rest scroll
  EXPECT_EQ(DropDownHeight(2, 5, 13, 4), 30);
  EXPECT_EQ(DropDownHeight(0, 5, 13, 4), 4);
  EXPECT_EQ(DropDownTop(100, 118, 77, 768), 118); // below
  // Below, it would end at 718 + 77 = 795, past 768, so it goes to 700 - 77 = 623. In the next
  // case 118 + 650 is exactly 768, which still fits.
  EXPECT_EQ(DropDownTop(700, 718, 77, 768), 623); // above: it would pass the bottom
  EXPECT_EQ(DropDownTop(100, 118, 650, 768), 118);
}

TEST(PickListRules, TypeAheadSearch) {
  TPickListSearch search;
  EXPECT_TRUE(search.Type("b", 1000));
  // The pause is measured from the previous key: 1500 ms continues the search, and 4501 - 2500 =
  // 2001 ms restarts it.
  EXPECT_TRUE(search.Type("L", 2500));
  EXPECT_EQ(search.SearchText(), "bL");
  EXPECT_TRUE(search.Type("u", 4501)); // more than 2000 ms: starts afresh
  EXPECT_EQ(search.SearchText(), "u");
  EXPECT_FALSE(search.Type("\b", 4502));
  EXPECT_EQ(search.SearchText(), "");
  search.Type("红", 4503);
  EXPECT_EQ(search.SearchText(), "红");
  EXPECT_FALSE(search.Type("\x1b", 4504));
  EXPECT_FALSE(search.Type("\t", 4505)); // not printable
  EXPECT_EQ(search.SearchText(), "");
  for (int i = 0; i < 40; ++i)
    search.Type("x", 5000);
  // The search text stops growing at 32 bytes, so the last eight characters are dropped.
  EXPECT_EQ(search.SearchText(), std::string(32, 'x'));

  const std::vector<std::string> items = {"Black", "blue", "红色", "绿色"};
  EXPECT_EQ(FindItemStarting(items, "BL"), 0);
  EXPECT_EQ(FindItemStarting(items, "blu"), 1);
  EXPECT_EQ(FindItemStarting(items, "绿"), 3);
  EXPECT_EQ(FindItemStarting(items, "z"), -1);
  // An empty text finds nothing here, unlike FindItemStartingWith, where it matches the next item.
  EXPECT_EQ(FindItemStarting(items, ""), -1);
  EXPECT_EQ(FindItem(items, "BLUE"), 1);
  EXPECT_EQ(FindItem(items, "bl"), -1);
}

TEST(PickListRules, OptionListsAndCycling) {
  EXPECT_EQ(SplitOptionList("是,否"), (std::vector<std::string>{"是", "否"}));
  EXPECT_EQ(SplitOptionList("\"a,b\",c"), (std::vector<std::string>{"a,b", "c"}));
  EXPECT_TRUE(SplitOptionList("").empty());
  const std::vector<std::string> options = {"左", "中", "右"};
  EXPECT_EQ(NextOption(options, "左"), "中");
  // The last option wraps to the first, and a value outside the list also goes to the first. With
  // no options the value comes back unchanged.
  EXPECT_EQ(NextOption(options, "右"), "左");
  EXPECT_EQ(NextOption(options, "上"), "左");
  EXPECT_EQ(NextOption({}, "上"), "上");
}

TEST(StringCells, SizesAndRowRemovalWithinAZone) {
  TStringCells cells(2, 5);
  for (int row = 0; row < 5; ++row)
    cells.SetCells(0, row, std::string(1, char('a' + row)));
  EXPECT_EQ(cells.Cells(5, 0), "");
  cells.SetCells(9, 9, "x"); // outside: nothing
  // The second argument is the number of fixed rows, which splits the rows into two zones. Row 2
  // lies in rows 1 to 4, so d and e move up and row 0 is untouched.
  cells.DeleteRowInZone(2, 1);
  std::string column;
  for (int row = 0; row < 5; ++row)
    column += cells.Cells(0, row);
  EXPECT_EQ(column, "abdee"); // the zone's last row keeps its text
  EXPECT_EQ(cells.RowCount(), 5);

  TStringCells fixed(1, 4);
  for (int row = 0; row < 4; ++row)
    fixed.SetCells(0, row, std::string(1, char('a' + row)));
  fixed.DeleteRowInZone(0, 2); // within the fixed rows only
  column.clear();
  for (int row = 0; row < 4; ++row)
    column += fixed.Cells(0, row);
  EXPECT_EQ(column, "bbcd");
}

} // namespace
