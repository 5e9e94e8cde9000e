// Query conditions typed into the cells of a sheet in query-input mode: the
// input becomes a condition of the formula language over the cell, kept
// only when it compiles on the report. Whatever the input holds, it is
// written into the condition only as a literal (a plain number, or a quoted
// text without quotes of its own), so typed text can never add operators,
// calls or other cells to the condition.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calc/compiler/formula_context.h"

namespace calc {

class TFormulaCompiler;

// One interval of an interval list: bounds as typed, empty for an
// unbounded side ("~" or "-~").
struct TQueryInterval {
  std::string Lower, Upper;
  bool LowerClosed = false, UpperClosed = false;
};

// "(a,b]", "[a,~)" and so on, one after another, optionally separated by
// ","; false for any other text.
bool ParseQueryIntervals(std::string_view text, std::vector<TQueryInterval> &intervals);

// The condition for the input typed into the cell `cellName` (the cell's
// full name) of type `typeLetter`; empty when the input gives none or the
// condition does not compile on the report.
std::string BuildQueryCondition(TFormulaCompiler &compiler, IFormulaReport &report,
                                std::string_view cellName, std::string_view input, char typeLetter);

} // namespace calc
