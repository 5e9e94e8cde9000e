// Workbooks the system reads: sheet names and cell values of .xlsx files
// (the zip form, read with libzip and pugixml) and of .xls files (the
// older compound-document form with BIFF8 or BIFF5 records, read by the
// project's own readers over platform/fs/compound_file.h). The form is told by
// the file's first bytes, so a workbook saved under the other extension
// reads all the same.
//
// The whole workbook is read at once into memory; nothing is written,
// beside the file or anywhere else. Texts come out as GBK. Numbers are the
// stored numbers, dates included as their serial numbers in the 1900
// system (a workbook kept in the 1904 system has its date cells moved),
// booleans and error values keep their kind. Formula cells give the
// value the file stored for them.
//
// ReadWithLayout reads each worksheet's layout besides (sheet_layout.h).
//
// A file that is missing, no workbook, damaged, protected by a password or
// larger than the bounds below raises rtl::Exception with a message that
// names the file; nothing is kept of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xls/sheet_layout.h"

namespace xls {

// Bounds on what a workbook may bring.
inline constexpr int MaxReadRows = 1048576;
inline constexpr int MaxReadColumns = 16384;
inline constexpr int MaxReadSheets = 4096;
inline constexpr std::int64_t MaxReadCells = 8000000;
// One part of an .xlsx file unpacked, and how much larger than packed it
// may grow.
inline constexpr std::int64_t MaxReadPartBytes = 512ll << 20;
inline constexpr std::int64_t MaxReadInflateRatio = 1000;

enum class TReadKind : std::uint8_t { Number, Text, Boolean, Error };

struct TReadCell {
  int Row = 0; // from 0
  int Col = 0; // from 0
  TReadKind Kind = TReadKind::Text;
  double Number = 0; // Number; Boolean as 0 or 1
  std::string Text;  // Text and Error (as the file writes it: "#DIV/0!")
};

class TReadSheet {
public:
  TReadSheet() = default;
  TReadSheet(std::string name, std::vector<TReadCell> cells);

  const std::string &Name() const { return name_; }
  // The rows up to the last that holds a cell; 0 for an empty sheet.
  int RowCount() const { return rows_; }
  // The columns up to the last that holds a cell.
  int ColumnCount() const { return cols_; }
  // The cells in row order, left to right within a row.
  const std::vector<TReadCell> &Cells() const { return cells_; }
  // The cell at (row, col) from 0, or null when it holds nothing.
  const TReadCell *Cell(int row, int col) const;
  // The cell's text as a sheet shows it without formats: texts as they
  // stand, numbers in general form with up to 15 significant digits,
  // "TRUE" or "FALSE", error values as written; empty for an empty cell.
  std::string Text(int row, int col) const;
  // The sheet's layout; empty unless the book was read with it.
  const TSheetLayout &Layout() const { return layout_; }
  TSheetLayout &Layout() { return layout_; }

private:
  std::string name_;
  std::vector<TReadCell> cells_;
  TSheetLayout layout_;
  int rows_ = 0, cols_ = 0;
};

class TReadBook {
public:
  // Reads the workbook at a system path.
  static TReadBook Read(std::string_view path);
  // The same with every worksheet's layout.
  static TReadBook ReadWithLayout(std::string_view path);

  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  const TReadSheet &Sheet(int index) const { return sheets_.at(static_cast<std::size_t>(index)); }
  // The sheet of that name in any case (with several, the last); null
  // when none.
  const TReadSheet *SheetNamed(std::string_view name) const;

  std::vector<TReadSheet> &Sheets() { return sheets_; }

private:
  std::vector<TReadSheet> sheets_;
};

// The text of a number as TReadSheet::Text writes it.
std::string ReadNumberText(double value);
// The cell's text as TReadSheet::Text gives it, for a walk over Cells().
std::string ReadCellText(const TReadCell &cell);

namespace detail {
// The two readers behind TReadBook::Read (workbook_xlsx.cpp,
// workbook_xls.cpp); `shown` is the path for messages.
TReadBook ReadXlsx(const std::string &native, const std::string &shown, bool layout);
TReadBook ReadXls(const std::string &native, const std::string &shown, bool layout);
// "不能读取Excel文件<shown>：<reason>"
[[noreturn]] void Refuse(const std::string &shown, const std::string &reason);
// Checks a cell's place and the number of cells against the bounds.
void CheckCellPlace(const std::string &shown, int row, int col, std::size_t cellsSoFar);
// Days from the 1900 system's day 0 to the 1904 system's.
inline constexpr double Days1904 = 1462;
// Whether a number format shows a date or a time: the built-in date and
// time formats, or a format of its own with a date or time letter outside
// quotes, brackets and escapes.
bool IsDateFormat(int id, const std::string &code);
} // namespace detail

} // namespace xls
