/*
 * Converts between cell names and row and column numbers, and does the arithmetic on cell
 * rectangles. The functions keep no state; ParseCellName asks the caller's lookup whether a sheet
 * exists. CellCountOfRect decides what counts as empty, and both LargerRect and RectsOverlap rely
 * on it.
 */
#include "designer/common/cell_names.h"

#include "common/text/numeral_text.h"
#include "designer/common/design_texts.h"
#include "platform/rtl/number_text.h"

#include <algorithm>

namespace designer::common {

std::string ColumnLetters(int column) {
  // ColumnNameOf counts from 0, hence the shift by one.
  return column <= 0 ? std::string() : ::common::ColumnNameOf(column - 1);
}

int ColumnNumber(std::string_view letters) {
  // 'A' is 65, so taking off 64 makes A 1; "c" is raised to "C" and gives 3.
  auto code = [](char c) { return (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) - 64; };
  if (letters.empty())
    return 0;
  if (letters.size() == 1)
    return code(letters[0]);
  // "AB" is 1 * 26 + 2 = 28.
  return code(letters[0]) * 26 + code(letters[1]);
}

std::string CellNameOf(int row, int column) {
  return ColumnLetters(column) + std::to_string(row);
}

bool ParseCellName(std::string_view text, int &row, int &column, const TSheetCodeLookup &sheets) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || !sheets)
    return false;
  // The sheet code is checked and cut off together with the arrow, so the letters and digits below
  // are read from the cell part alone.
  if (const std::size_t arrow = text.find("->"); arrow != std::string_view::npos) {
    if (!sheets(text.substr(0, arrow)))
      return false;
    text.remove_prefix(arrow + 2);
  }
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  std::size_t letters = 0;
  while (letters < text.size() && isLetter(text[letters]))
    ++letters;
  if (letters == 0 || letters > 2)
    return false;
  const std::string_view rowText = text.substr(letters);
  // Asking for a digit first turns away signs, as in "C-1" or "C+1".
  if (rowText.empty() || rowText[0] < '0' || rowText[0] > '9' || !IsIntegerDigits(rowText))
    return false;
  int value = 0;
  if (!rtl::TryStrToInt(rowText, value))
    return false;
  // The results are set only after all checks, so a failed parse leaves the caller's row and
  // column unchanged.
  row = value;
  column = ColumnNumber(text.substr(0, letters));
  return true;
}

bool CellInRect(int row, int column, const TCellRect &rect) {
  return row >= rect.Top && row <= rect.Bottom && column >= rect.Left && column <= rect.Right;
}

long long CellCountOfRect(const TCellRect &rect) {
  if (rect.Right < rect.Left || rect.Bottom < rect.Top)
    return 0;
  // Widening before the subtraction keeps large rectangles from overflowing int; (1, 1, 3, 2)
  // gives 3 * 2 = 6.
  return (static_cast<long long>(rect.Right) - rect.Left + 1) *
         (static_cast<long long>(rect.Bottom) - rect.Top + 1);
}

TCellRect LargerRect(const TCellRect &a, const TCellRect &b) {
  return CellCountOfRect(a) > CellCountOfRect(b) ? a : b;
}

bool RectsOverlap(const TCellRect &a, const TCellRect &b) {
  // The counts are needed because the edge tests alone can accept a rectangle without cells, such
  // as (3, 1, 2, 5) against (1, 1, 9, 9).
  return CellCountOfRect(a) > 0 && CellCountOfRect(b) > 0 && a.Left <= b.Right &&
         b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

TCellRect UnionRect(const TCellRect &a, const TCellRect &b) {
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

TCellRect SelectionRectOf(bool hasBlockSelection, const TCellRect &block, bool currentIsMainCell,
                          int row, int column) {
  if (hasBlockSelection)
    return block;
  if (currentIsMainCell)
    return {column, row, column, row};
  return EmptyCellRect;
}

} // namespace designer::common
