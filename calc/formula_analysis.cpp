/*
 * Takes formulas apart for callers that need their structure: the sides of a comparison, the
 * signed cells of a sum, the cells of a range, the parts of a percentage. The two relation
 * splitters cut the text at its operator and compile the sides quietly. CollectSumTerms reads a
 * compiled form and expands the arrays in SUM through ExpandCellArrayList; SplitBalanceRelation,
 * IsSumOnlyCell and CollectAdjustCells build on it. No state is kept here between calls; results
 * go into return values or the caller's vectors.
 */
#include "calc/compiler/formula_analysis.h"

#include <algorithm>
#include <cmath>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace calc {

namespace {

IFormulaReport *AnalysisReportOf(IFormulaReport &report, std::string_view ref) {
  return ReportOfReference(report, ref);
}

// The part after "->", trimmed and in upper case: "Rep->b3 " gives "B3". A reference without "->"
// is taken whole.
std::string AnalysisCellPart(std::string_view ref) {
  std::size_t sep = ref.find("->");
  return gbk::UpperCase(rtl::Trim(sep == std::string_view::npos ? ref : ref.substr(sep + 2)));
}

// A main cell of this or another report.
bool IsReportCell(IFormulaReport &report, std::string_view ref) {
  IFormulaReport *r = AnalysisReportOf(report, ref);
  return r && r->LookupCell(AnalysisCellPart(ref)).Kind == TCellInfo::MainCell;
}

// Terms carry their sign as a leading "-", so negating twice gives the term back: A1, -A1, A1.
std::string NegatedTerm(const std::string &term) {
  return term.starts_with("-") ? term.substr(1) : "-" + term;
}

// Column letters and a row number; false for any other text.
bool ParseGridAddress(std::string_view text, int &col, int &row) {
  std::size_t i = 0;
  col = 0;
  while (i < text.size() &&
         ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
    // Letters count in base 26 with A as 1, not 0: "AB12" gives 1 * 26 + 2 = 28 for the column and
    // 12 for the row.
    col = col * 26 + (gbk::AsciiUpper(text[i]) - 'A' + 1);
    // At most four letters and seven digits are taken, which keeps both numbers well inside an
    // int.
    if (++i > 4)
      return false;
  }
  if (i == 0 || i == text.size() || text.size() - i > 7)
    return false;
  row = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    row = row * 10 + (text[i] - '0');
  }
  return row > 0;
}

} // namespace

TComparisonSides SplitComparison(TFormulaCompiler &compiler, IFormulaReport &report,
                                 std::string_view text) {
  TComparisonSides r;
  std::size_t at = std::string_view::npos;
  std::size_t len = 0;
  // ">=" is looked for first, as the search for a bare ">" would stop at its first half and leave
  // the "=" to the right side.
  if ((at = text.find(">=")) != std::string_view::npos) {
    len = 2;
  } else {
    for (std::size_t i = 1; i < text.size(); ++i) {
      // The ">" of "->" belongs to a report reference: in "Rep->A1>B1" only the one at index 7
      // counts.
      if (text[i] == '>' && text[i - 1] != '-') {
        at = i;
        len = 1;
        break;
      }
    }
    // "<=" stands before "<" and "=" for the same reason as ">=" above: either of them would match
    // only half of it.
    for (std::string_view op : {"<=", "<", "="}) {
      if (at != std::string_view::npos)
        break;
      if ((at = text.find(op)) != std::string_view::npos)
        len = op.size();
    }
  }
  if (at == std::string_view::npos)
    return r;
  r.LeftText = std::string(text.substr(0, at));
  r.RightText = std::string(text.substr(at + len));
  r.LeftCode = compiler.CompileFormulaTextQuiet(&report, "", r.LeftText);
  r.RightCode = compiler.CompileFormulaTextQuiet(&report, "", r.RightText);
  r.Ok = !IsFailedCompile(r.LeftCode) && !IsFailedCompile(r.RightCode);
  return r;
}

