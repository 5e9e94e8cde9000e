// Formula compiler: turns the formula text of one report into the stored
// compiled formula, the form report files keep and both programs read:
//
//   byte 0       result type letter (I N C D L M G X *)
//   then         tokens in postfix order, each preceded by byte 1
//   a call       "(", its argument tokens, the function number, ")"
//   a clause     "(SUMIF;" | "(MAXIF;" | "(COUNTIF;", byte 1, report text,
//                byte 1, ";", byte 1, [value formula, byte 1, ";", byte 1,]
//                condition formula, then "%)%" (inner formulas complete,
//                with their own type letters)
//
// A failed compile gives the empty text (calculation items, tokens, clauses,
// blank text) or the single byte 3 (postfix pass); callers treat a result
// whose first byte is below the blank as failed.
//
// One TFormulaCompiler holds the compile state of one open task: the report
// being compiled, the formula's name, the clauses cut from the text and the
// message switches. It is not reentrant except through its own nested
// compiles (clauses, PC texts), which save and restore that state. Messages
// go to the sink the owner gives; in raise mode the first message is raised
// as rtl::Exception instead.
//
// With DesignerRules on it compiles as the design program checks a formula
// before storing it: the same tokens, catalogue and codes, with these
// refusals added (the runtime reads what the designer stored, so it stays
// the more lenient one): an array only as a function's argument and only
// over data cells; no cell of another report in list queries nor in a
// single-report task; a cell of another report only of a fixed table, an
// information table or a view; a clause only over a variable-length table.
// A previous period's cell is refused only in variable-length tables, and
// messages name the formula's text and report, under "公式检查".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/compiler/formula_context.h"
#include "taskmodel/formula/function_catalogue.h"

namespace calc {

inline constexpr char kCompileAbort = '\x03';
inline constexpr char kTokenSeparator = '\x01';

// True for a compiled formula that reports a failed compile.
inline bool IsFailedCompile(std::string_view code) {
  return code.empty() || static_cast<unsigned char>(code[0]) < ' ';
}

// Period prefix of a clause's report: "@-n" (n periods back) or "m@", "q@",
// "y@" (relative to the current month, quarter, year).
struct TPeriodPrefix {
  std::int32_t Offset = 0;
  bool Relative = false;
  std::uint8_t Kind = 0; // 1 m, 2 q, 0 y
};

// The report name without its prefix; the prefix goes to `prefix`.
std::string ParsePeriodPrefix(std::string_view text, TPeriodPrefix &prefix);

// Equal letters, I with N, or "*" on either side.
bool TypesCompatible(char a, char b);

class TFormulaCompiler {
public:
  explicit TFormulaCompiler(IFormulaErrorSink *sink,
                            std::span<const std::string_view> catalogue = taskmodel::FuncTexts);

  std::string CompileFormulaText(IFormulaReport *report, std::string_view formulaName,
                                 std::string_view text);
  // Messages off for the call; any exception gives the byte 3.
  std::string CompileFormulaTextQuiet(IFormulaReport *report, std::string_view formulaName,
                                      std::string_view text);
  // The tokens of a formula of the report; nothing after an error. With
  // fold on, unary minus becomes "~" and "@-n cell" and "cell:cell" become
  // one token each.
  std::optional<std::vector<std::string>> TokenizeFormula(IFormulaReport *report,
                                                          std::string_view formulaName,
                                                          std::string_view text, bool fold);
  // The text with the calculation items of the report's task expanded (the
  // text as given for a report without task); nothing after an error,
  // which is reported.
  std::optional<std::string> ExpandCalcItems(IFormulaReport *report, std::string_view formulaName,
                                             std::string_view text);
  // The conditional clauses (SUMIF, MAXIF, COUNTIF) that the last
  // TokenizeFormula cut out of its text, in order; in its tokens a
  // placeholder number stands for each.
  const std::vector<std::string> &ConditionalClauses() const { return clauses_; }
  // Puts clauses back in place of the placeholders of a token list, in
  // order: the texts of ConditionalClauses, or what the caller made of them.
  static void RestoreConditionalClauses(std::vector<std::string> &tokens,
                                        const std::vector<std::string> &clauses);
  // The formula text of a calculation item with its own items expanded;
  // "\"@code\"" for the name code when the task has no such item; empty
  // when it cannot be expanded.
  std::string CalcItemFormulaText(IFormulaTask &task, std::string_view name);

