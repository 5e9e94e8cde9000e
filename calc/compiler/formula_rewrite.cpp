#include "calc/compiler/formula_rewrite.h"

#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"

namespace calc {
namespace {

bool RewriteIsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsReportCell(IFormulaReport &report, const std::string &token) {
  return report.LookupCell(gbk::UpperCase(token)).Kind != TCellInfo::None;
}

bool IsMainDataCell(IFormulaReport &report, const std::string &token) {
  const TCellInfo info = report.LookupCell(gbk::UpperCase(token));
  return info.Kind == TCellInfo::MainCell && info.Letter != ' ';
}

// One or two letters and one to four digits: 0-based row and column.
bool ParseRewriteAddress(std::string_view name, int &row, int &col) {
  std::size_t letters = 0;
  while (letters < name.size() && RewriteIsLetter(name[letters]))
    ++letters;
  const std::size_t digits = name.size() - letters;
  if (letters < 1 || letters > 2 || digits < 1 || digits > 4)
    return false;
  col = 0;
  for (std::size_t i = 0; i < letters; ++i)
    col = col * 26 + (gbk::AsciiUpper(name[i]) - 'A' + 1);
  --col;
  row = 0;
  for (std::size_t i = letters; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9')
      return false;
    row = row * 10 + (name[i] - '0');
  }
  --row;
  return row >= 0;
}

// The name moved by delta when its row (or column) is at the threshold or
// after; names that are no grid address stay.
std::string ShiftAddress(const std::string &name, bool rows, int delta, int threshold) {
  int row = 0, col = 0;
  if (!ParseRewriteAddress(name, row, col))
    return name;
  if (rows && row >= threshold)
    row += delta;
  else if (!rows && col >= threshold)
    col += delta;
  else
    return name;
  return common::ColumnNameOf(col) + std::to_string(row + 1);
}

int ShiftThreshold(int at, int delta) {
  return delta < 0 ? at - delta : at;
}

} // namespace

std::string RewriteFormulaCells(TFormulaCompiler &compiler, IFormulaReport &report,
                                std::string_view text, const TCellRewrite &rewrite,
                                bool withArrays) {
  std::optional<std::string> expanded = compiler.ExpandCalcItems(&report, "", text);
  if (!expanded)
    return {};
  std::optional<std::vector<std::string>> tokens =
      compiler.TokenizeFormula(&report, "", *expanded, true);
  if (!tokens)
    return {};
  const std::vector<std::string> clauses = compiler.ConditionalClauses();
  for (std::string &token : *tokens) {
    if (token.empty() || !(RewriteIsLetter(token[0]) || token[0] == '_'))
      continue;
    const bool array = token.find(':') != std::string::npos;
    if (array && !withArrays)
      continue;
    if (!array && !IsReportCell(report, token))
      continue;
    token = rewrite(token, report);
  }
  TFormulaCompiler::RestoreConditionalClauses(*tokens, clauses);
  std::string out;
  for (const std::string &token : *tokens)
    out += token == "~" ? "-" : token;
  return out;
}

std::string CollectFormulaItems(TFormulaCompiler &compiler, IFormulaReport &report,
                                std::string_view text) {
  std::string items;
  RewriteFormulaCells(
      compiler, report, text,
      [&items](const std::string &cell, IFormulaReport &) {
        items += "," + cell;
        return std::string();
      },
      false);
  return items;
}

std::string ShiftFormulaRefs(TFormulaCompiler &compiler, IFormulaReport &report,
                             std::string_view formulaName, std::string_view text, bool rows,
                             int delta, int at) {
  std::optional<std::vector<std::string>> tokens =
      compiler.TokenizeFormula(&report, formulaName, text, false);
  if (!tokens)
    return std::string(text);
  const std::vector<std::string> clauses = compiler.ConditionalClauses();
  const int threshold = ShiftThreshold(at, delta);
  for (std::string &token : *tokens)
    if (token.find_first_of(">\\") == std::string::npos && IsMainDataCell(report, token))
      token = ShiftAddress(token, rows, delta, threshold);
  TFormulaCompiler::RestoreConditionalClauses(*tokens, clauses);
  std::string out;
  for (const std::string &token : *tokens)
    out += token + " ";
  return out;
}

void ShiftEvaluationOrder(TCalcReport &report, int at, int delta, bool rows) {
  const int threshold = ShiftThreshold(at, delta);
  auto joined = [&](const std::vector<TEvalEntry> &list) {
    std::string names;
    for (const TEvalEntry &entry : list)
      names += (names.empty() ? "" : " ") + ShiftAddress(entry.Name, rows, delta, threshold);
    return names;
  };
  const std::string first = joined(report.FirstList);
  report.CalcOrder = first + (first.empty() ? "||" : " ||") + joined(report.SecondList);
  report.FirstList.clear();
  report.SecondList.clear();
}

std::string TagFormulaCellIds(TFormulaCompiler &compiler, TTaskFormulaReport &report,
                              std::string_view formulaName, std::string_view text) {
  if (!report.Report().Task)
    return std::string(text);
  std::optional<std::vector<std::string>> tokens =
      compiler.TokenizeFormula(&report, formulaName, text, false);
  if (!tokens)
    return std::string(text);
  const std::vector<std::string> clauses = compiler.ConditionalClauses();
  for (std::string &token : *tokens) {
    if (token.empty() || !RewriteIsLetter(token[0]))
      continue;
    const int id = report.Report().CellIdOf(token);
    if (id != -1 && report.Report().DataCellByRef(token))
      token += kCellIdTag + std::to_string(id);
  }
  TFormulaCompiler::RestoreConditionalClauses(*tokens, clauses);
  std::string out;
  for (const std::string &token : *tokens)
    out += token;
  return out;
}

std::string StripFormulaCellIds(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kCellIdTag) {
      out += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')
      ++i;
  }
  return out;
}

