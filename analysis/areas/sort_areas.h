// Sort areas of fixed statistics tables: each area's rows (or columns) are
// shown in the order of its keys. Sorting moves no value: every main cell
// of the area gets the text that belongs at its place as its sort text,
// and the report switches to the sorted display, in which the sheet shows
// those texts.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "taskmodel/analysis/analysis_objects.h"

namespace taskmodel {
class TReport;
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

// --- Editing the areas ------------------------------------------------------------------------

inline constexpr const char *SortKeyCaption = "排序关键字";
inline constexpr const char *DeleteSortAreaQuestion = "你确定要删除此排序区域吗?";

// The bounding rectangle of the selected grid positions when more than one
// is selected; (-1, -1, -1, -1) otherwise and while head or tail cells are
// selected.
taskmodel::TRect SelectedBlock(const taskmodel::TReport &report);
// The first area holding a cell of the rectangle (rows top to bottom,
// columns left to right); nullptr when none.
const taskmodel::TSortinforItem *SortAreaInRect(const taskmodel::TReport &report,
                                                const taskmodel::TRect &rect);
// A fixed statistics table where either the current cell lies in an area
// (no block selected) or a selected block touches none.
bool CanEditSortArea(const taskmodel::TReport &report);
// A fixed statistics table, no block selected, the current cell in an area.
bool CanDeleteSortArea(const taskmodel::TReport &report);
// Removes the area under the current cell; whether one was removed.
bool DeleteSortArea(taskmodel::TReport &report);

// Column letters (A .. Z, AA ..) or, by row, 1-based row numbers.
std::string SortPositionName(int index, bool byRow);

// What the sort-key dialog edits: the primary and optional secondary key
// by their position names, and the direction. Confirm checks the texts and
// writes the area only when they pass.
class TSortOptionModel {
public:
  explicit TSortOptionModel(const taskmodel::TSortinforItem &area);

  // (name, grid index) of the area's columns, or rows by row.
  std::vector<std::pair<std::string, int>> Positions() const;
  std::string PrimaryCaption() const;
  std::string SecondaryCaption() const;
  // Flips the direction: the first position becomes the primary key and
  // the secondary key is emptied.
  void SetByRow(bool byRow);
  // The first failing check's message; empty when Area holds the keys.
  std::string Confirm();

  taskmodel::TSortinforItem Area;
  bool ByRow = false;
  std::string Primary;
  bool PrimaryDescending = false;
  std::string Secondary; // may be empty
  bool SecondaryDescending = false;

private:
  int IndexOfName(const std::string &name) const;
};

// Edits the area under the current cell, or a new one over the selected
// block, through `show` (true on OK). On OK the area is written (a new one
// appended), the report marked changed and its sorted display switched
// off; whether that happened.
bool EditSortArea(taskmodel::TReport &report,
                  const std::function<bool(TSortOptionModel &model)> &show);
// The sort areas' states of the report for the main window: can edit, can
// delete.
std::pair<bool, bool> SortAreaStates(const taskmodel::TReport &report);

} // namespace analysis