// The postfix form is read into a stack of term lists, so that a minus
// applies to everything its operand adds up.
bool CollectSumTerms(IFormulaReport &report, std::string_view compiled,
                     std::vector<std::string> &terms) {
  if (IsFailedCompile(compiled))
    return false;
  struct TEntry {
    std::vector<std::string> Terms;
    bool Mark = false;   // "(" of a call
    bool Single = false; // one cell or array token
    bool Array = false;  // an array token: only SUM takes it
  };
  std::vector<TEntry> stack;
  // Position 0 holds the result type; the tokens after it are separated by bytes of value 1.
  std::size_t pos = 1;
  while (pos < compiled.size()) {
    if (compiled[pos] == '\x01') {
      ++pos;
      continue;
    }
    std::size_t end = std::min(compiled.find('\x01', pos), compiled.size());
    std::string tok(compiled.substr(pos, end - pos));
    pos = end;
    if (tok == "+" || tok == "-") {
      if (stack.size() < 2 || stack.back().Mark || stack.back().Array ||
          stack[stack.size() - 2].Mark || stack[stack.size() - 2].Array)
        return false;
      // The tokens A1, B1, C1, +, - (A1 minus the sum of B1 and C1) first merge into {A1} and {B1,
      // C1}, then into {A1, -B1, -C1}.
      TEntry right = std::move(stack.back());
      stack.pop_back();
      for (std::string &t : right.Terms)
        stack.back().Terms.push_back(tok == "-" ? NegatedTerm(t) : t);
      stack.back().Single = false;
    } else if (tok == "~") {
      if (stack.empty() || stack.back().Mark || stack.back().Array)
        return false;
      for (std::string &t : stack.back().Terms)
        t = NegatedTerm(t);
      stack.back().Single = false;
    } else if (tok == "(") {
      stack.push_back({{}, true, false, false});
    } else if (tok == ")") {
      // Only SUM (number 0) of cells and arrays.
      if (stack.size() < 2 || stack.back().Mark ||
          stack.back().Terms != std::vector<std::string>{"0"})
        return false;
      // A call is compiled as "(", its arguments, the function number and ")", so the number lies
      // on top here, with the arguments between it and the mark.
      stack.pop_back();
      TEntry call;
      std::vector<TEntry> args;
      while (!stack.empty() && !stack.back().Mark) {
        args.insert(args.begin(), std::move(stack.back()));
        stack.pop_back();
      }
      if (stack.empty())
        return false;
      stack.pop_back();
      for (TEntry &arg : args) {
        if (!arg.Single)
          return false;
        const std::string &t = arg.Terms[0];
        if (t.find(':') != std::string::npos) {
          // A compiler with messages off, so that a bad array is answered with false and not with
          // an error shown to the user.
          TFormulaCompiler quiet(nullptr);
          quiet.MessagesOn = false;
          std::vector<std::string> cells;
          if (!ExpandCellArrayList(quiet, report, t, cells, t.find("->") != std::string::npos))
            return false;
          call.Terms.insert(call.Terms.end(), cells.begin(), cells.end());
        } else if (IsReportCell(report, t)) {
          call.Terms.push_back(t);
        } else {
          return false;
        }
      }
      // The call enters the stack with Single unset, as merged sums do, so SUM refuses either of
      // them as an argument, while a SUM may still be added or subtracted.
      stack.push_back(std::move(call));
    } else if (tok.find(':') != std::string::npos) {
      stack.push_back({{tok}, false, true, true});
    } else if (tok == "0" && !stack.empty() && !stack.back().Mark) {
      stack.push_back({{tok}, false, false, false}); // a function number
    } else if (IsReportCell(report, tok)) {
      stack.push_back({{tok}, false, true, false});
    } else {
      return false;
    }
  }
  if (stack.size() != 1 || stack[0].Mark || stack[0].Array)
    return false;
  // The caller's list is touched only here, so a failure leaves it as it was.
  terms.insert(terms.end(), stack[0].Terms.begin(), stack[0].Terms.end());
  return true;
}

namespace {

bool SameItems(const std::vector<std::string> &a, const std::vector<std::string> &b) {
  if (a.size() != b.size())
    return false;
  for (const std::string &x : a)
    if (std::find(b.begin(), b.end(), x) == b.end())
      return false;
  return true;
}

std::string PrefixedRef(IFormulaReport &report, std::string_view ref) {
  std::string r(rtl::Trim(ref));
  if (r.find("->") == std::string::npos)
    r = report.Name() + "->" + r;
  return r;
}

std::string StrippedSide(std::string_view side) {
  std::string s = rtl::Trim(side);
  if (!s.empty() && s[0] == '-')
    s = rtl::Trim(s.substr(1));
  return s;
}

} // namespace

