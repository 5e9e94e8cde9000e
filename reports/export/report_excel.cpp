/*
 * Writes reports into an Excel workbook: title cells above the grid, the grid itself, then the
 * title cells below it. A report without a planar row set is written straight from its grid; a
 * planar one is walked record by record and goes on to a further sheet when one is full. WriteCell
 * works out a cell's format, and WriteDataRows has it do so for the first record, then writes bare
 * values in the remembered formats. The current sheet and the column pixel widths are shared by
 * the writing methods, so ExportInto sets both before a row is written. SaveToFile comes last.
 */
#include "reports/export/report_excel.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "exchange/access/task_access.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/xbase/cb_table.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"

namespace reports {

namespace {

// Data rows of a big table advance the bar every this many rows.
constexpr int ExcelProgressEvery = 500;

// A pixel counts as 0.75 point: 17 pixels are 255 twentieths, or 12.75 points.
double PointsOfPixels(int pixels) {
  // Twentieths of a point, halves to even, as the row record keeps them.
  return std::nearbyint(pixels * 20 * 0.75) / 20.0;
}

bool IsNumericType(char type) {
  return type == 'B' || type == 'F' || type == 'I' || type == 'N' || type == 'n';
}

xls::TXlsBorder SheetBorder(const exchange::TRpCellBorder &border) {
  return {LineStyleOfBorder(border.Width, border.Style), RgbOfWindowsColor(border.Color)};
}

xls::TXlsFont SheetFont(const taskmodel::TCellFont *font) {
  xls::TXlsFont f;
  if (!font)
    return f;
  f.Name = font->Name;
  f.Size = font->Size;
  f.Bold = font->Style & taskmodel::fsBold;
  f.Italic = font->Style & taskmodel::fsItalic;
  f.Underline = font->Style & taskmodel::fsUnderline;
  f.StrikeOut = font->Style & taskmodel::fsStrikeOut;
  f.Color = RgbOfWindowsColor(font->Color);
  return f;
}

// Breaks inside a label must go, because DiagonalOf uses LF to part its two lines and another one
// would add a third. A CR LF pair becomes two spaces.
std::string OneLine(std::string text) {
  for (char &c : text)
    if (c == '\r' || c == '\n')
      c = ' ';
  return text;
}

// The diagonal a head cell shows (None when it is not a diagonal cell) and
// its two-line text.
xls::TDiagonal DiagonalOf(exchange::ICell &cell, xls::TXlsBorder &line, std::string &text) {
  // Only a head cell with exactly one bias line can become a sheet diagonal. On each return of
  // None, line and text are left as the caller passed them.
  if (!cell.IsHeadCell() || !cell.HasBiasLines() || cell.GetBiasLineCount() != 1)
    return xls::TDiagonal::None;
  const exchange::TRpBiasLine bias = cell.GetBiasLine(0);
  xls::TDiagonal diagonal = xls::TDiagonal::None;
  if (bias.EndPoint == 8192 || bias.EndPoint == 32)
    diagonal = xls::TDiagonal::Up;
  else if (bias.EndPoint == 1030 || bias.EndPoint == 4144)
    diagonal = xls::TDiagonal::Down;
  else
    return diagonal;
  line = {LineStyleOfBorder(bias.Width, bias.Style), RgbOfWindowsColor(bias.Color)};
  std::vector<taskmodel::TBiasLabelInfo> taken;
  const int count = cell.GetBiasLabelCount();
  // At most two labels fit the two lines. Up to two are taken as they are; of three or more, those
  // with a negative rate are passed over and the first two others are used.
  for (int i = 0; i < count && taken.size() < 2; ++i) {
    taskmodel::TBiasLabelInfo label = cell.GetBiasLabel(i);
    if (count <= 2 || (label.XRate >= 0 && label.YRate >= 0))
      taken.push_back(label);
  }
  std::string first, second;
  // When both labels have a YRate under 0.5, height cannot tell them apart, so the smaller XRate
  // goes first: rates 0.7 and 0.2 put the second label on the first line.
  if (taken.size() == 2 && taken[0].YRate < 0.5 && taken[1].YRate < 0.5) {
    const bool inOrder = taken[0].XRate <= taken[1].XRate;
    first = OneLine(taken[inOrder ? 0 : 1].Text);
    second = OneLine(taken[inOrder ? 1 : 0].Text);
  } else {
    for (const auto &label : taken)
      (label.YRate >= 0.5 ? second : first) = OneLine(label.Text);
  }
  // A sheet cell breaks its lines at LF.
  text = first + "\n" + second;
  return diagonal;
}

// Whether the text is a number once its group separators are gone.
bool NumberOfText(const std::string &text, double &value) {
  // "1,234.50" is read as 1234.5. Commas are dropped wherever they stand; the grouping is not
  // checked.
  std::string plain;
  plain.reserve(text.size());
  for (char c : text)
    if (c != ',')
      plain += c;
  return rtl::TryStrToFloat(plain, value);
}

} // namespace

// The old scales are saved before both are set to 1, so that the pixel sizes read during the
// export do not depend on the zoom. The report must outlive this object.
TUnzoomedReport::TUnzoomedReport(exchange::IRpReport &report)
    : report_(report), scaleX_(report.GetScaleX()), scaleY_(report.GetScaleY()) {
  report.SetScaleX(1.0f);
  report.SetScaleY(1.0f);
}

// Runs also when an exception leaves the export, so the report gets its zoom back either way.
TUnzoomedReport::~TUnzoomedReport() {
  report_.SetScaleX(scaleX_);
  report_.SetScaleY(scaleY_);
}

// False only when there is a record to look for and Locate does not find it. Without a task, for a
// report that is not a data report, or without data there is nothing to look for, and the answer
// is true.
bool LocateCurrentUnit(exchange::IRpReport &report) {
  exchange::ITask *task = report.GetTask();
  if (!task || !report.IsDataReport() || !report.GetData())
    return true;
  const exchange::TRpUnitInfo unit = task->GetCurrentUnit();
  return report.GetData()->Locate(task->GetCurrentBbq(), unit.UserId, unit.BType);
}

// The pen style is the index into the tables: style 1 gives lsDashed at width 1 and lsMediumDashed
// at width 2. Width 3 is thick whatever the style. The range check must come before the lookup,
// which would otherwise read outside the tables.
xls::TLineStyle LineStyleOfBorder(int width, int penStyle) {
  using namespace xls;
  static const TLineStyle thin[] = {lsThin,       lsDashed, lsDotted, lsDashDot,
                                    lsDashDotDot, lsNone,   lsThin};
  static const TLineStyle medium[] = {lsMedium,           lsMediumDashed, lsDotted, lsMediumDashDot,
                                      lsMediumDashDotDot, lsNone,         lsMedium};
  if (width == 3)
    return lsThick;
  if ((width != 1 && width != 2) || penStyle < 0 || penStyle > 6)
    return lsNone;
  return (width == 1 ? thin : medium)[penStyle];
}

// Windows keeps red in the lowest byte, the result has it in the highest of three: 0x00804020
// becomes 0x204080. A value with anything in its top byte is not a plain colour and gives black.
std::uint32_t RgbOfWindowsColor(std::int32_t color) {
  const auto c = static_cast<std::uint32_t>(color);
  if (c & 0xFF000000u)
    return 0;
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

std::string NumberFormatOf(char dataType, int decimals, bool kiloSeparator) {
  std::string format =
      dataType == 'I' || decimals <= 0 ? "0_ " : "0." + std::string(decimals, '0') + "_ ";
  return kiloSeparator ? "#,##" + format : format;
}

// One cell as written on the sheet's last data row, kept to write it once
// more with the report's own bottom border when the table ends.
struct TRpExportExcel::TWritten {
  int Row = 0;
  int Col = 0;
  enum { kBlank, kNumber, kText } Kind = kBlank;
  double Number = 0;
  std::string Text;
  xls::TXlsFormat Format;
  // Kept apart from Format, whose bottom border is a thin line on the data rows of a table without
  // a total row.
  std::uint8_t BottomStyle = 0;
  std::uint32_t BottomColor = 0;
  // Set by WriteCell: the type is numeric and there is no prefix or suffix. Only such columns are
  // tried as numbers on later rows.
  bool Numeric = false;
};

// The stored numbers of a data row read from the record in one call, for
// the numeric columns whose cell shows such a number as it stands (with
// zeros added): their value is the record's number itself, with no text
// made and read back. Any other value goes through the cell's text.
struct TRpExportExcel::TStoredNumbers {
  bool Ready = false;
  std::vector<int> Indexes; // data cells read
  std::vector<char> Direct; // all set
  std::vector<int> Shown;   // places each cell shows
  std::vector<int> Slot;    // by column: its place in Indexes, or -1
  std::vector<std::string> Values;
  std::vector<std::string_view> Numbers;
  std::vector<char> Taken;

  // Needs first to be filled, so the sheet's first data row must have gone through WriteCell.
  // Slot[k] is the place of column k in Indexes, Direct, Shown and Taken alike, so these lists
  // must grow together.
  void Choose(exchange::IRpReport &report,
              const std::vector<std::unique_ptr<exchange::ICell>> &cells,
              const std::vector<TWritten> &first) {
    Ready = true;
    Slot.assign(cells.size(), -1);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      exchange::ICell *cell = cells[k].get();
      if (!cell || !first[k].Numeric)
        continue;
      const int shown = cell->GetShownDecimals();
      const std::string name = cell->GetName();
      const int index = report.IndexOfCellName(name);
      auto owner = index >= 0 ? report.GetDataCell(index) : nullptr;
      // The lookup by name must lead back to a cell of the same name; otherwise the record's value
      // might belong to another cell, and the column stays with its text.
      if (shown < 0 || !owner || owner->GetName() != name)
        continue;
      Slot[k] = static_cast<int>(Indexes.size());
      Indexes.push_back(index);
      Shown.push_back(shown);
    }
    Direct.assign(Indexes.size(), 1);
  }
  // Has to run once for each record before Number is asked, since Number looks at the results of
  // the last call. With no column chosen every slot is -1 and the results are never touched.
  void Read(exchange::IRpReportData2 &rows) {
    if (!Indexes.empty())
      rows.ReadLineValues(Indexes, Direct, Values, Numbers, Taken);
  }
  // The number of column k's cell when the record's text gives it.
  bool Number(std::size_t k, double &value) const {
    const int slot = k < Slot.size() ? Slot[k] : -1;
    if (slot < 0 || !Taken[static_cast<std::size_t>(slot)])
      return false;
    const std::string_view text = Numbers[static_cast<std::size_t>(slot)];
    const std::size_t point = text.find('.');
    const std::size_t places = point == std::string_view::npos ? 0 : text.size() - point - 1;
    // The record's number is used only if the cell shows all its places: with 2 places shown
    // "12.5" is taken, while "12.345" goes through the cell's text, so that the sheet agrees with
    // the report.
    return places <= static_cast<std::size_t>(Shown[static_cast<std::size_t>(slot)]) &&
           rtl::TryStrToFloat(text, value);
  }
};

struct TRpExportExcel::TTitleCell {
  std::unique_ptr<exchange::ICell> Cell;
  taskmodel::TRect Rect;
};

TRpExportExcel::TRpExportExcel(lib::IProgress *progress) : progress_(progress) {}
TRpExportExcel::~TRpExportExcel() = default;

// Nothing is returned, so a cancel can end the export only by an exception from the progress
// object. Without a progress object the export cannot be cancelled here.
void TRpExportExcel::CheckCancel() {
  if (progress_)
    progress_->CheckCancel();
}

void TRpExportExcel::Message(const std::string &text) {
  if (progress_)
    progress_->SetMessage(text);
}

void TRpExportExcel::SaveToFile(const std::string &path) {
  book_.Save(path);
}

int TRpExportExcel::NewSheet(const std::string &name) {
  sheet_ = book_.AddSheet(name);
  return sheet_;
}

void TRpExportExcel::ExportReport(exchange::IRpReport &report, const std::string &sheetName) {
  // Must live until ExportInto is done, because column widths, row heights and title rectangles
  // are all read there.
  TUnzoomedReport unzoomed(report);
  std::string name = sheetName;
  if (name.empty()) {
    taskmodel::TReport *model = report.GetReportObject();
    name = model ? model->TitleByMode(TitleMode) : report.GetTitle();
  }
  // Excel allows at most 31 characters in a sheet name.
  ExportInto(report, std::string(gbk::Cut(name, 31)));
}

void TRpExportExcel::ExportInto(exchange::IRpReport &report, const std::string &name) {
  // One exporter may write several reports, so the widths and the flag of the report before must
  // not carry over.
  colPixels_.clear();
  noRecord_ = false;
  for (int c = 0; c < report.GetColCount(); ++c)
    colPixels_.push_back(report.GetColWidth(c));
  NewSheet(name);
  exchange::IRpReportData2 *rows = report.IsPlanar() ? report.GetData2() : nullptr;
  exchange::ITask *task = report.GetTask();
  if (!rows) {
    // The values are those of the task's current period and unit.
    noRecord_ = !LocateCurrentUnit(report);
    // Each writing step returns the next free sheet row, which is where the following step starts.
    int row = WriteTitleRows(report, true, 0);
    row = WriteGridRows(report, 0, report.GetRowCount(), row);
    WriteTitleRows(report, false, row);
    noRecord_ = false;
    return;
  }
  if (task) {
    const exchange::TRpUnitInfo unit = task->GetCurrentUnit();
    rows->LocateEx(task->GetCurrentBbq(), unit.UserId, unit.BType, true);
  }
  // The walk only reads what the rows say as it passes them: records one
  // after another are read a stretch at a time.
  std::optional<xbase::TStepReadScope> stretches;
  // The scope object is declared outside this condition so that it lasts for the whole walk and
  // not just for this statement.
  if (taskmodel::TRpDataset *table = rows->GetTable())
    stretches.emplace(*table);
  const bool hasTotal = report.HasTotalRow();
  // The data row is the last grid row, or the one before it if a total row follows: of 5 rows with
  // a total, row 3 holds the data and row 4 the total. The rows above it are written again on
  // every sheet.
  const int dataRow = report.GetRowCount() - (hasTotal ? 2 : 1);
  // Says whether an unwritten record is waiting. It is carried from sheet to sheet, so the walk
  // goes on where the last sheet stopped.
  bool more = rows->FirstRow();
  // Lives outside the loop because the stored total row may be met on an earlier sheet than the
  // one that ends with the total.
  std::vector<std::string> totals;
  // The body runs at least once, so a table without records still gets its titles, heading rows
  // and total row.
  for (bool firstSheet = true;; firstSheet = false) {
    if (!firstSheet)
      NewSheet(name);
    int row = WriteTitleRows(report, true, 0);
    row = WriteGridRows(report, 0, dataRow, row);
    row = WriteDataRows(report, dataRow, hasTotal, row, more, totals);
    if (hasTotal && !more) {
      const int totalRow = report.GetRowCount() - 1;
      book_.SetRowHeight(sheet_, row, PointsOfPixels(report.GetRowHeight(totalRow)));
      for (int c = 0; c < report.GetColCount(); ++c) {
        auto cell = report.GetCellAt(totalRow, c);
        if (!cell || !cell->IsMainPosition())
          continue;
        // Null when no stored total row was met; WriteCell then asks the cell for its text. A
        // stored total that is empty is still used, and leaves the cell blank.
        const std::string *text = static_cast<std::size_t>(c) < totals.size()
                                      ? &totals[static_cast<std::size_t>(c)]
                                      : nullptr;
        WriteCell(report, *cell, {.Row = row, .Col = c, .TableHasTotal = hasTotal, .Text = text});
      }
      ++row;
    }
    WriteTitleRows(report, false, row);
    if (!more)
      break;
  }
}

void TRpExportExcel::SetColumnWidths(exchange::IRpReport &report) {
  Message("正在设置" + book_.SheetName(sheet_) + "表的列宽...");
  for (int c = 0; c < report.GetColCount(); ++c) {
    // Taken from colPixels_ and not from the report, because WriteTitleRows may have widened the
    // last column for a title above the grid. Reading the report's widths here would undo that.
    const int pixels = colPixels_[static_cast<std::size_t>(c)];
    // A width the book refuses costs only a message; the other columns are still set.
    try {
      book_.SetColumnWidth(sheet_, c, xls::ColumnWidthOfPixels(pixels), pixels <= 0);
    } catch (const rtl::Exception &) {
      Message("正在保存" + book_.SheetName(sheet_) + "..." + std::to_string(c) + " " +
              std::to_string(pixels));
    }
  }
}

int TRpExportExcel::WriteGridRows(exchange::IRpReport &report, int firstReportRow, int endReportRow,
                                  int sheetRow) {
  const std::string &name = book_.SheetName(sheet_);
  Message("正在设置" + name + "表的行高...");
  for (int r = firstReportRow; r < endReportRow; ++r)
    book_.SetRowHeight(sheet_, sheetRow + r - firstReportRow,
                       PointsOfPixels(report.GetRowHeight(r)));
  // Done even when there are no rows to write, so a planar report whose data row comes first gets
  // its column widths too.
  SetColumnWidths(report);
  if (progress_)
    progress_->SetRange(0, std::max(0, endReportRow - firstReportRow), 1, 0);
  for (int r = firstReportRow; r < endReportRow; ++r) {
    CheckCancel();
    Message("正在保存" + name);
    for (int c = 0; c < report.GetColCount(); ++c) {
      auto cell = report.GetCellAt(r, c);
      // A merged cell covers several grid positions but is written from its main one only;
      // WriteCell then merges the whole area.
      if (cell && cell->IsMainPosition())
        WriteCell(report, *cell, {.Row = sheetRow + r - firstReportRow, .Col = c});
    }
    if (progress_)
      progress_->Step(0);
  }
  return sheetRow + std::max(0, endReportRow - firstReportRow);
}

// Writes records until they run out or the sheet is full, and returns the next free sheet row. On
// return, more tells the caller whether another sheet is needed. Totals are filled only if a
// stored total row is passed on the way.
int TRpExportExcel::WriteDataRows(exchange::IRpReport &report, int dataRow, bool hasTotalRow,
                                  int sheetRow, bool &more, std::vector<std::string> &totals) {
  exchange::IRpReportData2 &rows = *report.GetData2();
  const int cols = report.GetColCount();
  const int recordCount = std::max(0, rows.GetRecordCount());
  // Up to 1000 records the bar moves with each one, above that once in 500.
  const int every = recordCount > 1000 ? ExcelProgressEvery : 1;
  Message("正在保存" + book_.SheetName(sheet_) + "...");
  if (progress_)
    progress_->SetRange(0, recordCount, every, 0);
  const double height = PointsOfPixels(report.GetDataRowHeight());
  // The cells are fetched once and kept for the walk; their value text follows the record the row
  // set stands on. A column without a main cell stays null and is skipped.
  std::vector<std::unique_ptr<exchange::ICell>> cells(static_cast<std::size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    auto cell = report.GetCellAt(dataRow, c);
    if (cell && cell->IsMainPosition())
      cells[static_cast<std::size_t>(c)] = std::move(cell);
  }
  // The first row makes each column's format; later rows only write
  // values in it.
  std::vector<TWritten> first(static_cast<std::size_t>(cols));
  std::vector<int> formats(static_cast<std::size_t>(cols), -1);
  std::vector<TWritten> last(static_cast<std::size_t>(cols));
  TStoredNumbers stored;
  int written = 0;
  int counted = 0;
  while (more) {
    CheckCancel();
    if (rows.GetIshj() == "1") {
      // The stored total row is not a data row; its values feed the total.
      totals.assign(static_cast<std::size_t>(cols), std::string());
      if (hasTotalRow)
        for (int c = 0; c < cols; ++c)
          if (auto cell = report.GetCellAt(report.GetRowCount() - 1, c))
            totals[static_cast<std::size_t>(c)] = cell->GetValueText();
    } else {
      book_.SetRowHeight(sheet_, sheetRow, height);
      // Not before the second written row: Choose relies on what WriteCell noted for the first
      // one.
      if (written > 0) {
        if (!stored.Ready)
          stored.Choose(report, cells, first);
        stored.Read(rows);
      }
      for (int c = 0; c < cols; ++c) {
        exchange::ICell *cell = cells[static_cast<std::size_t>(c)].get();
        if (!cell)
          continue;
        const std::size_t k = static_cast<std::size_t>(c);
        TWritten &value = last[k];
        // The first record of the sheet goes through WriteCell with spans of 1, so no merging
        // happens. The index it returns is the column's format for all records after it.
        if (formats[k] < 0) {
          formats[k] = WriteCell(report, *cell,
                                 {.Row = sheetRow,
                                  .Col = c,
                                  .RowSpan = 1,
                                  .ColSpan = 1,
                                  .DataRow = true,
                                  .TableHasTotal = hasTotalRow,
                                  .Keep = &first[k]});
          // The copy lets the closing border below work also when the sheet holds just this one
          // data row.
          value = first[k];
          continue;
        }
        value.Row = sheetRow;
        value.Col = c;
        // Tried first because it saves making the cell's text. When it fails, the text decides
        // between blank, number and text.
        if (stored.Number(k, value.Number)) {
          value.Kind = TWritten::kNumber;
          book_.WriteNumber(sheet_, sheetRow, c, value.Number, formats[k]);
          continue;
        }
        value.Text = cell->GetValueText();
        if (value.Text.empty()) {
          value.Kind = TWritten::kBlank;
          book_.WriteBlank(sheet_, sheetRow, c, formats[k]);
        } else if (first[k].Numeric && NumberOfText(value.Text, value.Number)) {
          value.Kind = TWritten::kNumber;
          book_.WriteNumber(sheet_, sheetRow, c, value.Number, formats[k]);
        } else {
          value.Kind = TWritten::kText;
          book_.WriteText(sheet_, sheetRow, c, value.Text, formats[k]);
        }
      }
      ++sheetRow;
      ++written;
    }
    more = rows.NextRow();
    if (progress_ && ++counted % every == 0)
      progress_->Advance(every, 0);
    // Checked after NextRow, so the row set already stands on the first record of the next sheet
    // and the caller can go on without moving it.
    if (sheetRow >= RowsPerSheet)
      break;
  }
  // The table's last row closes with the report's own bottom border.
  if (!hasTotalRow && written > 0)
    for (std::size_t k = 0; k < last.size(); ++k) {
      const TWritten &cell = last[k];
      // A column without a cell keeps its starting Row of 0, which would match if the only data
      // row were sheet row 0; the format of -1 rules it out then.
      if (cell.Row != sheetRow - 1 || formats[k] < 0)
        continue;
      // Only the bottom border differs from the column's format; the same value is written again
      // at the same place.
      xls::TXlsFormat format = first[k].Format;
      format.Borders[3] = {first[k].BottomStyle, first[k].BottomColor};
      const int index = book_.FormatIndex(format);
      if (cell.Kind == TWritten::kNumber)
        book_.WriteNumber(sheet_, cell.Row, cell.Col, cell.Number, index);
      else if (cell.Kind == TWritten::kText)
        book_.WriteText(sheet_, cell.Row, cell.Col, cell.Text, index);
      else
        book_.WriteBlank(sheet_, cell.Row, cell.Col, index);
    }
  return sheetRow;
}

// Writes one cell with its format, merging and blanks, and returns the format index so that the
// caller can reuse it. If place.Keep is set, it also receives the value, the format and the
// report's bottom border for WriteDataRows.
int TRpExportExcel::WriteCell(exchange::IRpReport &report, exchange::ICell &cell,
                              const TPlace &place) {
  const int sheetRow = place.Row;
  const int sheetCol = place.Col;
  int rowSpan = place.RowSpan;
  int colSpan = place.ColSpan;
  const bool dataRow = place.DataRow;
  const bool tableHasTotal = place.TableHasTotal;
  const int cachedFormat = place.CachedFormat;
  const std::string *givenText = place.Text;
  TWritten *written = place.Keep;
  // A span of 0 or less means the cell's own. Callers that pass 1 keep the cell from being merged.
  if (rowSpan <= 0)
    rowSpan = std::max(1, cell.GetRowSpan());
  if (colSpan <= 0)
    colSpan = std::max(1, cell.GetColSpan());
  // Text given by the caller wins. If the current unit has no record, data cells are left empty,
  // since whatever the cell would show is not that unit's value.
  std::string text = givenText                                    ? *givenText
                     : noRecord_ && cell.IsDataCell() && !dataRow ? std::string()
                                                                  : cell.GetValueText();
  const auto borders = cell.GetBorders();
  xls::TXlsBorder diagonalLine;
  std::string diagonalText;
  const xls::TDiagonal diagonal =
      dataRow ? xls::TDiagonal::None : DiagonalOf(cell, diagonalLine, diagonalText);
  if (diagonal != xls::TDiagonal::None)
    text = diagonalText;
  const char type = cell.GetDataType();
  // A prefix or suffix makes the cell text, because a number is written as its bare value and the
  // extra characters would be lost.
  const bool numeric = diagonal == xls::TDiagonal::None && IsNumericType(type) &&
                       cell.GetPrefix().empty() && cell.GetSuffix().empty();

  int format = cachedFormat;
  xls::TXlsFormat f;
  // Built even for a known index if the caller wants it kept, because the closing row needs the
  // full format to change its border.
  if (format < 0 || written) {
    const int lastCol = report.GetColCount() - 1;
    const int lastRow = report.GetRowCount() - 1;
    f.Font = SheetFont(cell.GetFont());
    f.Borders[0] = SheetBorder(borders[0]);
    f.Borders[1] = SheetBorder(borders[1]);
    // A right border is set only at the last column; further left the next cell's left border
    // draws that line. Head cells are measured by their sheet position and span, other cells by
    // their grid column.
    if (cell.IsHeadCell() ? sheetCol + colSpan - 1 >= lastCol : cell.GetEndCol() >= lastCol)
      f.Borders[2] = SheetBorder(borders[2]);
    if (dataRow && !tableHasTotal)
      f.Borders[3] = {xls::lsThin, 0};
    else if (!cell.IsHeadCell() && cell.GetEndRow() >= lastRow)
      f.Borders[3] = SheetBorder(borders[3]);
    if (numeric)
      f.NumberFormat =
          NumberFormatOf(type, cell.GetDecimals(), cell.GetBoolProperty("kiloseparator"));
    const exchange::TRpCellLayout layout = cell.GetLayout();
    f.WrapText = layout.WordWrap;
    f.ShrinkToFit = layout.ShrinkToFit;
    // Wrapping must be on, or Excel would show the LF between the two labels on one line; Justify
    // spreads the two lines over the cell's height.
    if (diagonal != xls::TDiagonal::None) {
      f.Vertical = xls::TVertAlign::Justify;
      f.Horizontal = xls::THorzAlign::Centre;
      f.Diagonal = diagonal;
      f.DiagonalLine = diagonalLine;
      f.WrapText = true;
    } else {
      f.Vertical = layout.VertAlign == 0   ? xls::TVertAlign::Top
                   : layout.VertAlign == 1 ? xls::TVertAlign::Bottom
                                           : xls::TVertAlign::Centre;
      if (place.AlignRight) {
        f.Horizontal = xls::THorzAlign::Right;
      } else if (cell.IsHeadCell()) {
        // Head cells use other numbers than the layout: 1 is left and 2 right here, while in the
        // layout 0 is left and 1 right. The two cannot share one mapping.
        const int align = cell.GetHeadAlign();
        f.Horizontal = align == 1   ? xls::THorzAlign::Left
                       : align == 2 ? xls::THorzAlign::Right
                                    : xls::THorzAlign::Centre;
      } else {
        f.Horizontal = layout.HorzAlign == 0   ? xls::THorzAlign::Left
                       : layout.HorzAlign == 1 ? xls::THorzAlign::Right
                                               : xls::THorzAlign::Centre;
      }
    }
    if (format < 0)
      format = book_.FormatIndex(f);
  }

  // Excel takes the outline of a merged area from the cells it covers, so each covered cell is
  // written as a blank with only the borders on the outer edge. For rows 4 to 5 and columns 1 to
  // 3, cell (5,2) gets a bottom border and (5,3) a right and a bottom one.
  if (rowSpan > 1 || colSpan > 1) {
    const int lastRow = sheetRow + rowSpan - 1;
    const int lastCol = sheetCol + colSpan - 1;
    book_.Merge(sheet_, sheetRow, sheetCol, lastRow, lastCol);
    xls::TXlsFormat edge;
    edge.Font = SheetFont(cell.GetFont());
    for (int r = sheetRow; r <= lastRow; ++r)
      for (int c = sheetCol; c <= lastCol; ++c) {
        if (r == sheetRow && c == sheetCol)
          continue;
        xls::TXlsFormat blank = edge;
        if (c == sheetCol)
          blank.Borders[0] = SheetBorder(borders[0]);
        if (r == sheetRow)
          blank.Borders[1] = SheetBorder(borders[1]);
        if (c == lastCol)
          blank.Borders[2] = SheetBorder(borders[2]);
        if (r == lastRow)
          blank.Borders[3] = SheetBorder(borders[3]);
        book_.WriteBlank(sheet_, r, c, book_.FormatIndex(blank));
      }
  }

  TWritten keep;
  double number = 0;
  if (text.empty()) {
    book_.WriteBlank(sheet_, sheetRow, sheetCol, format);
  } else if (numeric && NumberOfText(text, number)) {
    book_.WriteNumber(sheet_, sheetRow, sheetCol, number, format);
    keep.Kind = TWritten::kNumber;
    keep.Number = number;
  } else {
    // A number cell whose text is not a number keeps its text rather than
    // turning into 0.
    book_.WriteText(sheet_, sheetRow, sheetCol, text, format);
    keep.Kind = TWritten::kText;
    keep.Text = text;
  }
  if (written) {
    keep.Row = sheetRow;
    keep.Col = sheetCol;
    // Complete here, because a set Keep made the block above fill f.
    keep.Format = f;
    const xls::TXlsBorder bottom = SheetBorder(borders[3]);
    keep.BottomStyle = bottom.Style;
    keep.BottomColor = bottom.Color;
    keep.Numeric = numeric;
    *written = std::move(keep);
  }
  return format;
}

// Places free-standing title cells on sheet rows by their pixel rectangles: sorted by top,
// gathered into rows, then laid over the grid columns from left to right. Returns the next free
// sheet row, unchanged if this side has no titles.
int TRpExportExcel::WriteTitleRows(exchange::IRpReport &report, bool above, int sheetRow) {
  std::vector<TTitleCell> side;
  for (int i = 0; i < report.GetHeadCellCount(); ++i) {
    auto cell = report.GetHeadCell(i);
    if (!cell || cell->IsHeadAboveGrid() != above)
      continue;
    // Read before the move: list elements are evaluated in order, so asking the cell after
    // std::move would go through a null pointer.
    const taskmodel::TRect rect = cell->GetPixelRect();
    side.push_back({std::move(cell), rect});
  }
  std::stable_sort(side.begin(), side.end(), [](const TTitleCell &a, const TTitleCell &b) {
    return a.Rect.Top < b.Rect.Top;
  });
  const int cols = report.GetColCount();
  const int lastCol = cols - 1;
  std::size_t i = 0;
  while (i < side.size()) {
    const taskmodel::TRect &first = side[i].Rect;
    // Kept as a number because first refers to the place side[i], which may hold another cell
    // after the sort by Left.
    const int firstHeight = first.Bottom - first.Top;
    std::size_t end = i + 1;
    // Cells share a row if their top lies less than half the first cell's height below its top.
    // With a top of 10 and a height of 20, a top of 19 joins and 20 starts a new row.
    while (end < side.size() && side[end].Rect.Top - first.Top < firstHeight / 2)
      ++end;
    std::stable_sort(
        side.begin() + static_cast<std::ptrdiff_t>(i),
        side.begin() + static_cast<std::ptrdiff_t>(end),
        [](const TTitleCell &a, const TTitleCell &b) { return a.Rect.Left < b.Rect.Left; });
    book_.SetRowHeight(sheet_, sheetRow, PointsOfPixels(firstHeight));
    if (end - i == 1 || cols <= 1) {
      WriteCell(report, *side[i].Cell,
                {.Row = sheetRow, .Col = 0, .RowSpan = 1, .ColSpan = std::max(1, cols)});
    } else {
      int col = 0;
      for (std::size_t k = i; k < end && col <= lastCol; ++k) {
        const int width = side[k].Rect.Right - side[k].Rect.Left;
        int span = 0;
        int covered = 0;
        // Takes columns until they cover the title's width: with columns of 60 pixels a title of
        // 100 takes two. A title without width still gets one column, so the next cell does not
        // land on it.
        while (col + span <= lastCol && covered < width) {
          covered += colPixels_[static_cast<std::size_t>(col + span)];
          ++span;
        }
        span = std::max(1, span);
        if (k + 1 == end && col + span - 1 <= lastCol) {
          // The last cell of a row reaches the right edge, right-aligned.
          int before = 0;
          for (int c = col; c < lastCol; ++c)
            before += colPixels_[static_cast<std::size_t>(c)];
          // The last column makes up what the others lack: 200 pixels with 120 before it need at
          // least 80, and it is never narrowed. The new width is stored for SetColumnWidths and
          // set at once, since titles below the grid come after that call.
          if (width > before && lastCol >= 0) {
            int &last = colPixels_[static_cast<std::size_t>(lastCol)];
            last = std::max(last, width - before);
            book_.SetColumnWidth(sheet_, lastCol, xls::ColumnWidthOfPixels(last));
          }
          span = lastCol - col + 1;
          WriteCell(
              report, *side[k].Cell,
              {.Row = sheetRow, .Col = col, .RowSpan = 1, .ColSpan = span, .AlignRight = true});
        } else {
          WriteCell(report, *side[k].Cell,
                    {.Row = sheetRow, .Col = col, .RowSpan = 1, .ColSpan = span});
        }
        col += span;
      }
    }
    ++sheetRow;
    i = end;
  }
  return sheetRow;
}

void ExportReportToXls(exchange::IRpReport &report, const std::string &path,
                       lib::IProgress *progress, int titleMode) {
  TRpExportExcel exporter(progress);
  // Set before the export, because it chooses the title that becomes the sheet name.
  exporter.TitleMode = titleMode;
  exporter.ExportReport(report);
  exporter.SaveToFile(path);
}

// All reports go into one book, each starting a sheet of its own, and null reports are passed
// over. The file is saved once at the end, so an exception on the way means SaveToFile is not
// reached.
void ExportTaskToXls(exchange::ITask &task, const std::string &path, lib::IProgress *progress,
                     int titleMode) {
  TRpExportExcel exporter(progress);
  exporter.TitleMode = titleMode;
  for (int i = 0; i < task.GetReportCount(); ++i)
    if (exchange::IRpReport *report = task.GetReport(i))
      exporter.ExportReport(*report);
  exporter.SaveToFile(path);
}

} // namespace reports
