/*
 * Turns one report into the lines of a static HTML page, saves a page to a file, and writes a list
 * of a task's reports into a folder. THtmlPage builds the lines in one pass: the title, a placed
 * block for each head cell, then the grid table, all appended to lines_ in page order. Small
 * helpers above it supply colours, fonts and alignment words. Pixel sizes are read with the zoom
 * taken off by TUnzoomedReport, so a page must be built while that guard lives.
 */
#include "reports/export/report_html.h"

#include <cmath>
#include <cstdio>

#include "common/files/file_paths.h"
#include "common/text/text_escapes.h"
#include "exchange/access/task_access.h"
#include "platform/fs/atomic_file.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "reports/export/report_excel.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_geometry.h"
#include "taskmodel/task/task.h"

namespace reports {

namespace {

const char *const HorzWords[] = {"Left", "Right", "Center"};
const char *const VertWords[] = {"top", "bottom", "middle"};

// A value outside 0 to 2 falls back to the first word, so an unknown alignment gives Left instead
// of reading past the table; VertWord does the same with top.
const char *HorzWord(int value) {
  return HorzWords[value >= 0 && value <= 2 ? value : 0];
}
const char *VertWord(int value) {
  return VertWords[value >= 0 && value <= 2 ? value : 0];
}

// A Windows colour (0x00BBGGRR) as six hexadecimal digits, red first.
std::string HexColor(std::int32_t color, bool upper) {
  // The mask drops the top byte, and red is the lowest one: 0x00FF8000 has blue FF, green 80 and
  // red 00 and gives 0080FF.
  const auto c = static_cast<std::uint32_t>(color) & 0xFFFFFF;
  char text[8];
  std::snprintf(text, sizeof text, upper ? "%02X%02X%02X" : "%02x%02x%02x", c & 0xFF,
                (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return text;
}

int FontPoints(const taskmodel::TCellFont *font) {
  return font ? font->Size : 9;
}

// The styled text lines of a cell.
void AddStyledText(std::vector<std::string> &lines, const taskmodel::TCellFont *font,
                   const std::string &text) {
  const std::uint8_t style = font ? font->Style : 0;
  const std::pair<std::uint8_t, const char *> tags[] = {{taskmodel::fsUnderline, "u"},
                                                        {taskmodel::fsStrikeOut, "Strike"},
                                                        {taskmodel::fsItalic, "i"},
                                                        {taskmodel::fsBold, "B"}};
  for (const auto &[bit, tag] : tags)
    if (style & bit)
      lines.push_back(std::string("        <") + tag + ">");
  lines.push_back("  " + HtmlCellText(text));
  for (const auto &[bit, tag] : tags)
    if (style & bit)
      lines.push_back(std::string("        </") + tag + ">");
}

// The face name is escaped because it lands inside a quoted attribute, where a quote would end the
// value early.
std::string FontTag(const taskmodel::TCellFont *font, const char *indent) {
  const std::string name = font ? font->Name : std::string(taskmodel::DefaultCellFontName);
  return std::string(indent) + "<font Color=#" + HexColor(font ? font->Color : 0, false) +
         " face=\"" + common::MarkupEscape(name) + "\">";
}

// Good for one page only, as Lines moves its result out of lines_. The report is held by
// reference, must outlive the object, and has its current record moved while the page is built.
class THtmlPage {
public:
  THtmlPage(exchange::IRpReport &report, int titleMode) : report_(report), titleMode_(titleMode) {}

  std::vector<std::string> Lines() {
    taskmodel::TReport *model = report_.GetReportObject();
    const std::string title =
        PageTitle(model ? model->TitleByMode(titleMode_) : report_.GetTitle());
    lines_ = {"<html>",
              "<head>",
              "<title>" + common::MarkupEscape(title) + "</title>",
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">",
              "</head>",
              "<body bgcolor=\"#FFFFFF\">"};
    // Only a fixed report is put on its record here, before any cell text is read. With
    // variable-length data hasRecord_ stays true and GridBlock locates the rows itself.
    if (!data())
      hasRecord_ = LocateCurrentUnit(report_);
    for (int i = 0; i < report_.GetHeadCellCount(); ++i)
      if (auto cell = report_.GetHeadCell(i))
        HeadBlock(*cell);
    GridBlock();
    lines_.push_back("</body>");
    lines_.push_back("</html>");
    return std::move(lines_);
  }

private:
  // The page shows one unit at one period; its title says which, so that
  // saved pages of several units tell themselves apart.
  std::string PageTitle(const std::string &reportTitle) {
    exchange::ITask *task = report_.GetTask();
    taskmodel::TTask *model = task ? task->GetTaskObject() : nullptr;
    if (!model)
      return reportTitle;
    const taskmodel::TTaskContext &context = model->Context();
    // Each part brings its own leading space and is added only when present: report Sales, unit
    // North and period caption May give "Sales North May".
    std::string title = reportTitle;
    if (const std::string unit = context.CurrentUnitName(); !unit.empty())
      title += " " + unit;
    if (!context.CurrentBbq.empty())
      title += " " + context.BbqCaption(context.CurrentBbq);
    return title;
  }

  int GridTop() {
    taskmodel::TReport *model = report_.GetReportObject();
    return model ? model->Geometry().GridOffsetPixels().Y : 0;
  }
  int GridLeft() {
    taskmodel::TReport *model = report_.GetReportObject();
    return model ? model->Geometry().GridOffsetPixels().X : 0;
  }

  void HeadBlock(exchange::ICell &cell) {
    taskmodel::TRect rect = cell.GetPixelRect();
    // Room for the table's one-pixel row lines.
    const int top = GridTop();
    int sum = 0;
    for (int r = 0; r < report_.GetRowCount(); ++r)
      sum += report_.GetRowHeight(r);
    int shift = 0;
    // The row lines are not part of the sheet's pixel heights, so a block moves down by one pixel
    // for each row it starts beside or below. With the grid at 50 and three rows of 20, a block at
    // 75 lies 25 down; the second row, ending at 40, is the first to reach that, so the shift is
    // 2. From 110 on it is 4, one per row and one for the closing line. A block starting at 50 or
    // higher up stays.
    if (rect.Top >= top + sum) {
      shift = report_.GetRowCount() + 1;
    } else if (rect.Top > top) {
      int running = 0;
      for (int r = 0; r < report_.GetRowCount(); ++r) {
        running += report_.GetRowHeight(r);
        if (running >= rect.Top - top) {
          shift = r + 1;
          break;
        }
      }
    }
    rect.Top += shift;
    rect.Bottom += shift;
    const std::string w = std::to_string(rect.Right - rect.Left);
    const std::string h = std::to_string(rect.Bottom - rect.Top);
    const taskmodel::TCellFont *font = cell.GetFont();
    const exchange::TRpCellLayout layout = cell.GetLayout();
    taskmodel::TReport *model = report_.GetReportObject();
    lines_.push_back("<div style=\"position:absolute; width:" + w + "px; height:" + h +
                     "px; z-index:0; left: " + std::to_string(rect.Left) +
                     "px; top: " + std::to_string(rect.Top) + "px\">");
    lines_.push_back(" <table");
    lines_.push_back("   border=0 cellspacing=\"0\" CellPadding=\"0\" width=" + w + " height=" + h +
                     ">");
    lines_.push_back("    <td");
    lines_.push_back(
        "      height=" + h + " width=" + w + " NoWrap bgcolor=#" +
        HexColor(model ? model->Color : 0xFFFFFF, true) +
        " ColsPan=0 RowsPan=0 bordercolorlight=\"#000000\" bordercolordark=\"#FFFFFF\" "
        "align=\"" +
        HorzWord(layout.HorzAlign) + "\" valign=\"" + VertWord(layout.VertAlign) +
        "\"style=\"font-size : " + std::to_string(FontPoints(font)) + "pt\">");
    lines_.push_back(FontTag(font, "        "));
    AddStyledText(lines_, font, cell.GetValueText());
    lines_.push_back("        </font>");
    lines_.push_back("    </td> ");
    lines_.push_back(" </table>");
    lines_.push_back("</div>");
  }

  void GridBlock() {
    const int rows = report_.GetRowCount();
    exchange::IRpReportData2 *data = this->data();
    // The data row is the last one, or the last but one when a total row follows: 6 rows with a
    // total give index 4, without it 5. For a fixed report -1 matches no row, so no row is
    // repeated.
    const int dataRow = data ? rows - (report_.HasTotalRow() ? 2 : 1) : -1;
    int width = 0;
    for (int c = 0; c < report_.GetColCount(); ++c)
      width += report_.GetColWidth(c);
    // The data row counts once here, however many records the table goes on to write.
    int height = 0;
    for (int r = 0; r < rows; ++r)
      height += r == dataRow ? report_.GetDataRowHeight() : report_.GetRowHeight(r);
    lines_.push_back("<div style=\"position:absolute; width:" + std::to_string(width) +
                     "px; height:" + std::to_string(height) +
                     "px; z-index:0; left: " + std::to_string(GridLeft()) +
                     "px; top: " + std::to_string(GridTop()) + "px\">");
    lines_.push_back("<table border=\"1\" cellspacing=\"0\" CellPadding=\"0\"");
    lines_.push_back("     width=" + std::to_string(width) + "; height=" + std::to_string(height) +
                     ">");
    for (int r = 0; r < rows; ++r) {
      if (r == dataRow) {
        // The unit is located before the loop. The same report row is then written once per
        // record, its cells taking their text from the record just moved to; without records the
        // row does not appear.
        if (exchange::ITask *task = report_.GetTask()) {
          const exchange::TRpUnitInfo unit = task->GetCurrentUnit();
          data->LocateEx(task->GetCurrentBbq(), unit.UserId, unit.BType, false);
        }
        for (bool more = data->FirstRow(); more; more = data->NextRow())
          Row(r, true);
      } else if (report_.GetRowHeight(r) > 4) {
        // Rows of 4 pixels or less are left out, and GridCell counts only rows of 5 or more.
        // Change the two limits together, or the spans no longer fit the rows written; the column
        // limit in Row is tied in the same way.
        Row(r, false);
      }
    }
    lines_.push_back("</table>");
    lines_.push_back("</div>");
  }

  void Row(int row, bool dataRow) {
    lines_.push_back("<tr>");
    for (int c = 0; c < report_.GetColCount(); ++c) {
      if (report_.GetColWidth(c) <= 4)
        continue;
      // A merged area is written once, from its main position. The positions it covers get no cell
      // of their own, since the spans already take their room.
      auto cell = report_.GetCellAt(row, c);
      if (cell && cell->IsMainPosition())
        GridCell(*cell, row, c, dataRow);
    }
  }

  void GridCell(exchange::ICell &cell, int row, int col, bool dataRow) {
    const int rowSpan = std::max(1, cell.GetRowSpan());
    const int colSpan = std::max(1, cell.GetColSpan());
    // Narrow rows keep their pixels in the height but do not count in the span: heights 20, 3 and
    // 20 give a height of 43 and a span of 2. Columns work alike.
    int rowsShown = 0, height = 0;
    for (int r = row; r < row + rowSpan; ++r) {
      const int h = report_.GetRowHeight(r);
      height += h;
      rowsShown += h >= 5;
    }
    int colsShown = 0, width = 0;
    for (int c = col; c < col + colSpan; ++c) {
      const int w = report_.GetColWidth(c);
      width += w;
      colsShown += w >= 5;
    }
    if (dataRow)
      height = report_.GetDataRowHeight();
    // White stays unless the model, the position and its main cell are all found.
    std::int32_t background = 0xFFFFFF;
    if (taskmodel::TReport *model = report_.GetReportObject())
      if (taskmodel::TCell *position = model->CellAt(row, col))
        if (taskmodel::TMainCell *main = position->LinkedMaincell())
          background = main->BkColor;
    const taskmodel::TCellFont *font = cell.GetFont();
    const exchange::TRpCellLayout layout = cell.GetLayout();
    lines_.push_back("<td");
    lines_.push_back("   height=" + std::to_string(height) + " width=" + std::to_string(width) +
                     " bgcolor=#" + HexColor(background, true));
    lines_.push_back("   ColsPan=" + std::to_string(colsShown) +
                     " RowsPan=" + std::to_string(rowsShown) + " ");
    lines_.push_back("      bordercolorlight=\"#000000\" bordercolordark=\"#FFFFFF\"");
    lines_.push_back(std::string("      align=\"") + HorzWord(layout.HorzAlign) + "\" valign=\"" +
                     VertWord(layout.VertAlign) + "\"");
    lines_.push_back("      style=\"font-size : " + std::to_string(FontPoints(font)) + "pt\">");
    lines_.push_back(FontTag(font, "      "));
    // Without a record for the unit, a fixed report's data cells are written blank while its other
    // cells keep their text.
    const bool empty = !dataRow && !hasRecord_ && cell.IsDataCell();
    AddStyledText(lines_, font, empty ? std::string() : cell.GetValueText());
    lines_.push_back("      </font>");
    lines_.push_back("      </td>");
  }

  // Doubles as the test for a variable-length report: it is null for a fixed one, and callers
  // branch on that.
  exchange::IRpReportData2 *data() { return report_.IsPlanar() ? report_.GetData2() : nullptr; }

  exchange::IRpReport &report_;
  int titleMode_;
  bool hasRecord_ = true;
  std::vector<std::string> lines_;
};

} // namespace

std::string HtmlCellText(const std::string &text) {
  if (rtl::Trim(text).empty())
    return "&nbsp;";
  std::string out;
  // Escaping comes before the spaces are replaced; the other order would escape the ampersand of
  // every nbsp entity. Going byte by byte works in GBK because the second byte of a character is
  // never a space.
  for (char c : common::MarkupEscape(text))
    if (c == ' ')
      out += "&nbsp;";
    else
      out += c;
  return out;
}

std::vector<std::string> ReportHtmlLines(exchange::IRpReport &report, int titleMode) {
  TUnzoomedReport unzoomed(report);
  return THtmlPage(report, titleMode).Lines();
}

void ExportReportHtml(exchange::IRpReport &report, const std::string &path, int titleMode) {
  // The whole page is put together in memory before the target is touched, so an exception while
  // reading the report leaves the old file.
  std::string page;
  for (const std::string &line : ReportHtmlLines(report, titleMode))
    page += line + "\r\n";
  fs::ReplaceFile(path, page);
}

std::string ReportHtmlFileName(exchange::IRpReport &report) {
  const std::string detail = report.GetDetailName();
  if (gbk::CompareText(detail, " ") > 0 && common::IsValidFileName(detail))
    return detail + ".Html";
  return report.GetName() + ".Html";
}

THtmlBatchResult ExportReportsHtml(exchange::ITask &task, const std::vector<std::string> &reports,
                                   const std::string &folder, int titleMode) {
  THtmlBatchResult result;
  std::string views;
  for (const std::string &name : reports) {
    exchange::IRpReport *report = task.GetReportByName(name);
    if (!report)
      continue;
    taskmodel::TReport *model = report->GetReportObject();
    if (model && model->Kind == taskmodel::rkView) {
      // Each entry starts with its own line break, so the heading can later be set in front as it
      // is. Names the task does not know are passed over without a note.
      views += "\r\n" + report->GetAlias() + "【" + report->GetName() + "】";
      continue;
    }
    ExportReportHtml(
        *report, common::IncludeTrailingBackslash(folder) + ReportHtmlFileName(*report), titleMode);
    ++result.Written;
  }
  if (!views.empty())
    result.ViewTables = "不支持导出视图表:" + views;
  return result;
}

} // namespace reports
