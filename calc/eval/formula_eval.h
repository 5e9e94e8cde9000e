// Evaluator of compiled formulas on a stack of value texts: the form report
// calculation, checks and the sheet run for the current unit and period.
//
// Every value on the stack is a text in its formula form: numbers in plain
// decimal notation (arithmetic results carry exactly eight decimals),
// quoted texts, dates between "#", TRUE, FALSE, NULL, the empty text, and
// operand tokens as written (cell names, cell arrays, "@-n" references),
// which are read only when an operator or a built-in needs their value. The
// single byte 3 is the abort value: a formula that reaches it stops and
// gives it as its result, except that a failure before the close of the
// formula's first IF call counts as a missing value.
//
// Evaluation never raises to its caller and never recurses on the shape of
// the compiled text: the stack is a vector, nested evaluations (clauses,
// formula texts) are bounded by a depth, and texts and cell ranges a
// formula builds are bounded in size, so a damaged or hostile compiled form
// gives the abort value.
//
// One TFormulaEvaluator serves one report and one evaluation context; it
// keeps no state between calls besides the depth of nested evaluations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc/eval/formula_eval_context.h"
#include "calc/eval/formula_eval_digits.h"

namespace calc {

inline constexpr char kAbortByte = '\x03';
inline constexpr std::string_view kAbortValue = "\x03";
// What converting a text that is no number gives in arithmetic.
inline constexpr double kNonNumber = 4294967040.0;
// Nested evaluations (clauses, formula texts) deeper than this abort.
inline constexpr int kMaxEvalDepth = 16;
// Texts a formula builds (REPT, joins, SUBSTITUTE) longer than this abort.
inline constexpr std::size_t kMaxFormulaText = 1 << 20;
// Period shifts beyond this many periods are cut to it.
inline constexpr double kMaxPeriodShift = 100000;
// Cell ranges of more positions than this abort.
inline constexpr std::int64_t kMaxRangePositions = 1 << 20;

// Raised inside the evaluator to stop a formula with the abort value.
struct TEvalAbort {};

// The next argument of a built-in's argument text (arguments joined by
// byte 1): skips one byte 1 at `pos`, takes the text up to the next byte 1
// or the end and leaves `pos` there; empty past the end.
std::string_view NextArg(std::string_view args, std::size_t &pos);

// A value's literal for a cell of that type and decimals (numbers rounded,
// texts quoted, dates "#yyyy-mm-dd#", logicals TRUE/FALSE).
std::string ValueToLiteral(char letter, int decimals, std::string_view value,
                           bool adjustedView = false);

// The stored text of a cell for an evaluation result.
std::string FormatResultForCell(char letter, int decimals, std::string_view value);

// A number with eight decimals, as arithmetic writes it.
std::string NumberText(double value);

// Cuts of a text by byte counts and positions (a Chinese character counts
// two) that never split a double-byte character: a cut that would fall
// inside one leaves that character out. Both evaluators cut through these.
std::string TextLeft(std::string_view text, std::int64_t n);
std::string TextRight(std::string_view text, std::int64_t n);
// n bytes from the 0-based start (a negative start counts as 0).
std::string TextMid(std::string_view text, std::int64_t start, std::int64_t n);
// The bytes TextMid(text, start, n) gives way to `insert`.
std::string TextReplace(std::string_view text, std::string_view insert, std::int64_t start,
                        std::int64_t n);

// x rounded half away from zero (or cut toward zero) at n decimals, n
// negative for tens, hundreds and so on. It works on the decimal value x
// shows with 15 significant digits, the figure a user reads, so 1.005
// rounds to 1.01 although its double lies just below. ROUND, TRUNC and INT
// of both evaluators round through it.
double RoundShownDecimal(double x, int n, bool truncate);

// Half away from zero, saturating at the 64-bit range.
std::int64_t RoundHalfAway(double x);

// The report a reference names before "->" (through the task's report
// list), or the given one; nullptr when the task has no such report.
IFormulaReport *ReportOfReference(IFormulaReport &report, std::string_view ref);

// Adds every "@-" token of a compiled formula (the previous-period
// references a batch calculation caches per unit).
void PriorReferencesOf(std::string_view compiled, std::vector<std::string> &refs);

// One token of a compiled formula split in advance, with its cell
// resolved, for formulas evaluated many times (cells in batch runs, checks
// over many rows).
struct TExpItem {
  enum : std::uint8_t {
    Operator = 1, // "<=", "<>", ">=" stored as "L", "N", "G"
    Open = 2,
    Close = 3,
    Constant = 4,
    Cell = 5,
    Array = 6,
    Prior = 7,
    SumIf = 8, // clauses: Text is the clause body up to "%)%"
    CountIf = 9,
    MaxIf = 10,
  };
  std::uint8_t Kind = Constant;
  std::string Text;
  IFormulaReport *Report = nullptr; // cells: nullptr when the report is missing
  std::string CellName;             // cells: upper-case name without report
};

struct TNumericForm;

struct TExpList {
  char TypeLetter = 0;
  bool HasIf = false;
  std::vector<TExpItem> Items;
  // The list as a program over numbers, where it has one.
  std::shared_ptr<TNumericForm> Numeric;
};

// The token list of a compiled formula of the report; empty for an empty
// text.
TExpList TokenizeCompiledFormula(IFormulaReport &report, std::string_view compiled);

// Formulas of number constants and cells joined by arithmetic,
// comparisons, logic and IF, with an N, I, L or untyped result, run over
// numbers while the context keeps cells (batch runs): cells are read
// through their kept slots, found once per keeping. The program gives up
// (false, nothing written) wherever the token list would meet anything
// but a number, a missing value as an operand of "+", "-", "*", a
// logical where one is asked for, or a failure; the list then runs as
// before. Otherwise `result` is what EvaluateTokens gives.
std::shared_ptr<TNumericForm> MakeNumericForm(const TExpList &list);
bool EvaluateNumericForm(const TExpList &list, IFormulaEvalContext &context, std::string &result);
// The same, with `stored` set to FormatResultForCell(letter, decimals,
// result).
bool EvaluateNumericCell(const TExpList &list, IFormulaEvalContext &context, char letter,
                         int decimals, std::string &stored);
// A computed number as a numeric cell keeps it: its digits, rounded at
// the cell's places, `Places` of them after the point and none of those a
// trailing zero; never a negative zero.
struct TCellNumber {
  std::uint64_t Digits = 0;
  int Places = 0;
  bool Negative = false;
};
// The same, where a computed number for a numeric cell comes as its digits
// (isNumber true, `stored` untouched): AppendCellNumber writes the text
// `stored` would hold.
bool EvaluateNumericCell(const TExpList &list, IFormulaEvalContext &context, char letter,
                         int decimals, std::string &stored, TCellNumber &number, bool &isNumber);
void AppendCellNumber(const TCellNumber &n, std::string &text);
// The bytes a numeric field with `decimals` places stores for that text
// where the text is a plain number it takes as it stands (not zero, at most
// 15 whole and 15 significant digits, at most `decimals` places): the
// digits with the places filled up with zeros. Their count in `fixed` (room
// for 18 bytes and the decimals); 0 for any other number.
std::size_t CellNumberFixedChars(const TCellNumber &n, int decimals, char *fixed);
// The same, with `isTrue` set to whether `result` is "TRUE".
bool EvaluateNumericTruth(const TExpList &list, IFormulaEvalContext &context, bool &isTrue);
// Makes the literal of a kept cell's reading, as formulas read it.
void MakeKeptLiteral(TKeptCell &kept, IFormulaEvalContext &context);
// The same for a reading whose literal is the stored number given (the
// value padded to its cell's places).
void MakeKeptNumberLiteral(TKeptCell &kept, std::string_view literal);
// The same where the literal's digits were read with it (in line, in
// formula_eval_digits.h).

class TFormulaEvaluator {
public:
  TFormulaEvaluator(IFormulaReport &report, IFormulaEvalContext &context);
  ~TFormulaEvaluator();
  TFormulaEvaluator(const TFormulaEvaluator &) = delete;
  TFormulaEvaluator &operator=(const TFormulaEvaluator &) = delete;

