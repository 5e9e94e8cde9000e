// The unit code map of imports ("_Resource\usertable.txt" of a task): one
// pair a line, a source system's unit code, a TAB and the task's unit code;
// a pair of ranges ("from..to" on each side) stands for the pairs of both
// ranges taken in order. Blank lines are allowed.
//
// Ranges are bounded: one range gives at most MaxRangeCodes codes, and the
// numbers of a range have at most MaxRangeDigits digits, so a typed range
// can neither fill memory nor overflow.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace import {

inline constexpr int MaxRangeCodes = 100000;
inline constexpr std::size_t MaxRangeDigits = 9;
// Codes of different lengths: the end may exceed the start by this much.
inline constexpr int MaxUnequalRangeSpan = 1000;

inline constexpr const char *BadCodeRangeText = "单位代码范围不正确：";
inline constexpr const char *BadCodePairText = "代码对应不正确：";

// The codes of a range. Equal lengths: the differing span of the two codes
// counts from the one number to the other, each written right-aligned in
// the span with "0" fill between the unchanged ends; equal codes are a
// fault. Different lengths: both are integers, written without leading
// zeros. An end below the start gives no code. Raises on a fault.
std::vector<std::string> ExpandCodeRange(std::string_view from, std::string_view to);

// Both sides "from..to", expanded; both give the same number of codes.
std::vector<std::pair<std::string, std::string>> ExpandRangePair(std::string_view left,
                                                                 std::string_view right);

// The tested and expanded pairs of the lines, each "source TAB task code";
// raises BadCodeRangeText or BadCodePairText with the faulty part at the
// first fault.
std::vector<std::string> NormalizeUnitTable(const std::vector<std::string> &lines);

} // namespace import
