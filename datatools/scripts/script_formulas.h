// The script editor's formulas for destination cells: the type a formula
// must give for a cell, and one formula spread over several cells of a
// column or a row, where "$" stands for each cell's own row number (a
// column of cells) or column letters (a row of cells), and "($+k)" or
// "($-k)" for the row or column k after or before it. "$" inside double
// quotes is text.
#pragma once

#include <string>
#include <vector>

namespace datatools {

inline constexpr const char *IllegalCellText = "非法表元：";
inline constexpr const char *TwoCellsNeededText = "目的表元必须为两个或者两个以上！";
inline constexpr const char *ColumnOrRowText = "必须选择一列或者一行的表元";

// Whether a condition's result holds: "TRUE" (the engine's word) or "T"
// (a logical field's), in any case.
bool LogicalResultHolds(const std::string &result);

// Why a formula of the type letter cannot feed a cell of that type; empty
// when it can.
std::string FormulaTypeRefusal(char cellType, char formulaType);

// The formula for each of the cells, in their order. Raises with the texts
// above.
std::vector<std::string> ExpandCellFormula(const std::string &formula,
                                           const std::vector<std::string> &cells);

} // namespace datatools