  // The result text of a compiled formula; the abort value when it fails.
  std::string EvaluateFormula(std::string_view compiled);
  // The result formatted for a cell of the formula's type with `decimals`;
  // empty for an empty result.
  std::string EvaluateWithDecimals(std::string_view compiled, int decimals);
  std::string EvaluateToText(std::string_view compiled) {
    return EvaluateWithDecimals(compiled, 8);
  }
  // The result over a token list: cells are read as they are pushed, and
  // missing values travel as the empty text (an N formula without value
  // gives the empty text).
  std::string EvaluateTokens(const TExpList &list);
  // Compiles quietly, then EvaluateToText; the abort value when there is no
  // compiler or the text does not compile.
  std::string EvaluateSourceText(std::string_view text);

  // Operand conversions.
  std::string ArgAsText(std::string_view token);
  std::string ArgAsLiteral(std::string_view token);
  double ArgAsNumber(std::string_view token);
  std::string ArgAsLogical(std::string_view token);
  // The literal of a cell reference (with or without report prefix); empty
  // when it names no cell.
  std::string CellRefValue(std::string_view name);
  std::string CellLiteral(IFormulaReport &report, std::string_view upperName);
  // A previous-period token "@-n" name, as a literal or as its value text.
  std::string PriorPeriodValue(std::string_view token, bool literal);
  // A cell of the report n periods back (n negative: ahead); NULL for a
  // variable-length table and for a missing return or value.
  std::string PriorCellValue(IFormulaReport &report, std::string_view upperName, int n,
                             bool literal);
  // The literals of a cell array, column by column; false when the array
  // cannot be read.
  bool ExpandCellArray(std::string_view range, std::vector<std::string> &values);
  // Appends the numbers arithmetic reads from the literals of a cell
  // array (ExpandCellArray); false when the array cannot be read or a
  // literal is no number.
  bool ArrayNumbers(std::string_view range, std::vector<double> &values);
  // The report a reference names before "->", or this one; nullptr when the
  // task has no report of that name.
  IFormulaReport *ReportOfReference(std::string_view ref);

