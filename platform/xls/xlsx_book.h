// The workbook the system writes: an .xlsx made through libxlsxwriter.
//
// Texts come in as GBK and go out as UTF-8. Sheet names are made valid
// (at most 31 characters, none of []:*?/\, no apostrophe at either end)
// and unique ignoring case when a sheet is added. Formats are shared: an
// equal description gives the index of the format made first, so a long
// table does not make one format per cell.
//
// Life cycle: add sheets and write cells in any order, then Save once.
// libxlsxwriter keeps the workbook in memory (its parts go through the
// user's private temporary folder) until Save, which has it written into
// a hidden temporary file beside the target and renamed over it, so a
// failed or stopped export leaves the old file as it was. A book that is
// dropped without Save leaves nothing behind. A save killed half way
// leaves its hidden temporary file beside the target; the next save of
// the same target removes it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xls/cell_format.h"
#include "platform/xls/xlsx_chart.h"

namespace xls {

struct TXlsxWriter;

// The extension of the workbooks the system writes.
inline constexpr const char *WorkbookExt = ".xlsx";

// The sheet name `name` becomes among `taken` (compared ignoring case):
// cut to 31 characters, forbidden characters replaced by "_", "Sheet"
// for an empty name; a name in use gets "_2", "_3", ... after its first
// 26 bytes (a double-byte character is never split).
std::string UniqueSheetName(std::string_view name, const std::vector<std::string> &taken);

// Sheet column width in characters for a width in screen pixels, as the
// default font of the workbook measures them.
double ColumnWidthOfPixels(int pixels);
// The pixel width a sheet column of that width shows.
int PixelsOfColumnWidth(double width);

// Removes, in the target's folder, the hidden temporary files an
// interrupted replacement of that target left (our own pattern only:
// "." + name + ".tmp" + eight of [0-9a-z]) that were last written at
// least `minAge` ago, so a save running right now keeps its own.
void RemoveLeftoversOfSave(const std::string &nativeTarget, std::chrono::seconds minAge);

class TXlsxBook {
public:
  // Rows a sheet takes before a table goes on to the next sheet.
  static constexpr int SheetRowLimit = 65500;

  TXlsxBook();
  ~TXlsxBook();
  TXlsxBook(const TXlsxBook &) = delete;
  TXlsxBook &operator=(const TXlsxBook &) = delete;

  // Adds a sheet named by UniqueSheetName; returns its index.
  int AddSheet(std::string_view name);
  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  const std::string &SheetName(int sheet) const {
    return names_.at(static_cast<std::size_t>(sheet));
  }

  // The index of a format equal to `format`, made on first request.
  int FormatIndex(const TXlsFormat &format);
  int FormatCount() const { return static_cast<int>(formats_.size()); }

  void WriteNumber(int sheet, int row, int col, double value, int format);
  void WriteText(int sheet, int row, int col, std::string_view gbk, int format);
  void WriteBlank(int sheet, int row, int col, int format);
  // Merges the area. Call it before writing the area's cells: it writes
  // an empty text into the first. With a format (an index of FormatIndex)
  // every cell of the area is given it.
  void Merge(int sheet, int firstRow, int firstCol, int lastRow, int lastCol, int format = -1);
  void SetRowHeight(int sheet, int row, double points);
  void SetColumnWidth(int sheet, int col, double width, bool hidden = false);
  // Draws a native chart over the sheet's cells (xlsx_chart.cpp).
  void InsertChart(int sheet, const TXlsChart &chart);

  // Writes the workbook over the file (a system path). Raises
  // rtl::Exception "文件"<path>"\r\n可能正在被其他程序访问！" when the target
  // cannot be replaced; the old file then stays.
  void Save(std::string_view path);

private:
  void Check(int error) const;
  void *Sheet(int sheet) const;
  // The UTF-8 of a cell text; a short text is converted once a book (a
  // task's sheets repeat their headings).
  const std::string &Utf8Of(std::string_view gbk);

  const TXlsxWriter *lxw_ = nullptr; // the library, loaded by the first book
  void *book_ = nullptr;             // lxw_workbook
  std::string tempFile_;             // native
  std::vector<void *> sheets_;
  std::vector<std::string> names_;
  std::vector<void *> formats_;
  std::vector<TXlsFormat> described_;                     // of each format
  std::unordered_multimap<std::size_t, int> formatIndex_; // by a hash of its description
  int last_ = -1;                                         // the format asked for last
  std::unordered_map<std::string, std::string> utf8_;     // short texts converted so far
  std::string key_, text_;                                // reused for each text
  bool saved_ = false;
};

} // namespace xls
