/*
 * Pins down the text rules for splitting by unit code: which conditions each split type yields,
 * when digit settings are refused, and how many conditions fit. Each distinct code part gives one
 * condition, in order of first appearance.
 */
#include "designer/formula/child_code_conditions.h"

#include <gtest/gtest.h>

namespace designer::formula {
namespace {

TEST(ChildCodeConditions, EachSplitType) {
  const std::vector<std::string> codes = UnitCodesOf({"110101\t甲", "110102\t乙", "120101\t丙"});
  struct Case {
    TChildCodeSplit split;
    std::vector<std::string> conditions;
  };
  // The last split takes positions 3 to 4: all three codes have "01" there, so one condition
  // remains.
  const std::vector<Case> cases = {
      {{0}, {"Userid()=\"110101\"", "Userid()=\"110102\"", "Userid()=\"120101\""}},
      {{1, 2}, {"Left(Userid(),2)=\"11\"", "Left(Userid(),2)=\"12\""}},
      {{2, 1, 2}, {"right(Userid(),2)=\"01\"", "right(Userid(),2)=\"02\""}},
      {{3, 1, 1, 3, 4}, {"MID(Userid(),3,4)=\"01\""}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ChildCodeConditions(codes, c.split), c.conditions) << c.split.ListType;
}

TEST(ChildCodeConditions, DigitsAndLimit) {
  EXPECT_EQ(CheckChildCodeDigits({1, 6}, 6), "");
  EXPECT_EQ(CheckChildCodeDigits({1, 7}, 6), "单位代码最长只有6位!");
  EXPECT_EQ(CheckChildCodeDigits({2, 1, 9}, 6), "单位代码最长只有6位!");
  EXPECT_EQ(CheckChildCodeDigits({3, 1, 1, 4, 3}, 6), LeftBeforeRightText);
  // The whole-code type passes although its other numbers exceed 6.
  EXPECT_EQ(CheckChildCodeDigits({0, 40, 40, 40, 1}, 6), "");
  // Twelve rows, the area from row 5, filled from data row 3: five fit.
  EXPECT_EQ(ChildCodeFillLimit(10, 12, 5, 3), 5);
  EXPECT_EQ(ChildCodeFillLimit(2, 12, 5, 3), 2);
  // An area starting below the last row gives 0, not a negative count.
  EXPECT_EQ(ChildCodeFillLimit(2, 4, 5, 3), 0);
}

} // namespace
} // namespace designer::formula
