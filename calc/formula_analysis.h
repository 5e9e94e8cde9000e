// Small routines that take formulas apart for other subsystems: the two
// sides of a check formula, the cells a sum adds up (and which of them it
// subtracts), the total-and-parts relation of the rounding balance, the
// parts of a percentage indicator, the cells of an array, a period code cut
// to a coarser kind and a few text tests. Routines that compile or report
// go through the caller's compiler, in its quiet and raise modes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calc/compiler/formula_context.h"

namespace calc {

class TFormulaCompiler;
class TFormulaEvaluator;

struct TComparisonSides {
  bool Ok = false;
  std::string LeftText, LeftCode, RightText, RightCode;
};

// Splits a check formula at its comparison (">=", ">" outside "->", "<=",
// "<", "=", the first that the text holds) and compiles both sides.
TComparisonSides SplitComparison(TFormulaCompiler &compiler, IFormulaReport &report,
                                 std::string_view text);

// The cells a compiled formula adds and subtracts, in order of appearance,
// subtracted ones with "-" in front; false unless the formula only adds and
// subtracts cells, cell arrays inside SUM and SUM calls. A subtracted
// bracket subtracts every term in it.
bool CollectSumTerms(IFormulaReport &report, std::string_view compiled,
                     std::vector<std::string> &terms);

struct TBalanceRelation {
  bool Ok = false;
  std::string Total; // "report->cell"
  std::string Other; // the text of the other side
  std::string Operator;
};

// The total cell and its summands ("report->cell", subtracted ones with "-")
// of a check formula the rounding balance keeps; false for a relation that
// only repeats the total cell's own formula or that has no total cell.
TBalanceRelation SplitBalanceRelation(TFormulaCompiler &compiler, IFormulaReport &report,
                                      std::string_view text, std::vector<std::string> &items);

struct TPercentageParts {
  bool Ok = false;
  std::string Numerator, Denominator;
  double Factor = 1;
};

// "Exp1 / Exp2" or "Exp1 / Exp2 * 100"; other forms are reported.
TPercentageParts SplitPercentageFormula(TFormulaCompiler &compiler, std::string_view text);

// The main cells of an array "A1:B3" (ends may carry "report->"), row by
// row, each once; with `prefixes` each with the left end's report prefix.
// An end that is no grid address is reported and gives false.
bool ExpandCellArray(TFormulaCompiler &compiler, IFormulaReport &report, std::string_view array,
                     std::vector<std::string> &cells, bool prefixes = false);
// Arrays joined by ","; the list is emptied when one fails.
bool ExpandCellArrayList(TFormulaCompiler &compiler, IFormulaReport &report,
                         std::string_view arrays, std::vector<std::string> &cells,
                         bool prefixes = false);

// The cells of a range "REPORT->CELL:REPORT->CELL" of one report whose
// row numbers ascend, as "report->cell": rows from the first to the last,
// in each row from the smaller column on until a place holds no data cell;
// false (an empty list) for any other range.
bool ExpandNamedCellRange(IFormulaReport &report, std::string_view range,
                          std::vector<std::string> &cells);

// A period code of one kind cut to a coarser kind: year "yyyy----",
// quarter "yyyy0q--" (from months, half-months and ten-day periods), month
// and half-year keep their part; finer targets keep the code; empty for a
// code that is not 8 characters long or an unknown target.
std::string TruncatePeriodCode(std::string_view code, int sourceKind, int targetKind);

bool HasPriorPeriodRef(std::string_view text);
// A "[" outside quotes followed by neither a blank nor a digit.
bool HasBracketName(std::string_view text);
// Every mark of two bytes 2 replaced by the number, or by its column
// letters.
std::string FillPlaceholder(std::string_view text, int number, bool asNumber);

// The stored cell text of a formula's result, with two decimals.
std::string EvaluateFormulaAsCellText(TFormulaEvaluator &evaluator, std::string_view compiled);

// A main data cell whose formula only adds and subtracts cells.
bool IsSumOnlyCell(IFormulaReport &report, std::string_view name);
// The sum-only cells of the report that take part in the rounding balance,
// in grid order; with `fullNames` as "report->cell".
void CollectAdjustCells(IFormulaReport &report, std::vector<std::string> &names, bool fullNames);

} // namespace calc
