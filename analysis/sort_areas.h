// Sort areas of fixed statistics tables: each area's rows (or columns) are
// shown in the order of its keys. Sorting moves no value: every main cell
// of the area gets the text that belongs at its place as its sort text,
// and the report switches to the sorted display, in which the sheet shows
// those texts.
#pragma once

#include <vector>

namespace taskmodel {
class TReport;
struct TRect;
struct TSortinforItem;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *SortOnlyFixedText = "只有固定分析表才支持排序!";
inline constexpr const char *BadSortColText = "排序关键字列号非法";
inline constexpr const char *BadSortRowText = "排序关键字行号非法";
inline constexpr const char *BadSortAreaText = "排序区域不合法!";

// A fixed statistics table (kind 2, a TFormatCal) with at least one area.
bool HasSortAreas(const taskmodel::TReport &report);
// Sorts every area in order and switches the sorted display on; raises
// "在对报表<name>排序时出现以下错误:" with the fault (areas sorted before
// keep their texts). A report without areas is left as it is.
void SortAnalyseTable(taskmodel::TReport &report);
// The first area holding the grid position; nullptr when none.
const taskmodel::TSortinforItem *SortAreaOfCell(const taskmodel::TReport &report, int row, int col);
// The areas' rectangles, for the sheet's outlines.
std::vector<taskmodel::TRect> SortAreaRects(taskmodel::TReport &report);

} // namespace analysis
