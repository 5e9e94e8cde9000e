// Conditional clauses: SUMIF, MAXIF and COUNTIF over the rows of a
// variable-length table. They are cut out of the text before tokenising,
// a placeholder number standing in their place, compiled on their own in
// the clause's report, and put back into the compiled formula.
#include "calc/compiler/formula_compiler.h"

#include <algorithm>

#include "calc/compiler/formula_compiler_internal.h"
#include "platform/gbk/gbk.h"

namespace calc {

namespace {

// Clauses may hold clauses; deeper nesting than this is refused instead of
// recursing without bound.
constexpr int kMaxClauseDepth = 16;

constexpr char kMsgClauseHead[] = "公式子句 ";
constexpr char kMsgClauseTail[] = " 不正确！";

// The length of the clause keyword that starts at i, 0 for none. Keyword
// letters are ASCII, so from the start of a character each byte compared is
// a character of its own.
std::size_t ClauseKeywordAt(std::string_view text, std::size_t i) {
  static constexpr std::string_view kKeywords[] = {"SUMIF", "COUNTIF", "MAXIF"};
  for (std::string_view kw : kKeywords) {
    if (text.size() - i < kw.size())
      continue;
    std::size_t k = 0;
    while (k < kw.size() && gbk::AsciiUpper(text[i + k]) == kw[k])
      ++k;
    if (k == kw.size())
      return k;
  }
  return 0;
}

// Where the bracket opened at `open` closes (brackets inside double quotes do
// not count); npos when it does not.
std::size_t ClauseClose(std::string_view text, std::size_t open) {
  int depth = 0;
  bool inText = false;
  for (std::size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"')
      inText = !inText;
    else if (!inText && c == '(')
      ++depth;
    else if (!inText && c == ')' && --depth == 0)
      return i;
  }
  return std::string_view::npos;
}

} // namespace

// Cuts SUMIF, COUNTIF and MAXIF clauses in one pass from the left, so that
// the placeholders stand in the same order as the clause list. A keyword
// inside a text literal is text. A keyword without its bracket, or whose
// brackets do not close, ends the cutting with the rest left as it is.
std::string TFormulaCompiler::CutConditionalClauses(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inText = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"')
      inText = !inText;
    const std::size_t keyword = inText ? 0 : ClauseKeywordAt(text, i);
    if (keyword == 0) {
      const std::size_t len = gbk::CharLen(text, i);
      out.append(text.substr(i, len));
      i += len;
      continue;
    }
    const std::size_t open = text.find('(', i + keyword);
    const std::size_t close = open == std::string_view::npos ? open : ClauseClose(text, open);
    if (close == std::string_view::npos)
      break;
    clauses_.emplace_back(text.substr(i, close - i + 1));
    out += fc::kClausePlaceholder;
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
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
  if (!target ||
      (target->Kind() != kReportPlanar && (DesignerRules || target->Kind() != kReportListQuery)))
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
  // The clause tokens hold separators of their own: the result is split
  // before they go in.
  std::vector<std::string> tokens;
  for (std::size_t p = 0;;) {
    std::size_t q = result.find(kTokenSeparator, p);
    tokens.push_back(result.substr(p, q - p));
    if (q == std::string::npos)
      break;
    p = q + 1;
  }
  RestoreConditionalClauses(tokens, compiled);
  std::string restored;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (k > 0)
      restored += kTokenSeparator;
    restored += tokens[k];
  }
  return restored;
}

void TFormulaCompiler::RestoreConditionalClauses(std::vector<std::string> &tokens,
                                                 const std::vector<std::string> &clauses) {
  std::size_t next = 0;
  for (std::string &token : tokens) {
    if (next < clauses.size() && token == fc::kClausePlaceholder)
      token = clauses[next++];
  }
}

} // namespace calc
