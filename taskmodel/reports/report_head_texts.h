// The label texts around a report's cells: what a cell's heads say, and
// the detail names an analysis report's data cells get from them.
#pragma once

#include <string>

#include "taskmodel/reports/report.h"

namespace taskmodel {

// Directions of CollectHeadTexts.
inline constexpr int htLeft = 0, htRight = 1, htUp = 2, htDown = 3;
// The texts of the distinct labels met walking from the cell to the grid's
// edge, the later ones in front; the cell's name when none.
std::string CollectHeadTexts(const TReport &report, const TMainCell &cell, int direction);

// Detail names of the data cells of a report an analysis built: from the
// first data cell (row-major) to the grid's end each data cell is named by
// its head texts to the left followed by the text just above the block in
// its column, or with `headsAbove` by its head texts above followed by the
// text just left of the block in its row.
void NameDataCellsFromHeads(TReport &report, bool headsAbove);

} // namespace taskmodel