  // A built-in by catalogue number over its argument text.
  std::string CallBuiltin(int number, std::string_view args);

  IFormulaReport &Report() { return report_; }
  IFormulaEvalContext &Context() { return context_; }

  // A nested evaluation on another report (clauses) or formula text; aborts
  // beyond kMaxEvalDepth.
  std::string EvaluateNested(IFormulaReport &report, std::string_view compiled);

private:
  struct TToken {
    std::string_view Text;
    std::size_t End = 0; // offset after the token in the compiled text
  };
  struct TSlot;
  struct TScratch;
  class TRun;

  std::string Conditional(std::string_view kind, std::string_view body);
  // CellRefValue and CellLiteral, and for a stored number the number
  // arithmetic reads from it (isNumber).
  std::string CellRefValue(std::string_view name, double &number, bool &isNumber);
  std::string CellLiteral(IFormulaReport &report, std::string_view upperName, double &number,
                          bool &isNumber);
  // The literal of a data cell's reading (and the number of a stored one).
  std::string ReadingLiteral(TCellReading &&reading, double &number, bool &isNumber);
  // Hands every cell of a cell array to `visit` (Expect(count) first); false
  // when the array cannot be read or `visit` says stop.
  template <typename F> bool WalkCellArray(std::string_view range, F &&visit);

  IFormulaReport &report_;
  IFormulaEvalContext &context_;
  int depth_ = 0;
  // Stacks of the thread's finished runs, kept for its next runs (a run
  // inside a run takes its own).
  static std::vector<std::unique_ptr<TScratch>> &ThreadSpares();
};

} // namespace calc
