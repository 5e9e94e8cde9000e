// Formulas spread over cell arrays: "[A1:A3]+[B1:B3]" stands for one
// formula per element, and the checked forms of the arrays' items.
//
// Stateless; only the reports handed in are read (ExpandCellArrayFormulas
// compiles on its report).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/reports/report.h"

namespace taskmodel {

inline constexpr const char *CellArrayLengthsDifferText = "表元数组维数不相等！";
inline constexpr const char *CellArrayInvalidText = "表元数组不合法！";
// Cell arrays one formula may hold.
inline constexpr int kMaxCellArrays = 201;

// The first "[" and the first "]" after it; false when either is missing.
bool FindBracketPair(std::string_view text, std::size_t &first, std::size_t &last);
// Both ends of "X:Y" name positions of the report (or of the report named
// before "->").
bool IsValidCellSpan(const TReport &report, std::string_view span);
// The cell names of an array's inner text: items separated by ",", spans
// "X:Y" spread row by row into their main positions; a cell of another
// report is named with its report. Items that name nothing add nothing.
// `hasEmpty` is set when an item is blank.
std::vector<std::string> ExpandCellArrayItems(const TReport &report, std::string_view items,
                                              bool &hasEmpty);
inline constexpr const char *CellArrayEndMissingText =
    "Head or tail or cell array missing!\r\n表元数组的首或尾表元缺失！";
inline constexpr const char *InvalidCellArrayText = "Invalidate Cell Array!";
inline constexpr const char *InvalidCellText = "Invalidate Cell!";
// The checked form of one array item: "X:Y" (or "X") gives the main
// positions of the block between head and tail, row by row, clipped to the
// grid; a cell of another report than `report` is named with its report.
// Raises CellArrayEndMissingText for a missing head or tail,
// InvalidCellArrayText when head and tail name different reports and
// InvalidCellText for a report or cell that does not exist. With `cells`
// the main cells come alongside the names. Nothing for an empty reference.
void CollectCellArray(const TReport &report, std::string_view reference,
                      std::vector<std::string> &names, std::vector<TMainCell *> *cells = nullptr);
// CollectCellArray for each "," separated piece; true when a piece was
// empty.
bool CollectCellArrays(const TReport &report, std::string_view references,
                       std::vector<std::string> &names, std::vector<TMainCell *> *cells = nullptr);
// One compiled formula per array element ("[A1:A3]+[B1:B3]" gives
// "A1+B1", "A2+B2", "A3+B3"); a formula without arrays is compiled as it
// is. Raises CellArrayLengthsDifferText when arrays of valid spans differ
// in length (else the shortest length serves) and CellArrayInvalidText for
// an empty array or more than kMaxCellArrays arrays. True when the list got
// a compiled formula.
bool ExpandCellArrayFormulas(TReport &report, std::string_view formula,
                             std::vector<std::string> &list);
// The expanded texts uncompiled, one per element of the first array; a
// shorter array keeps its last element. False for more than
// kMaxCellArrays arrays, and without allowGaps for an array holding an
// empty element or an empty array.
bool ExpandCellArrayTexts(const TReport &report, std::string_view formula,
                          std::vector<std::string> &list, bool allowGaps);

} // namespace taskmodel