TBalanceRelation SplitBalanceRelation(TFormulaCompiler &compiler, IFormulaReport &report,
                                      std::string_view text, std::vector<std::string> &items) {
  TBalanceRelation r;
  std::size_t at = text.find('=');
  std::size_t len = 1;
  if (at != std::string_view::npos) {
    // For "<=" and ">=" the find has landed on the second character: in "A1<=B1" the position goes
    // from 3 back to 2 and the operator is two long.
    if (at > 0 && (text[at - 1] == '<' || text[at - 1] == '>')) {
      --at;
      len = 2;
    }
  } else if ((at = text.find('<')) == std::string_view::npos) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '>' && (i == 0 || text[i - 1] != '-')) {
        at = i;
        break;
      }
    }
  }
  if (at == std::string_view::npos)
    return r;
  std::string op(text.substr(at, len));
  std::string left(text.substr(0, at)), right(text.substr(at + len));
  std::string leftCell = StrippedSide(left), rightCell = StrippedSide(right);
  bool leftIsCell = IsReportCell(report, leftCell);
  bool rightIsCell = IsReportCell(report, rightCell);
  if (leftIsCell && rightIsCell) {
    r.Ok = true;
    r.Total = PrefixedRef(report, left);
    r.Other = right;
    r.Operator = op;
    items.push_back(PrefixedRef(*AnalysisReportOf(report, rightCell), rightCell));
    return r;
  }
  if ((leftIsCell && rtl::Trim(right) == "0") || (rightIsCell && rtl::Trim(left) == "0"))
    return r;
  std::string leftCode = compiler.CompileFormulaTextQuiet(&report, "", left);
  std::string rightCode = compiler.CompileFormulaTextQuiet(&report, "", right);
  if (IsFailedCompile(leftCode) || IsFailedCompile(rightCode))
    return r;
  // Relates a cell to a side that is a plain sum. r and items are written only after the last
  // test, so a failed attempt leaves r.Ok unset and adds nothing.
  auto relate = [&](const std::string &cell, const std::string &otherText,
                    const std::string &otherCode, const std::string &relOp) {
    std::vector<std::string> terms;
    if (!CollectSumTerms(report, otherCode, terms))
      return false;
    IFormulaReport *cellReport = AnalysisReportOf(report, cell);
    std::vector<std::string> own;
    auto formula = cellReport->CellCompiledFormula(AnalysisCellPart(cell));
    if (formula && CollectSumTerms(*cellReport, *formula, own) && SameItems(terms, own))
      return false; // the relation only repeats the cell's own formula
    r.Ok = true;
    r.Total = PrefixedRef(report, cell);
    r.Other = otherText;
    r.Operator = relOp;
    for (const std::string &t : terms) {
      bool minus = t.starts_with("-");
      std::string name = minus ? t.substr(1) : t;
      if (name.find("->") == std::string::npos)
        name = report.Name() + "->" + name;
      items.push_back(minus ? "-" + name : name);
    }
    return true;
  };
  if (leftIsCell && relate(leftCell, right, rightCode, op))
    return r;
  if (rightIsCell) {
    // A total on the right is reported as if it stood on the left, so the operator turns round:
    // "A1+B1<C1" gives total C1, operator ">" and other side "A1+B1".
    std::string mirrored = op == "<"    ? ">"
                           : op == ">"  ? "<"
                           : op == "<=" ? ">="
                           : op == ">=" ? "<="
                                        : op;
    relate(rightCell, left, leftCode, mirrored);
  }
  return r;
}

namespace {

// Calls `f(i, depth)` for every character outside double quotes, with the
// depth of open brackets; stops when `f` answers true. The second byte of a
// Chinese character is never looked at.
template <typename F> void WalkUnquoted(std::string_view text, F f) {
  bool quoted = false;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In GBK a second byte can have the value of "[", so looking at it could find a bracket that
    // is not there.
    if (gbk::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (text[i] == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted)
      continue;
    if (text[i] == '(')
      ++depth;
    else if (text[i] == ')')
      --depth;
    if (f(i, depth))
      return;
  }
}

// Positions of a character outside quotes and brackets.
std::vector<std::size_t> TopLevelPositions(std::string_view text, char c) {
  std::vector<std::size_t> at;
  WalkUnquoted(text, [&](std::size_t i, int depth) {
    if (depth == 0 && text[i] == c)
      at.push_back(i);
    return false;
  });
  return at;
}

} // namespace

