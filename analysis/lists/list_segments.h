// The numeric segments of a grouping basis: a text of intervals, each
// opened by "(" (open) or "[" (closed) and closed by ")" or "]", holding
// "lower,upper" or one bound for both; "~" is +10^101, "-~" -10^101 and an
// empty bound 0. Text outside the intervals is ignored, and so is every
// byte of code 32 or below. Each interval keeps its inner text, which is
// the group's code (and, read from the display text, its caption).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace analysis {

inline constexpr const char *NoIntervalText = "找不到任何区间信息!";
inline constexpr const char *UnmatchedBracketText = "不匹配!";
inline constexpr const char *NotNumericBoundText = "不是数值型!";

struct TDataBlock {
  double Low = 0;
  double High = 0;
  bool LowClosed = false;
  bool HighClosed = false;
  std::string Text; // between the brackets
};

// Raises the bracket followed by UnmatchedBracketText for a bracket opened
// inside an interval or never closed, NoIntervalText when there is none,
// and (with `bounds`) a bound followed by NotNumericBoundText. Display
// texts are read without bounds: only their inner texts count.
std::vector<TDataBlock> ParseDataBlocks(std::string_view text, bool bounds = true);
// The first interval that admits the value; -1 for none.
int FindDataBlock(const std::vector<TDataBlock> &blocks, double value);

} // namespace analysis
