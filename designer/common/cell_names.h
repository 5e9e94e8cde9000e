// Cell names and cell rectangles of the design program. A name is column
// letters (A-Z, AA-ZZ, AAA-ZZZ and on) followed by the row number, rows and
// columns counted from 1 (C12 is column 3, row 12), optionally after a sheet
// code and "->". A rectangle is first column, first row, last column, last
// row, all inclusive; one whose last row or column lies before its first
// holds no cell, and (0, 0, -1, -1) is the empty rectangle.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace designer::common {

struct TCellRect {
  int Left = 0;
  int Top = 0;
  int Right = -1;
  int Bottom = -1;
  bool operator==(const TCellRect &) const = default;
};

inline constexpr TCellRect EmptyCellRect{};

// Empty for 0 (and below); bijective base 26 beyond ZZZ as well.
std::string ColumnLetters(int column);
// One or two letters, case ignored; further letters are not read.
int ColumnNumber(std::string_view letters);
std::string CellNameOf(int row, int column);

// Whether the open task has a sheet of that code; an empty function means
// no task is open.
using TSheetCodeLookup = std::function<bool(std::string_view code)>;
// Reads "C12", "c12" or "<sheet code>->B4": one or two letters, then an
// integer row starting with a digit. Fails without an open task, for a
// sheet code the task does not have, for three letters, blanks, signs and a
// row that does not fit 32 bits. The row is not checked against any sheet.
bool ParseCellName(std::string_view text, int &row, int &column, const TSheetCodeLookup &sheets);

bool CellInRect(int row, int column, const TCellRect &rect);
// 0 for a rectangle without cells.
long long CellCountOfRect(const TCellRect &rect);
// The rectangle with more cells; b on a tie.
TCellRect LargerRect(const TCellRect &a, const TCellRect &b);
// Whether a cell of a lies inside b.
bool RectsOverlap(const TCellRect &a, const TCellRect &b);
TCellRect UnionRect(const TCellRect &a, const TCellRect &b);
// A grid's selection: the block when it spans more than one cell, else the
// current cell when it is a main cell, else the empty rectangle.
TCellRect SelectionRectOf(bool hasBlockSelection, const TCellRect &block, bool currentIsMainCell,
                          int row, int column);

} // namespace designer::common
