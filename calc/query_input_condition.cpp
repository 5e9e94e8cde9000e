#include "calc/task/query_input_condition.h"

#include "calc/compiler/formula_compiler.h"
#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"

namespace calc {

namespace query_input {

const std::string kQueryFormulaName = "查询条件";

// An optional "-", digits, and an optional point with digits: the only
// numbers written into a condition.
bool IsPlainNumber(std::string_view t) {
  std::size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  std::size_t digits = 0, point = 0;
  for (; i < t.size(); ++i) {
    if (common::IsDecimalDigit(t[i]))
      ++digits;
    else if (t[i] == '.' && ++point == 1)
      continue;
    else
      return false;
  }
  return digits > 0;
}

// A text as a quoted literal; false when it cannot be one (the language
// has no escape for a double quote, and control bytes separate the parts
// of compiled formulas).
bool QuotedLiteral(std::string_view text, std::string &literal) {
  for (char c : text)
    if (c == '"' || static_cast<unsigned char>(c) < ' ')
      return false;
  literal = "\"" + std::string(text) + "\"";
  return true;
}

// A text that may already stand between quotes, as a quoted literal.
bool QuotedValue(std::string_view text, std::string &literal) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return QuotedLiteral(text, literal);
}

bool IsComparison(std::string_view op) {
  return op == "=" || op == "<" || op == "<=" || op == ">" || op == ">=" || op == "<>";
}

// The leading run of "<", "=" and ">".
std::string_view LeadingOperator(std::string_view t) {
  std::size_t n = t.find_first_not_of("<=>");
  return t.substr(0, n == std::string_view::npos ? t.size() : n);
}

bool IsUnbounded(std::string_view bound) {
  return bound.empty() || bound == "~" || bound == "-~";
}

std::string NumberCondition(const std::string &f, std::string_view t) {
  std::vector<TQueryInterval> intervals;
  if ((t.find_first_of("([") != std::string_view::npos) &&
      (t.find_first_of(")]") != std::string_view::npos) && t.find(',') != std::string_view::npos) {
    if (!ParseQueryIntervals(t, intervals))
      return {};
    // Several intervals: a value in any of them.
    std::string joined;
    for (const TQueryInterval &iv : intervals) {
      std::vector<std::string> parts;
      if (!IsUnbounded(iv.Lower))
        parts.push_back("(" + f + (iv.LowerClosed ? ">=" : ">") + iv.Lower + ")");
      if (!IsUnbounded(iv.Upper))
        parts.push_back("(" + f + (iv.UpperClosed ? "<=" : "<") + iv.Upper + ")");
      if (parts.empty())
        continue;
      std::string one =
          parts.size() == 2 ? "(" + parts[0] + "&" + parts[1] + ")" : "(" + parts[0] + ")";
      joined += joined.empty() ? one : "|" + one;
    }
    return joined;
  }
  if (t[0] == '<' || t[0] == '>' || t[0] == '=') {
    std::string_view op = LeadingOperator(t);
    std::string rest = rtl::Trim(t.substr(op.size()));
    if (!IsComparison(op) || !IsPlainNumber(rest))
      return {};
    return op == "=" ? f + " = " + rest : f + std::string(op) + rest;
  }
  return IsPlainNumber(t) ? f + " = " + std::string(t) : std::string();
}

std::string DateCondition(const std::string &f, std::string_view t) {
  std::string op = "=";
  std::string_view rest = t;
  if (t[0] == '<' || t[0] == '=' || t[0] == '>') {
    std::size_t digit = t.find_first_of("0123456789");
    if (digit == std::string_view::npos)
      return {};
    op = rtl::Trim(t.substr(0, digit));
    rest = t.substr(digit);
    if (!IsComparison(op))
      return {};
  }
  std::string d(rest.substr(0, 8));
  d.resize(8, '0');
  std::string literal;
  if (!QuotedLiteral(d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2), literal))
    return {};
  return f + op + "strtodate(" + literal + ")";
}

std::string TextCondition(const std::string &f, std::string_view t) {
  std::string literal;
  if (t.size() > 1 && t.front() == '"' && t.back() == '"')
    return QuotedValue(t, literal) ? f + "=" + literal : std::string();
  if (t.find_first_of("*?><=") == std::string_view::npos) {
    std::string wild = "*" + std::string(t) + "*";
    return QuotedLiteral(wild, literal) ? "WildMatch(" + f + "," + literal + ")" : std::string();
  }
  if (t.find_first_of("*?") != std::string_view::npos)
    return QuotedValue(t, literal) ? "WildMatch(" + f + "," + literal + ")" : std::string();
  if (t[0] != '<' && t[0] != '=' && t[0] != '>')
    return QuotedLiteral(t, literal) ? f + "=" + literal : std::string();
  std::string_view op = LeadingOperator(t);
  if (!IsComparison(op) || !QuotedValue(rtl::Trim(t.substr(op.size())), literal))
    return {};
  return f + std::string(op) + literal;
}

} // namespace query_input

using namespace query_input;

bool ParseQueryIntervals(std::string_view text, std::vector<TQueryInterval> &intervals) {
  intervals.clear();
  std::size_t i = 0;
  auto skipSeparators = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == ','))
      ++i;
  };
  skipSeparators();
  while (i < text.size()) {
    if (text[i] != '(' && text[i] != '[')
      return false;
    TQueryInterval iv;
    iv.LowerClosed = text[i] == '[';
    std::size_t comma = text.find(',', i);
    std::size_t close = text.find_first_of(")]", i);
    if (comma == std::string_view::npos || close == std::string_view::npos || close < comma)
      return false;
    iv.Lower = rtl::Trim(text.substr(i + 1, comma - i - 1));
    iv.Upper = rtl::Trim(text.substr(comma + 1, close - comma - 1));
    iv.UpperClosed = text[close] == ']';
    for (const std::string *bound : {&iv.Lower, &iv.Upper})
      if (!IsUnbounded(*bound) && !IsPlainNumber(*bound))
        return false;
    intervals.push_back(std::move(iv));
    i = close + 1;
    skipSeparators();
  }
  return !intervals.empty();
}

std::string BuildQueryCondition(TFormulaCompiler &compiler, IFormulaReport &report,
                                std::string_view cellName, std::string_view input,
                                char typeLetter) {
  const std::string f(cellName);
  const std::string t = rtl::Trim(input);
  std::string condition;
  if (t == "NULL") {
    condition = "blank(" + f + ")";
  } else if (t.empty()) {
    return {};
  } else {
    switch (gbk::AsciiUpper(typeLetter)) {
    case 'I':
      if (t.find('.') != std::string::npos)
        return {};
      [[fallthrough]];
    case 'N':
      condition = NumberCondition(f, t);
      break;
    case 'L': {
      std::string up = gbk::UpperCase(t);
      condition = up == "T" ? f + "=TRUE" : up == "F" ? f + "=FALSE" : std::string();
      break;
    }
    case 'D':
      condition = DateCondition(f, t);
      break;
    case 'C':
      condition = TextCondition(f, t);
      break;
    default:
      return {};
    }
  }
  if (condition.empty() ||
      IsFailedCompile(compiler.CompileFormulaTextQuiet(&report, kQueryFormulaName, condition)))
    return {};
  return condition;
}

} // namespace calc
