// Report sheets written into an Excel workbook (.xlsx): one report becomes
// one sheet, or several when a variable-length table outgrows a sheet; a
// task becomes one workbook with a sheet per report. The reports are read
// only through the task access interfaces, so the values are those the
// sheet shows for the current period and unit.
//
// Life cycle: make one exporter per workbook, ExportReport any number of
// times, SaveToFile once. The target is replaced only when the whole
// workbook is written: a failure or a stop leaves the old file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/xls/xlsx_book.h"

namespace exchange {
class IRpReport;
class ITask;
class ICell;
struct TRpCellBorder;
} // namespace exchange
namespace lib {
class IProgress;
}

namespace reports {

// The report measured unzoomed for the life of the object; its zoom comes
// back on every way out.
class TUnzoomedReport {
public:
  explicit TUnzoomedReport(exchange::IRpReport &report);
  ~TUnzoomedReport();
  TUnzoomedReport(const TUnzoomedReport &) = delete;
  TUnzoomedReport &operator=(const TUnzoomedReport &) = delete;

private:
  exchange::IRpReport &report_;
  float scaleX_, scaleY_;
};

// Puts a fixed report's row access on the task's current period and unit;
// false when the unit has no record there (its data cells are then empty).
bool LocateCurrentUnit(exchange::IRpReport &report);

// The sheet line style of a report border (width 1 to 3, pen style 0 solid
// to 6 inside frame).
xls::TLineStyle LineStyleOfBorder(int width, int penStyle);
// 0xRRGGBB of a Windows colour (0x00BBGGRR); system colours give black.
std::uint32_t RgbOfWindowsColor(std::int32_t color);
// The number format of a numeric cell.
std::string NumberFormatOf(char dataType, int decimals, bool kiloSeparator);

class TRpExportExcel {
public:
  explicit TRpExportExcel(lib::IProgress *progress = nullptr);
  ~TRpExportExcel();

  // Which title names a sheet: 0 name, 1 alias, 2 detail name.
  int TitleMode = 0;
  // Sheet rows a variable-length table fills before it goes on to the
  // next sheet.
  int RowsPerSheet = xls::TXlsxBook::SheetRowLimit;

  // Writes the report as the next sheet(s), named by `sheetName` or, when
  // that is empty, by the report's title.
  void ExportReport(exchange::IRpReport &report, const std::string &sheetName = {});
  void SaveToFile(const std::string &path);

  xls::TXlsxBook &Book() { return book_; }
  int SheetCount() const { return book_.SheetCount(); }

private:
  struct TTitleCell;
  struct TWritten;
  struct TStoredNumbers;
  void ExportInto(exchange::IRpReport &report, const std::string &name);
  int NewSheet(const std::string &name);
  int WriteTitleRows(exchange::IRpReport &report, bool above, int sheetRow);
  void SetColumnWidths(exchange::IRpReport &report);
  int WriteGridRows(exchange::IRpReport &report, int firstReportRow, int endReportRow,
                    int sheetRow);
  int WriteDataRows(exchange::IRpReport &report, int dataRow, bool hasTotalRow, int sheetRow,
                    bool &more, std::vector<std::string> &totals);
  // Where and how one cell goes; spans of 0 take the cell's own.
  struct TPlace {
    int Row = 0;
    int Col = 0;
    int RowSpan = 0;
    int ColSpan = 0;
    bool DataRow = false;              // a data row of a variable-length table
    bool TableHasTotal = false;        // ... whose table ends with a total row
    bool AlignRight = false;           // the last cell of a title row
    int CachedFormat = -1;             // the column's format from the first data row
    const std::string *Text = nullptr; // in place of the cell's own text
    TWritten *Keep = nullptr;          // receives what was written
  };
  // Writes one cell (its merge and edge blanks too); returns the format
  // used for the main cell.
  int WriteCell(exchange::IRpReport &report, exchange::ICell &cell, const TPlace &place);
  void CheckCancel();
  void Message(const std::string &text);

  lib::IProgress *progress_;
  xls::TXlsxBook book_;
  int sheet_ = -1;
  std::vector<int> colPixels_;
  bool noRecord_ = false; // the fixed report holds no record for the unit
};

// One report into a new workbook saved at the path.
void ExportReportToXls(exchange::IRpReport &report, const std::string &path,
                       lib::IProgress *progress, int titleMode = 0);
// Every report the task lists, in its order, into one workbook.
void ExportTaskToXls(exchange::ITask &task, const std::string &path, lib::IProgress *progress,
                     int titleMode = 0);

} // namespace reports