TPercentageParts SplitPercentageFormula(TFormulaCompiler &compiler, std::string_view text) {
  TPercentageParts r;
  std::vector<std::size_t> slashes = TopLevelPositions(text, '/');
  if (slashes.empty()) {
    compiler.ShowCaptionedMessage("统计指标", "求百分比的指标不符合要求，允许的模式为：\r\n"
                                              "Exp1 / Exp2   或则   Exp1 / Exp2 * 100");
    return r;
  }
  std::size_t slash = slashes[0];
  r.Ok = true;
  r.Numerator = std::string(text.substr(0, slash));
  r.Denominator = std::string(text.substr(slash + 1));
  std::vector<std::size_t> stars = TopLevelPositions(text, '*');
  if (!stars.empty() && stars.back() > slash) {
    double factor;
    if (rtl::TryStrToFloat(text.substr(stars.back() + 1), factor) &&
        std::fabs(factor - 100) < 1e-8) {
      // "A1/B1*100" has its slash at 2 and its star at 5, so the denominator is the 5 - 2 - 1 = 2
      // characters "B1".
      r.Denominator = std::string(text.substr(slash + 1, stars.back() - slash - 1));
      r.Factor = factor;
    }
  }
  return r;
}

bool ExpandCellArray(TFormulaCompiler &compiler, IFormulaReport &report, std::string_view array,
                     std::vector<std::string> &cells, bool prefixes) {
  std::size_t colon = array.find(':');
  std::string_view first = array.substr(0, colon);
  std::string_view last =
      colon == std::string_view::npos ? std::string_view() : array.substr(colon + 1);
  int c0, r0, c1, r1;
  IFormulaReport *target = AnalysisReportOf(report, first);
  if (colon == std::string_view::npos || !target ||
      !ParseGridAddress(AnalysisCellPart(first), c0, r0) ||
      !ParseGridAddress(AnalysisCellPart(last), c1, r1)) {
    compiler.ShowFormulaError("表元数组" + std::string(array) + "内起止表元非法！");
    return false;
  }
  // The corners may come in any order: "B3:A2" covers the same A2, B2, A3, B3 as "A2:B3".
  if (c0 > c1)
    std::swap(c0, c1);
  if (r0 > r1)
    std::swap(r0, r1);
  // Multiplied in 64 bits, as columns of four letters and rows of seven digits would overflow an
  // int. A range above the limit is refused without a message.
  if (std::int64_t(c1 - c0 + 1) * std::int64_t(r1 - r0 + 1) > kMaxRangePositions)
    return false;
  std::string prefix;
  if (prefixes && first.find("->") != std::string_view::npos)
    prefix = std::string(rtl::Trim(first.substr(0, first.find("->")))) + "->";
  for (int row = r0; row <= r1; ++row) {
    for (int col = c0; col <= c1; ++col) {
      std::string address = common::ColumnNameOf(col - 1) + std::to_string(row);
      if (target->LookupCell(address).Kind != TCellInfo::MainCell)
        continue;
      std::string name = prefix + address;
      // The list may already hold entries from an earlier array; overlapping arrays must not list
      // a cell twice.
      if (std::find(cells.begin(), cells.end(), name) == cells.end())
        cells.push_back(name);
    }
  }
  return true;
}

bool ExpandCellArrayList(TFormulaCompiler &compiler, IFormulaReport &report,
                         std::string_view arrays, std::vector<std::string> &cells, bool prefixes) {
  std::size_t from = 0;
  // With <= the piece after a trailing comma is still visited; being empty it is no array, so
  // "A1:B2," fails.
  while (from <= arrays.size()) {
    std::size_t comma = std::min(arrays.find(',', from), arrays.size());
    if (!ExpandCellArray(compiler, report, arrays.substr(from, comma - from), cells, prefixes)) {
      // All or nothing: one bad array also drops what the caller had in the list before the call.
      cells.clear();
      return false;
    }
    from = comma + 1;
  }
  return true;
}

