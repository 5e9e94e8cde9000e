// Conditional clauses: SUMIF, MAXIF and COUNTIF over the rows of a
// variable-length table. They are cut out of the text before tokenising,
// a placeholder number standing in their place, compiled on their own in
// the clause's report, and put back into the compiled formula.
#include "calc/formula_compiler.h"

#include <algorithm>

#include "calc/formula_compiler_internal.h"
#include "platform/text/gbk.h"

namespace calc {

namespace {

// Clauses may hold clauses; deeper nesting than this is refused instead of
// recursing without bound.
constexpr int kMaxClauseDepth = 16;

constexpr char kMsgClauseHead[] = "公式子句 ";
constexpr char kMsgClauseTail[] = " 不正确！";

} // namespace

// Cuts SUMIF, COUNTIF and MAXIF clauses, leftmost first, so that the
// placeholders stand in the same order as the clause list.
std::string TFormulaCompiler::CutConditionalClauses(std::string text) {
  static constexpr std::string_view kKeywords[] = {"SUMIF", "COUNTIF", "MAXIF"};
  for (;;) {
    std::string up = gbk::UpperCase(text);
    std::size_t at = std::string::npos;
    for (std::string_view kw : kKeywords)
      at = std::min(at, fc::FindAligned(up, kw));
    if (at == std::string::npos)
      return text;
    std::size_t open = text.find('(', at);
    if (open == std::string::npos)
      return text;
    int depth = 0;
    bool inText = false;
    std::size_t close = std::string::npos;
    for (std::size_t i = open; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"')
        inText = !inText;
      else if (!inText && c == '(')
        ++depth;
      else if (!inText && c == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string::npos)
      return text;
    clauses_.push_back(text.substr(at, close - at + 1));
    text.replace(at, close - at + 1, fc::kClausePlaceholder);
  }
}

std::string TFormulaCompiler::CompileConditionalClause(const std::string &clause) {
  if (clauseDepth_ >= kMaxClauseDepth)
    return {};
  std::size_t open = clause.find('(');
  std::size_t comma = open == std::string::npos ? open : clause.find(',', open);
  if (comma == std::string::npos)
    return {};
  std::string stored(fc::Trim(std::string_view(clause).substr(open + 1, comma - open - 1)));
  if (stored.empty())
    return {};
  if (stored[0] == '"')
    stored = stored.size() >= 2 ? stored.substr(1, stored.size() - 2) : std::string();
  TPeriodPrefix prefix;
  std::string name = gbk::UpperCase(ParsePeriodPrefix(stored, prefix));
  IFormulaTask *task = report_ ? report_->Task() : nullptr;
  IFormulaReport *target = task ? task->FindReport(name) : nullptr;
  if (!target || (target->Kind() != kReportPlanar && target->Kind() != kReportListQuery))
    return {};

  std::string_view rest = std::string_view(clause).substr(comma + 1);
  const char first = gbk::AsciiUpper(clause[0]);
  const bool hasValue = first == 'S' || first == 'M';
  auto withoutClose = [](std::string_view s) {
    s = fc::Trim(s);
    if (!s.empty() && s.back() == ')')
      s.remove_suffix(1);
    return std::string(fc::Trim(s));
  };
  std::string value, condition;
  if (hasValue) {
    // Brackets and commas inside double quotes do not count, as when the
    // clause was cut out.
    int depth = 0;
    bool inText = false;
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '"')
        inText = !inText;
      else if (inText)
        continue;
      else if (rest[i] == '(')
        ++depth;
      else if (rest[i] == ')')
        --depth;
      else if (rest[i] == ',' && depth == 0) {
        cut = i;
        break;
      }
    }
    if (cut == std::string_view::npos) {
      value = withoutClose(rest);
    } else {
      value = std::string(fc::Trim(rest.substr(0, cut)));
      condition = withoutClose(rest.substr(cut + 1));
    }
  } else {
    condition = withoutClose(rest);
  }

  ++clauseDepth_;
  struct TDepth {
    int &d;
    ~TDepth() { --d; }
  } depthGuard{clauseDepth_};
  std::string valueCode;
  if (hasValue) {
    valueCode = CompileFormulaText(target, "", value);
    if (IsFailedCompile(valueCode))
      return {};
  }
  std::string conditionCode = CompileFormulaText(target, "", condition);
  if (IsFailedCompile(conditionCode) || conditionCode[0] != 'L')
    return {};

  const std::string sep(1, kTokenSeparator);
  std::string out = first == 'S' ? "(SUMIF;" : (first == 'M' ? "(MAXIF;" : "(COUNTIF;");
  out += sep + stored + sep + ";" + sep;
  if (hasValue)
    out += valueCode + sep + ";" + sep;
  out += conditionCode + "%)%";
  return out;
}

std::string TFormulaCompiler::InsertConditionalClauses(const std::string &result) {
  const std::vector<std::string> clauses = clauses_;
  std::vector<std::string> compiled;
  for (const std::string &clause : clauses) {
    std::string code;
    {
      IFormulaReport *saved = report_;
      struct TRestore {
        IFormulaReport *&slot;
        IFormulaReport *value;
        ~TRestore() { slot = value; }
      } restore{report_, saved};
      code = CompileConditionalClause(clause);
    }
    if (code.empty()) {
      ShowFormulaError(kMsgClauseHead + clause + kMsgClauseTail);
      return {};
    }
    compiled.push_back(std::move(code));
  }
  // Put the clauses back in place of their placeholders, in order.
  std::string restored;
  std::size_t next = 0, p = 0;
  while (p <= result.size()) {
    std::size_t q = result.find(kTokenSeparator, p);
    std::size_t end = q == std::string::npos ? result.size() : q;
    std::string_view tok = std::string_view(result).substr(p, end - p);
    if (p > 0 && tok == fc::kClausePlaceholder && next < compiled.size())
      restored += compiled[next++];
    else
      restored += tok;
    if (q == std::string::npos)
      break;
    restored += kTokenSeparator;
    p = q + 1;
  }
  return restored;
}

} // namespace calc
