// Cell names both ways and cell rectangles.
#include <gtest/gtest.h>

#include "designer/common/cell_names.h"

namespace designer::common {
namespace {

// The letters count in base 26 without a zero digit, so Z (26) is followed by AA (27). ZZ is 26 *
// 26 + 26 = 702, and ZZZ is 18278. Zero and negative columns have no name and give an empty text.
TEST(DesignerCellNames, ColumnLettersRunFromAToZzzAndBack) {
  const std::pair<int, const char *> cases[] = {
      {0, ""},       {1, "A"},      {26, "Z"},      {27, "AA"},      {52, "AZ"},
      {53, "BA"},    {702, "ZZ"},   {703, "AAA"},   {728, "AAZ"},    {729, "ABA"},
      {1378, "AZZ"}, {1379, "BAA"}, {18278, "ZZZ"}, {18279, "AAAA"}, {-3, ""}};
  for (const auto &[column, letters] : cases) {
    EXPECT_EQ(ColumnLetters(column), letters) << column;
    // The way back is checked for one and two letters, up to ZZ; the parse table below likewise
    // refuses the three-letter ABC12.
    if (column > 0 && column <= 702) {
      EXPECT_EQ(ColumnNumber(letters), column) << letters;
    }
  }
  // Small letters count like capitals: a is 1 and b is 2, so 1 * 26 + 2 = 28.
  EXPECT_EQ(ColumnNumber("ab"), 28);
  EXPECT_EQ(ColumnNumber("Z"), 26);
  // The row comes first in the arguments, but the column comes first in the name.
  EXPECT_EQ(CellNameOf(12, 3), "C12");
}

TEST(DesignerCellNames, ParseReadsNamesWithAndWithoutTheirSheet) {
  // This lookup knows one sheet, so the prefix in R01->B4 is accepted and the one in R02->B4 is
  // refused.
  const TSheetCodeLookup task = [](std::string_view code) { return code == "R01"; };
  struct TCase {
    const char *text;
    bool ok;
    int row;
    int column;
  } cases[] = {{"c12", true, 12, 3},         {"C12", true, 12, 3}, {"R01->B4", true, 4, 2},
               {"R02->B4", false, 0, 0},     {"A0", true, 0, 1},   {"zz7", true, 7, 702},
               {"12", false, 0, 0},          {"AB", false, 0, 0},  {"A-12", false, 0, 0},
               {"B 4", false, 0, 0},         {" B4", false, 0, 0}, {"B4 ", false, 0, 0},
               {"ABC12", false, 0, 0},       {"", false, 0, 0},    {"   ", false, 0, 0},
               {"A99999999999", false, 0, 0}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.text);
    // Neither start value is an expected result, so an accepted name passes only if both outputs
    // were written. After a refusal the outputs are not checked.
    int row = -5;
    int column = -5;
    EXPECT_EQ(ParseCellName(c.text, row, column, task), c.ok);
    if (c.ok) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(column, c.column);
    }
  }
  int row = 0;
  int column = 0;
  EXPECT_FALSE(ParseCellName("C12", row, column, TSheetCodeLookup())) << "no task open";
}

TEST(DesignerCellNames, RectanglesCountCompareAndJoin) {
  const TCellRect twoByThree{1, 1, 2, 3}; // two columns, three rows
  const TCellRect threeByTwo{1, 1, 3, 2};
  // Both rectangles hold six cells, and on such a tie the second argument wins.
  EXPECT_EQ(LargerRect(twoByThree, threeByTwo), threeByTwo);
  EXPECT_EQ(LargerRect(TCellRect{1, 1, 4, 4}, threeByTwo), (TCellRect{1, 1, 4, 4}));
  EXPECT_EQ(CellCountOfRect(EmptyCellRect), 0);
  EXPECT_EQ(CellCountOfRect(twoByThree), 6);
  // A single label cell selected: not a main data cell, no block.
  EXPECT_EQ(SelectionRectOf(false, TCellRect{}, false, 3, 4), EmptyCellRect);
  // The cell arrives as row 3, column 4, while a rectangle stores the column before the row, hence
  // 4, 3.
  EXPECT_EQ(SelectionRectOf(false, TCellRect{}, true, 3, 4), (TCellRect{4, 3, 4, 3}));
  EXPECT_EQ(SelectionRectOf(true, twoByThree, true, 3, 4), twoByThree);
  EXPECT_TRUE(CellInRect(3, 2, twoByThree));
  EXPECT_FALSE(CellInRect(3, 3, twoByThree));
  EXPECT_TRUE(RectsOverlap(twoByThree, TCellRect{2, 3, 5, 5}));
  // Both edges belong to a rectangle: one starting in column 2 still shares cells, one starting in
  // column 3 does not.
  EXPECT_FALSE(RectsOverlap(twoByThree, TCellRect{3, 1, 5, 5}));
  EXPECT_FALSE(RectsOverlap(EmptyCellRect, twoByThree));
  EXPECT_EQ(UnionRect(twoByThree, TCellRect{4, 2, 6, 9}), (TCellRect{1, 1, 6, 9}));
}

} // namespace
} // namespace designer::common
