/*
 * Spreads one formula over a run of cells, and judges formula types and condition results. The
 * expansion parses the cell addresses first, then settles whether row numbers or column letters
 * are substituted, and only then scans the formula once per cell, with ReadIndexGroup recognising
 * the offset groups. Nothing is kept between calls. A bad selection raises, while a type mismatch
 * comes back as text.
 */
#include "datatools/scripts/script_formulas.h"

#include <cctype>

#include "common/text/numeral_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"

namespace datatools {

namespace {

// At text[pos] == '(': a group "( $ sign k )" with blanks allowed around k;
// on success the offset k (signed) and the position after ")".
bool ReadIndexGroup(const std::string &text, std::size_t pos, int &offset, std::size_t &end) {
  std::size_t i = pos + 1;
  const auto blanks = [&] {
    while (i < text.size() && text[i] == ' ')
      ++i;
  };
  blanks();
  if (i >= text.size() || text[i] != '$')
    return false;
  ++i;
  blanks();
  // The sign is required, so "($)" is no group: the caller copies its parentheses and replaces the
  // "$" alone, giving "(5)" for row 5.
  if (i >= text.size() || (text[i] != '+' && text[i] != '-'))
    return false;
  const int sign = text[i] == '-' ? -1 : 1;
  ++i;
  blanks();
  const std::size_t digits = i;
  int k = 0;
  // The cap keeps k from overflowing an int: after six significant digits a seventh stays unread,
  // fails the ")" test below and leaves the group refused.
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && k < 100000)
    k = k * 10 + (text[i++] - '0');
  if (i == digits)
    return false;
  blanks();
  if (i >= text.size() || text[i] != ')')
    return false;
  offset = sign * k;
  end = i + 1;
  return true;
}

} // namespace

// Anything but the two words, empty text included, counts as not holding.
bool LogicalResultHolds(const std::string &result) {
  const std::string word = rtl::UpperCase(rtl::Trim(result));
  return word == "TRUE" || word == "T";
}

std::string FormulaTypeRefusal(char cellType, char formulaType) {
  switch (cellType) {
  case 'D':
    return formulaType == 'D' ? "" : "表元的数据类型是日期型!,请指定日期型公式。";
  case 'I':
    return formulaType == 'I' ? "" : "目的表元的数据类型是整型!,请指定整型公式。";
  case 'L':
    return formulaType == 'L' ? "" : "表元的数据类型是逻辑型!,请指定逻辑型公式.";
  // An integer formula may feed a floating cell, but the integer case above refuses a floating
  // formula.
  case 'N':
    return formulaType == 'I' || formulaType == 'N'
               ? ""
               : "表元的数据类型是浮点型!,请指定浮点型或整形公式。";
  default:
    return std::string();
  }
}

std::vector<std::string> ExpandCellFormula(const std::string &formula,
                                           const std::vector<std::string> &cells) {
  std::vector<int> rows, cols;
  for (const std::string &cell : cells) {
    int row = 0, col = 0;
    if (!taskmodel::ParseGridAddress(cell, row, col))
      throw rtl::Exception(IllegalCellText + cell);
    rows.push_back(row);
    cols.push_back(col);
  }
  if (cells.size() < 2)
    throw rtl::Exception(TwoCellsNeededText);
  // Both flags stay true only when the same cell is repeated; rows then win over columns.
  bool oneColumn = true, oneRow = true;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    oneColumn = oneColumn && cols[i] == cols[0];
    oneRow = oneRow && rows[i] == rows[0];
  }
  if (!oneColumn && !oneRow)
    throw rtl::Exception(ColumnOrRowText);
  std::vector<std::string> out;
  for (std::size_t n = 0; n < cells.size(); ++n) {
    // Each cell's own row (1-based) or column, not its place in the
    // selection: B3, B5 and B7 take rows 3, 5 and 7.
    const int index = oneColumn ? rows[n] + 1 : cols[n];
    const auto indexText = [oneColumn](int value) {
      return oneColumn ? std::to_string(value) : common::ColumnNameOf(value);
    };
    std::string text;
    bool quoted = false;
    for (std::size_t i = 0; i < formula.size(); ++i) {
      const char c = formula[i];
      // The quote only flips the state here and is still copied by the last branch.
      if (c == '"')
        quoted = !quoted;
      int offset = 0;
      std::size_t end = 0;
      if (!quoted && c == '$') {
        text += indexText(index);
      } else if (!quoted && c == '(' && ReadIndexGroup(formula, i, offset, end)) {
        // The group's parentheses go with it: "C$+C($-1)" for B5 becomes "C5+C4".
        text += indexText(index + offset);
        i = end - 1;
      } else {
        text += c;
      }
    }
    out.push_back(text);
  }
  return out;
}

} // namespace datatools
