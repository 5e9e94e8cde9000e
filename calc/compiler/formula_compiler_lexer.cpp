// Tokens: the formula text read into the tokens of the language, dates
// normalised and, with folding, unary minus, "@-n cell" and "cell:cell"
// joined into single tokens.
#include "calc/compiler/formula_compiler.h"

#include <algorithm>
#include <cstdio>

#include "calc/compiler/formula_compiler_internal.h"
#include "calc/trees/formula_value.h"
#include "platform/gbk/gbk.h"

namespace calc {

namespace {

// Only the designer's lexer makes tokens beginning with a byte above 126,
// and those are names.
bool IsOperandStart(std::string_view token) {
  // The first byte alone decides whether a following "-" subtracts. ")" counts because it ends an
  // operand, and "@" because the joining loop in TokenizeFormula needs the "-" after it unchanged.
  // An empty token gives a zero byte, so nothing is read past its end.
  char c = token.empty() ? '\0' : token[0];
  return fc::IsNameStart(c) || static_cast<unsigned char>(c) > 126 || fc::IsNumberChar(c) ||
         c == ')' || c == '@';
}

} // namespace

// Expects the token with both "#" marks and rewrites it in place, so #2024-3-5# becomes
// #2024-03-05#. On failure a message has been shown and the token is unchanged.
bool TFormulaCompiler::NormaliseDateToken(std::string &token) {
  std::string_view inner = std::string_view(token).substr(1, token.size() - 2);
  std::size_t d1 = inner.find('-');
  // With no first dash both positions are npos, so the whole text is read as the year while month
  // and day stay empty and fail below.
  std::size_t d2 = d1 == std::string_view::npos ? d1 : inner.find('-', d1 + 1);
  std::optional<int> y = fc::ReadPlainInt(inner.substr(0, d1));
  // Tested before the full check, so #24-3-5# gets the message about four-digit years rather than
  // the general one.
  if (y && *y < 100) {
    ShowFormulaError(DesignerRules ? QuotedSource("中日期常量的年份请用四位表示！", "",
                                                  "公式中的日期常量的年份请用四位表示！")
                                   : "公式中日期常量的年份请用四位表示！");
    return false;
  }
  std::optional<int> m, d;
  if (d2 != std::string_view::npos) {
    m = fc::ReadPlainInt(inner.substr(d1 + 1, d2 - d1 - 1));
    d = fc::ReadPlainInt(inner.substr(d2 + 1));
  }
  double serial = 0;
  // The empty checks must come first, as they guard the dereferences. Only the success of the
  // encoding matters; serial is not used afterwards.
  if (!y || !m || !d || !EncodeDaySerial(*y, *m, *d, serial)) {
    ShowFormulaError("公式中的日期常量非法！");
    return false;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "#%.4d-%.2d-%.2d#", *y, *m, *d);
  token = buf;
  return true;
}

std::optional<std::vector<std::string>>
TFormulaCompiler::TokenizeFormula(IFormulaReport *report, std::string_view formulaName,
                                  std::string_view text, bool fold) {
  // Kept as members because the postfix pass reads the report and the formula name after this
  // method has returned.
  report_ = report;
  formulaName_ = std::string(formulaName);
  if (text.empty() || static_cast<unsigned char>(text[0]) < ' ')
    return std::nullopt;
  // CompilePostfix inserts clauses whenever this list is not empty, so those of an earlier formula
  // must be gone before the text is cut.
  clauses_.clear();
  const std::string src = CutConditionalClauses(text);
  if (DesignerRules)
    lexedText_ = src;
  const std::size_t n = src.size();
  // Compared unsigned, since a double-byte character's bytes could be negative as char and pass
  // for control bytes.
  auto below = [&](std::size_t i, unsigned char limit) {
    return static_cast<unsigned char>(src[i]) < limit;
  };

  // The designer takes any byte above 126 as a name character, a
  // double-byte character whole (its second byte may look like a letter
  // or a bracket); the runtime's names are ASCII.
  auto highByte = [&](std::size_t i) {
    return DesignerRules && static_cast<unsigned char>(src[i]) > 126;
  };
  auto nameStart = [&](std::size_t i) { return fc::IsNameStart(src[i]) || highByte(i); };
  auto nameEnd = [&](std::size_t i) {
    while (i < n) {
      if (highByte(i))
        i = std::min(n, i + 2);
      else if (fc::IsNameChar(src[i]))
        ++i;
      else
        break;
    }
    return i;
  };

  std::vector<std::string> list;
  bool failed = false;
  std::size_t p = 0;
  while (!failed) {
    while (p < n && src[p] == ' ')
      ++p;
    if (p >= n)
      break;
    const char c = src[p];
    const std::size_t start = p;
    std::string token;
    if (c == '"' || c == '#') {
      // A literal ends at the next identical mark; there is no escape, so a string cannot contain
      // its own quote.
      std::size_t q = src.find(c, p + 1);
      if (q == std::string::npos) {
        ShowFormulaError("公式非法，可能是\"、%或# 不匹配！");
        failed = true;
        break;
      }
      // Control bytes separate the parts of compiled formulas and stored
      // texts; inside a literal they would corrupt the stored form.
      for (std::size_t i = p + 1; i < q; ++i) {
        char b = src[i];
        if (below(i, ' ') && b != '\t' && b != '\r' && b != '\n') {
          ShowFormulaError("在公式的第" + std::to_string(i + 1) + "个字符处有非法字符！");
          failed = true;
          break;
        }
      }
      if (failed)
        break;
      token = src.substr(p, q - p + 1);
      p = q + 1;
    } else if (nameStart(p)) {
      p = nameEnd(p);
      token = src.substr(start, p - start);
      // Blanks around "->" are dropped: "T1 -> A1" becomes the single token "T1->A1". If no name
      // follows the arrow, p stays after the first name and "-" and ">" are read as separate
      // tokens.
      std::size_t look = p;
      while (look < n && below(look, '!'))
        ++look;
      if (src.compare(look, 2, "->") == 0) {
        std::size_t second = look + 2;
        while (second < n && below(second, '!'))
          ++second;
        if (second < n && nameStart(second)) {
          const std::size_t e = nameEnd(second);
          token += "->" + src.substr(second, e - second);
          p = e;
        }
      }
    } else if (fc::IsNumberChar(c)) {
      while (p < n && fc::IsNumberChar(src[p]))
        ++p;
      token = src.substr(start, p - start);
    } else if (c == '<' && p + 1 < n && (src[p + 1] == '>' || src[p + 1] == '=')) {
      token = src.substr(p, 2);
      p += 2;
    } else if (c == '>' && p + 1 < n && src[p + 1] == '=') {
      token = src.substr(p, 2);
      p += 2;
    } else if (std::string_view("!%&()*+,-/:<=>@[]^|").find(c) != std::string_view::npos) {
      token = std::string(1, c);
      ++p;
    } else {
      // Counted from 1 in bytes of src, the text left after the conditional clauses were cut.
      const std::string place = std::to_string(p + 1);
      ShowFormulaError(
          DesignerRules ? QuotedSource("的第" + place, "个字符处有非法字符！", "公式中有非法字符")
                        : "在公式的第" + place + "个字符处有非法字符！");
      failed = true;
      break;
    }
    // Returns at once because the date check has already shown its own message; leaving through
    // failed would add the general one.
    if (token[0] == '#' && !NormaliseDateToken(token))
      return std::nullopt;
    // In "3*-2" the token before the minus is "*", so it becomes "~", which the postfix pass
    // applies to one operand. In "A1-2" it stays a subtraction.
    if (fold && token == "-" && (list.empty() || !IsOperandStart(list.back())))
      token = "~";
    list.push_back(std::move(token));
  }
  if (failed) {
    ShowFormulaError(DesignerRules ? QuotedSource("中有非法符号！", "", "公式中有非法符号！")
                                   : "公式中有非法符号！");
    return std::nullopt;
  }
  if (!fold)
    return list;

  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == "@") {
      // Three tokens must follow "@": the minus, the count and the cell. This guards the indexing
      // up to i + 3 below.
      if (list.size() - i - 1 < 3) {
        ShowFormulaError("向前表元符号(@)非法！");
        return std::nullopt;
      }
      std::optional<int> back = fc::ReadPlainInt(list[i + 2]);
      std::uint8_t cellKind = ClassifyToken(list[i + 3]).Kind;
      if (list[i + 1] != "-" || !back || *back == 0 ||
          (cellKind != fc::kItemOwnCell && cellKind != fc::kItemOtherReportCell)) {
        ShowFormulaError("向前引用表元(@)有错！");
        return std::nullopt;
      }
      // "@", "-", "2", "A1" become "@-2A1" in the first slot, and the three used tokens are
      // erased, so the loop goes on with what followed the cell.
      list[i] = "@-" + list[i + 2] + list[i + 3];
      list.erase(list.begin() + std::ptrdiff_t(i) + 1, list.begin() + std::ptrdiff_t(i) + 4);
    } else if (list[i] == ":") {
      if (i == 0 || i + 1 >= list.size()) {
        ShowFormulaError("表元数组符号(:)非法！");
        return std::nullopt;
      }
      std::string before, after;
      if (!IsMainDataCell(list[i - 1], before) || !IsMainDataCell(list[i + 1], after) ||
          before != after) {
        ShowFormulaError("公式中表元数组非法！");
        return std::nullopt;
      }
      // The joined array replaces its left end, so A1, ":" and B2 leave one token A1:B2 at i - 1.
      list[i - 1] = gbk::UpperCase(list[i - 1] + ":" + list[i + 1]);
      list.erase(list.begin() + std::ptrdiff_t(i), list.begin() + std::ptrdiff_t(i) + 2);
      // After the erase the next unread token sits at i, so stepping back keeps the loop from
      // skipping it. i is at least 1 here, so it cannot wrap.
      --i;
    }
  }
  return list;
}

} // namespace calc
