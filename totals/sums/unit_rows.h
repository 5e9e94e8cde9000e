// The rows of one unit in a variable-length report's table, found past the
// range and the row filter a grid bound to the table keeps (the grid shows
// one unit's data rows: "MainIndex" limited to its key prefix + "0"; a
// summary unit listing its lower units' rows hides the listed total rows).
// Without this a run over units would miss every other unit's rows and the
// shown unit's total row. Range and filter are put back on every way out.
#pragma once

#include <string>
#include <vector>

namespace taskmodel {
class TRpDataset;
}

namespace totals {

// Record numbers of the unit's rows in "MainIndex" order; none for a
// table that is not open.
std::vector<long> UnitRowsPastRange(taskmodel::TRpDataset &rows, const std::string &bbq,
                                    const std::string &unitId, const std::string &btype, int width);

} // namespace totals
