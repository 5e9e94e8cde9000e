// The sheet-code rule of the design program: a sheet's code names its
// file and its data table.
#pragma once

#include <string_view>

namespace designer::model {

inline constexpr const char *BadSheetCodeRuleText =
    "报表代号不合法！只能是英文数字与字母以及上下线的组合!";

// 1 to 20 characters of A-Z, 0-9 and "_", not a digit first (the code is
// upper-cased before it is checked).
bool IsValidSheetCode(std::string_view code);

} // namespace designer::model
