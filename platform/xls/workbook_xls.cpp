// The .xls form (BIFF in a compound document) through libfreexl, which
// gives texts in UTF-8 and dates as "YYYY-MM-DD" texts; those are turned
// back into serial numbers.
#include <freexl.h>

#include "platform/gbk/codec.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/number_text.h"
#include "platform/xls/workbook_reader.h"

namespace xls::detail {

namespace {

class TXlsHandle {
public:
  ~TXlsHandle() {
    if (handle_)
      freexl_close(handle_);
  }
  const void *handle_ = nullptr;
};

bool TwoDigits(const std::string &text, std::size_t at, int &value) {
  return at + 2 <= text.size() && rtl::TryDigitsToInt(text.substr(at, 2), value, 2);
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as a serial number.
bool DateTextSerial(const std::string &text, double &serial) {
  serial = 0;
  std::size_t timeAt = 0;
  if (text.size() >= 10 && text[4] == '-') {
    int y = 0, m = 0, d = 0;
    if (!rtl::TryDigitsToInt(text.substr(0, 4), y, 4) || !TwoDigits(text, 5, m) ||
        !TwoDigits(text, 8, d) || !rtl::TryEncodeDate(y, m, d, serial))
      return false;
    if (text.size() == 10)
      return true;
    timeAt = 11;
  }
  int hh = 0, mm = 0, ss = 0;
  double time = 0;
  if (!TwoDigits(text, timeAt, hh) || !TwoDigits(text, timeAt + 3, mm) ||
      !TwoDigits(text, timeAt + 6, ss) || !rtl::TryEncodeTime(hh, mm, ss, 0, time))
    return false;
  serial += time;
  return true;
}

} // namespace

TReadBook ReadXls(const std::string &native, const std::string &shown) {
  TXlsHandle xls;
  const int opened = freexl_open(native.c_str(), &xls.handle_);
  if (opened != FREEXL_OK)
    Refuse(shown, "文件已损坏。");
  unsigned int info = 0;
  if (freexl_get_info(xls.handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED)
    Refuse(shown, "文件已加密。");
  unsigned int count = 0;
  if (freexl_get_info(xls.handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
    Refuse(shown, "文件已损坏。");
  if (count > static_cast<unsigned>(MaxReadSheets))
    Refuse(shown, "工作表过多。");
  TReadBook book;
  std::int64_t total = 0;
  for (unsigned short s = 0; s < count; ++s) {
    const char *utf8 = nullptr;
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_get_worksheet_name(xls.handle_, s, &utf8) != FREEXL_OK ||
        freexl_select_active_worksheet(xls.handle_, s) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls.handle_, &rows, &cols) != FREEXL_OK)
      Refuse(shown, "文件已损坏。");
    if (rows > static_cast<unsigned>(MaxReadRows) || cols > MaxReadColumns)
      Refuse(shown, "单元格位置超出范围，文件已损坏。");
    std::vector<TReadCell> cells;
    for (unsigned int r = 0; r < rows; ++r)
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(xls.handle_, r, c, &value) != FREEXL_OK)
          Refuse(shown, "文件已损坏。");
        if (value.type == FREEXL_CELL_NULL)
          continue;
        CheckCellPlace(shown, static_cast<int>(r), c, static_cast<std::size_t>(total));
        TReadCell cell;
        cell.Row = static_cast<int>(r);
        cell.Col = c;
        switch (value.type) {
        case FREEXL_CELL_INT:
          cell.Kind = TReadKind::Number;
          cell.Number = value.value.int_value;
          break;
        case FREEXL_CELL_DOUBLE:
          cell.Kind = TReadKind::Number;
          cell.Number = value.value.double_value;
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          cell.Kind = TReadKind::Number;
          if (!value.value.text_value || !DateTextSerial(value.value.text_value, cell.Number))
            Refuse(shown, "文件已损坏。");
          break;
        default:
          cell.Kind = TReadKind::Text;
          cell.Text = gbk::FromUtf8(value.value.text_value ? value.value.text_value : "");
          break;
        }
        cells.push_back(std::move(cell));
        ++total;
      }
    book.Sheets().emplace_back(gbk::FromUtf8(utf8 ? utf8 : ""), std::move(cells));
  }
  return book;
}

} // namespace xls::detail
