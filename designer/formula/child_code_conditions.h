// Conditions from the lower units' codes: one condition per unit code, or
// per distinct part of the codes (the first n, the last n, or the
// characters m to n), written into the condition grid of an area.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace designer::formula {

inline constexpr const char *LowerUnitsCaption = "按单位代码分列";
inline constexpr const char *LeftBeforeRightText = "左边位数必须小于右边!";

// Split type 0 whole code, 1 left n, 2 right n, 3 from m to n; numbers
// 1 to 18.
struct TChildCodeSplit {
  int ListType = 0;
  int Left = 1, Right = 1, From = 1, To = 1;
};

// The code of each "code TAB name" line.
std::vector<std::string> UnitCodesOf(const std::vector<std::string> &lines);
// Empty when the numbers fit codes of at most `longest` characters; else
// "单位代码最长只有" + longest + "位!" or LeftBeforeRightText.
std::string CheckChildCodeDigits(const TChildCodeSplit &split, std::size_t longest);
// The conditions in list order: every code for type 0, each distinct part
// (case ignored, first kept) for the others.
std::vector<std::string> ChildCodeConditions(const std::vector<std::string> &codes,
                                             const TChildCodeSplit &split);
// How many conditions fit from data row `row` (1-based) of an area whose
// conditions run down the rows (or across the columns) from `first`, on a
// grid of `extent` rows (or columns), at most `units`.
int ChildCodeFillLimit(std::size_t units, int extent, int first, int row);

} // namespace designer::formula