namespace {

bool RetagIsNameByte(unsigned char c) {
  return RewriteIsLetter(static_cast<char>(c)) || c == '_' || c > 126;
}

bool RetagIsNameRest(unsigned char c) {
  return RetagIsNameByte(c) || (c >= '0' && c <= '9') || c == '.';
}

bool RetagIsArithmetic(char c) {
  return c == '*' || c == '+' || c == '-' || c == '/';
}

// The end of the name that starts at i: name bytes, digits and dots, a
// double-byte character always whole.
std::size_t RetagNameEnd(std::string_view text, std::size_t i) {
  while (i < text.size() && RetagIsNameRest(static_cast<unsigned char>(text[i])))
    i += gbk::CharLen(text, i);
  return std::min(i, text.size());
}

// The current name of the data cell with the id, grid or head cell; empty
// when there is none.
std::string RetagNameOfId(const taskmodel::TReport &report, std::string_view id) {
  for (const taskmodel::TDataCell *cell : report.DataCells)
    if (cell->Owner && std::to_string(cell->Id) == id)
      return cell->Owner->CellName();
  return std::string();
}

} // namespace

std::string RetagCellRefs(const taskmodel::TReport &report, std::string_view text,
                          std::string_view title, std::vector<std::string> &lost) {
  const std::string original = StripFormulaCellIds(text);
  std::string out(text);
  std::size_t i = 0;
  while (i < out.size()) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == '"' || c == '#') {
      const std::size_t close = out.find(static_cast<char>(c), i + 1);
      i = close == std::string::npos ? out.size() : close + 1;
      continue;
    }
    if (!RetagIsNameByte(c)) {
      ++i; // a number's digits never start a name
      continue;
    }
    // A name, with a report prefix when "->" and a second name follow.
    const std::size_t start = i;
    std::size_t cellStart = start;
    std::size_t end = RetagNameEnd(out, i);
    if (out.compare(end, 2, "->") == 0 && end + 2 < out.size() &&
        RetagIsNameByte(static_cast<unsigned char>(out[end + 2]))) {
      cellStart = end + 2;
      end = RetagNameEnd(out, cellStart);
    }
    if (end >= out.size() || out[end] != kCellIdTag) {
      i = end;
      continue;
    }
    std::size_t idEnd = end + 1;
    while (idEnd < out.size() && out[idEnd] >= '0' && out[idEnd] <= '9')
      ++idEnd;
    const std::string id = out.substr(end + 1, idEnd - end - 1);
    const std::string prefix =
        cellStart == start ? std::string() : out.substr(start, cellStart - 2 - start);
    const taskmodel::TReport *owner = prefix.empty() ? &report : report.SiblingReport(prefix);
    const std::string current = owner ? RetagNameOfId(*owner, id) : std::string();
    if (!current.empty()) {
      if (!gbk::SameText(current, std::string_view(out).substr(cellStart, end - cellStart)))
        out.replace(cellStart, end - cellStart, current);
      i = cellStart + current.size() + (idEnd - end);
      continue;
    }
    // A previous period's reference "@-n" goes with its cell.
    std::size_t refStart = start;
    {
      std::size_t k = start;
      while (k > 0 && out[k - 1] >= '0' && out[k - 1] <= '9')
        --k;
      if (k >= 2 && k < start && out[k - 1] == '-' && out[k - 2] == '@')
        refStart = k - 2;
    }
    lost.push_back((prefix.empty() ? report.Name + "->" : std::string()) +
                   out.substr(start, end - start) + "\t" + std::string(title) + "\t" + original);
    std::size_t cutFrom = idEnd, cutTo = idEnd;
    if (refStart > 0 && RetagIsArithmetic(out[refStart - 1])) {
      cutFrom = refStart - 1;
    } else if (refStart == 0) {
      cutFrom = 0;
      if (idEnd == out.size())
        cutTo = out.size();
      else if (RetagIsArithmetic(out[idEnd]))
        cutTo = idEnd + 1;
      else
        cutFrom = cutTo = idEnd;
    }
    out.erase(cutFrom, cutTo - cutFrom);
    i = cutFrom == cutTo ? idEnd : cutFrom;
  }
  return out;
}

std::string ReplaceSval(std::string_view text, std::string_view value) {
  std::string literal;
  if (value.empty() || value == "NULL") {
    literal = "NULL";
  } else if (value.front() == '"') {
    const bool whole = value.size() >= 2 && value.back() == '"' &&
                       taskmodel::MakeTextLiteral(value.substr(1, value.size() - 2), literal);
    if (!whole)
      literal = "NULL";
  } else if (!taskmodel::MakeTextLiteral(value, literal)) {
    literal = "NULL";
  }
  std::string out(text);
  // The search goes on after each replacement, so a value holding "SVAL"
  // is not replaced again.
  std::size_t from = 0;
  while (true) {
    const std::size_t at = gbk::UpperCase(out).find("SVAL", from);
    if (at == std::string::npos)
      break;
    std::size_t end = at + 4;
    while (end < out.size() && (out[end] == ' ' || out[end] == '('))
      ++end;
    end = std::min(out.size(), end + 1);
    out.replace(at, end - at, literal);
    from = at + literal.size();
  }
  return out;
}

} // namespace calc