bool ExpandNamedCellRange(IFormulaReport &report, std::string_view range,
                          std::vector<std::string> &cells) {
  cells.clear();
  std::size_t colon = range.find(':');
  if (colon == std::string_view::npos)
    return false;
  std::string_view first = range.substr(0, colon);
  std::string_view last = range.substr(colon + 1);
  std::size_t s1 = first.find("->"), s2 = last.find("->");
  // Both ends must name a report, and the same one: "Rep->A1:Rep->C3" passes, "Rep->A1:C3" does
  // not.
  if (s1 == std::string_view::npos || s2 == std::string_view::npos ||
      !gbk::SameText(rtl::Trim(first.substr(0, s1)), rtl::Trim(last.substr(0, s2))))
    return false;
  IFormulaReport *target = AnalysisReportOf(report, first);
  int c0, r0, c1, r1;
  if (!target || !ParseGridAddress(AnalysisCellPart(first), c0, r0) ||
      !ParseGridAddress(AnalysisCellPart(last), c1, r1) || r1 < r0)
    return false;
  // Columns may be reversed, rows may not.
  if (c0 > c1)
    std::swap(c0, c1);
  if (std::int64_t(c1 - c0 + 1) * std::int64_t(r1 - r0 + 1) > kMaxRangePositions)
    return false;
  for (int row = r0; row <= r1; ++row) {
    for (int col = c0; col <= c1; ++col) {
      std::string address = common::ColumnNameOf(col - 1) + std::to_string(row);
      TCellInfo info = target->LookupCell(address);
      // Unlike in ExpandCellArray, the first position that is no main cell or has the letter ' '
      // ends its row; the next row starts again at the first column.
      if (info.Kind != TCellInfo::MainCell || info.Letter == ' ')
        break;
      cells.push_back(target->Name() + "->" + address);
    }
  }
  return true;
}

// Works on codes of exactly eight characters, the first four being the year; dropped positions are
// filled with "-". Target kinds outside 0 to 9, like other lengths, give an empty text.
std::string TruncatePeriodCode(std::string_view code, int sourceKind, int targetKind) {
  if (code.size() != 8)
    return {};
  std::string year(code.substr(0, 4));
  std::string part(code.substr(4, 2));
  switch (targetKind) {
  case 0:
    return year + "----";
  case 2:
    // For these source kinds the part is a month and is turned into its quarter: 08 gives (8 - 1)
    // / 3 + 1 = 3, hence "03". For other source kinds it is kept as it stands.
    if (sourceKind == 1 || sourceKind == 4 || sourceKind == 5) {
      int month = 0;
      rtl::TryStrToInt(part, month);
      part = "0" + std::to_string((month - 1) / 3 + 1);
    }
    return year + part + "--";
  case 1:
  case 3:
    return year + part + "--";
  default:
    return targetKind >= 4 && targetKind <= 9 ? std::string(code) : std::string();
  }
}

bool HasPriorPeriodRef(std::string_view text) {
  return text.find("@-") != std::string_view::npos;
}

bool HasBracketName(std::string_view text) {
  bool found = false;
  WalkUnquoted(text, [&](std::size_t i, int) {
    if (text[i] != '[')
      return false;
    // The length is tested before the next character is read, so a "[" at the very end counts as a
    // name; "[3" does not, "[x" does.
    found =
        i + 1 == text.size() || !(text[i + 1] == ' ' || (text[i + 1] >= '0' && text[i + 1] <= '9'));
    return true;
  });
  return found;
}

std::string FillPlaceholder(std::string_view text, int number, bool asNumber) {
  // For columns the number counts from 0, as in ExpandCellArray, which passes col - 1 with A as 1.
  std::string with = asNumber ? std::to_string(number) : common::ColumnNameOf(number);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find("\x02\x02", pos);
    if (at == std::string_view::npos)
      break;
    out.append(text.substr(pos, at - pos));
    out += with;
    // Goes on behind the placeholder in the source text, so what was filled in is not searched
    // again.
    pos = at + 2;
  }
  out.append(text.substr(pos));
  return out;
}

std::string EvaluateFormulaAsCellText(TFormulaEvaluator &evaluator, std::string_view compiled) {
  std::string r = evaluator.EvaluateFormula(compiled);
  if (r.empty())
    return r;
  return FormatResultForCell(compiled.empty() ? '*' : compiled[0], 2, r);
}

bool IsSumOnlyCell(IFormulaReport &report, std::string_view name) {
  std::string up = gbk::UpperCase(name);
  TCellInfo info = report.LookupCell(up);
  if (info.Kind != TCellInfo::MainCell || info.Letter == ' ')
    return false;
  auto formula = report.CellCompiledFormula(up);
  std::vector<std::string> terms;
  // The terms are thrown away; what counts is whether the formula can be read as a sum of cells. A
  // cell without a formula answers false.
  return formula && !formula->empty() && CollectSumTerms(report, *formula, terms);
}

// Appends to names without clearing it. The cell is looked up in upper case, but its name is
// listed as the report spells it.
void CollectAdjustCells(IFormulaReport &report, std::vector<std::string> &names, bool fullNames) {
  for (const std::string &name : report.MainCellNames())
    if (IsSumOnlyCell(report, name) && report.CellNeedsAdjust(gbk::UpperCase(name)))
      names.push_back(fullNames ? report.Name() + "->" + name : name);
}

} // namespace calc
