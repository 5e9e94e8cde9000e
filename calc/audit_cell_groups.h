// The batch macros of check formulas: cell arrays in square brackets,
// "[A1:A3]>[B1:B3]" standing for one check per element ("A1>B1", "A2>B2",
// "A3>B3"). Every array of a formula must name the same number of cells,
// each of its items at least one; a formula whose arrays cannot be paired
// that way is refused with the reason rather than checked in part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace taskmodel {
class TReport;
}

namespace calc {

// The lead of the message a refused batch check shows in the results.
inline constexpr const char *BatchFormulaErrorText = "批量公式定义错误！";

// The formula texts of the batch macro's expansions, uncompiled, in
// element order. Raises rtl::Exception with the reason (the cell-array
// messages of the report helpers) when the brackets hold no array, an item
// names no cell of the report, or the arrays differ in length.
std::vector<std::string> ExpandCheckCellGroups(const taskmodel::TReport &report,
                                               std::string_view text);

} // namespace calc
