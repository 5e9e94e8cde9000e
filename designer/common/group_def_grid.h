// The layout of a statistics-group grid: the group columns' head over the
// first two rows and the split head cell naming the group key and the
// indicators. No window calls it yet; it lays out a grid it is given.
#pragma once

namespace designer::model {
class TRPdatagrid;
}

namespace designer::common {

inline constexpr const char *GroupHeadText = "-";
inline constexpr const char *GroupColumnText = "分组";
inline constexpr const char *GroupKeyLabel = "组标识";
inline constexpr const char *GroupIndicatorLabel = "指标名";

// Rows and columns from 1. With more than two columns (and two rows to hold
// the head): column 1 merged over rows 1-2, row 1 merged from column 2 to
// the last showing "-", row 2 showing "分组1", "分组2", … from column 2.
// Always: row 1 60 pixels high, column 1 150 wide, and cell (1,1) a
// diagonal cell with one black solid 1-pixel line from its top-left to its
// bottom-right corner, "组标识" at 0.45, 0.175 and "指标名" at 0.22, 0.65 of
// the cell. A merge the grid refuses (blocks cutting across the head, or a
// locked task's data cells, which shows its message) leaves the head's
// texts unwritten.
void InitGroupDefGrid(model::TRPdatagrid &grid);

} // namespace designer::common