  void ShowFormulaError(const std::string &message);
  // The report and formula name later messages are framed with, as a
  // compile of that formula sets them (for checks reporting beside it).
  void SetMessageFrame(IFormulaReport *report, std::string_view formulaName) {
    report_ = report;
    formulaName_ = std::string(formulaName);
  }
  // A message box of its own caption; quiet and raise modes apply.
  void ShowCaptionedMessage(const std::string &caption, const std::string &text);

  bool MessagesOn = true;
  bool RaiseMode = false;
  bool DesignerRules = false;
  // With DesignerRules: told of every cell of another report a formula
  // reads, so the design program can list them for its cycle search.
  IFormulaReferenceLog *ReferenceLog = nullptr;

  // Raise mode for one scope.
  class TRaiseModeScope {
  public:
    explicit TRaiseModeScope(TFormulaCompiler &c) : c_(c), saved_(c.RaiseMode) {
      c.RaiseMode = true;
    }
    ~TRaiseModeScope() { c_.RaiseMode = saved_; }
    TRaiseModeScope(const TRaiseModeScope &) = delete;
    TRaiseModeScope &operator=(const TRaiseModeScope &) = delete;

  private:
    TFormulaCompiler &c_;
    bool saved_;
  };

private:
  struct TCellRef;
  struct TClassified;
  struct TItem;
  struct TPostfix;
  class TStateScope;

  // Refused: a cycle or an oversized expansion, already reported.
  enum class TExpandResult { Done, Failed, Refused };
  // One expansion: the items being expanded (to find cycles) and the items
  // already expanded (each is expanded once, however often it is used).
  struct TExpandState {
    std::vector<std::string> Visiting;
    std::map<std::string, std::string> Expanded;
  };
  TExpandResult ExpandCalcItems(IFormulaTask &task, std::string &text, TExpandState &state);
  std::optional<std::string> CalcItemFormulaTextImpl(IFormulaTask &task, std::string_view name,
                                                     TExpandState &state);
  std::string CutConditionalClauses(std::string_view text);
  bool NormaliseDateToken(std::string &token);
  TCellRef CellTypeOfName(IFormulaReport *report, std::string_view name);
  TCellRef CellRefType(std::string_view text);
  TClassified ClassifyToken(std::string_view token);
  bool IsMainDataCell(std::string_view token, std::string &prefix);
  bool CheckPcCalls(const std::vector<std::string> &tokens);
  bool CheckCellArrayTypes(const std::string &token);
  std::string CompilePostfix(const std::vector<std::string> &tokens);
  std::string CompileConditionalClause(const std::string &clause);
  // The compiled formula with its clauses compiled in place of their
  // placeholders; empty when a clause fails.
  std::string InsertConditionalClauses(const std::string &result);
  void ShowBox(const std::string &caption, const std::string &text);
  bool FormulaNameAllowsOtherReports() const;
  // The message framed as the design program frames it.
  std::string DesignerMessage(const std::string &message) const;
  // With DesignerRules: the text the lexer read, quoted in its messages
  // (empty while a clause placeholder stands in it).
  std::string QuotedSource(std::string_view head, std::string_view tail,
                           std::string_view plain) const;
  bool SingleReportTask() const;

  IFormulaErrorSink *sink_;
  std::span<const std::string_view> catalogue_;
  IFormulaReport *report_ = nullptr;
  std::string formulaName_;
  std::vector<std::string> clauses_;
  int clauseDepth_ = 0;
  std::string lexedText_; // the text after clause cutting, for messages
};

} // namespace calc
