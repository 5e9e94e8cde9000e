// Text search over a report's grid and tests of what is selected.
#pragma once

#include <string_view>

#include "taskmodel/reports/report.h"

namespace taskmodel {

// Without wholeMatch the text occurs in the cell's text (case kept); with
// it the texts are equal ignoring case, and a number cell needs a plain
// number of the same value.
bool CellTextMatches(TMainCell &cell, std::string_view text, bool wholeMatch);
// Steps from `start` through the part of the grid outside the frozen rows
// and columns, across (or down), forward (or back), to the first position
// whose covering main cell matches the text (CellTextMatches); nullptr when
// the walk ends or comes back to where it began.
TCell *FindNextMatchingCell(TReport &report, TCell *start, std::string_view text, bool down,
                            bool backward, bool wholeMatch);
// More than one selected main cell among the grid's and the head/tail
// cells.
bool HasMultipleSelectedCells(const TReport &report);
// Something is selected and every selected grid cell is listed in the
// report's "BalanceRoots" ("DelayBalanceRoots").
bool SelectionInBalanceRoots(const TReport &report);
bool SelectionInDelayBalanceRoots(const TReport &report);

} // namespace taskmodel
