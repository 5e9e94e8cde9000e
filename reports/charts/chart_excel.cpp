/*
 * Turns chart definitions into a new workbook: each definition gets a sheet, its indicators are
 * evaluated against the task, and a native chart is laid over the cells written. For S series,
 * WriteChartSheet puts the values in columns 0 to S-1, the category labels in column S and the
 * series names in column S+1. The chart refers to those cells by range, so the writes and the
 * ranges must keep to the same columns and row counts. The path is used only by the closing Save,
 * after the last sheet is filled.
 */
#include "reports/charts/chart_excel.h"

#include <array>

#include "platform/rtl/number_text.h"
#include "platform/xls/xlsx_book.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/report_reference_values.h"

namespace reports {

namespace {

// The cells the chart covers: F11 to O40.
constexpr int kChartTopRow = 10, kChartLeftCol = 5, kChartBottomRow = 39, kChartRightCol = 14;
// Point colours of a one-series chart (0xRRGGBB): blue, red, yellow,
// teal, green, dark blue, magenta, bright green, dark red, dark yellow.
constexpr std::array<std::uint32_t, 10> kChartExcelPointColors = {
    0x0000FF, 0xFF0000, 0xFFFF00, 0x008080, 0x008000,
    0x000080, 0xFF00FF, 0x00FF00, 0x800000, 0x808000};

// The three line styles share one kind. A definition read from a file can hold an integer outside
// the enum; it becomes Column, as ssBar does.
xls::TXlsChartKind ChartExcelKind(int style) {
  switch (style) {
  case ssPie:
    return xls::TXlsChartKind::Pie;
  case ssLine:
  case ssFastLine:
  case ssPointLine:
    return xls::TXlsChartKind::Line;
  case ssArea:
    return xls::TXlsChartKind::Area;
  case ssHorizBar:
    return xls::TXlsChartKind::Bar;
  default:
    return xls::TXlsChartKind::Column;
  }
}

// Right serves style 2, style 5 (custom) and unknown values alike; the custom position is not
// carried over.
xls::TXlsLegend ChartExcelLegend(int legendStyle) {
  switch (legendStyle) {
  case 0:
    return xls::TXlsLegend::None;
  case 1:
    return xls::TXlsLegend::Left;
  case 3:
    return xls::TXlsLegend::Top;
  case 4:
    return xls::TXlsLegend::Bottom;
  default:
    return xls::TXlsLegend::Right;
  }
}

void WriteChartSheet(taskmodel::TTask &task, xls::TXlsxBook &book, int sheet,
                     const TChatInfo &chart) {
  // A chart without a report name draws from the unit list report; the
  // definition itself keeps its empty name.
  const std::string rpf = chart.Rpf.empty() ? "xxb" : chart.Rpf;
  taskmodel::TReport *report = taskmodel::FileReportOf(task, rpf);
  if (!report)
    return;
  // Take the name back from the book, not from chart.Name: the ranges below must name the sheet as
  // the book holds it.
  const std::string &sheetName = book.SheetName(sheet);
  const int seriesCount = chart.SeriesCount();
  std::size_t n = 0;
  int longest = -1;
  // The longest name list sets the row count for every series; the strict comparison keeps the
  // first of equals. Series with 3 and 5 names give n = 5 and longest = 1.
  for (int c = 0; c < seriesCount; ++c) {
    const std::size_t names =
        SplitChartList(chart.Series[static_cast<std::size_t>(c)].zbNames).size();
    if (longest < 0 || names > n) {
      n = names;
      longest = c;
    }
  }
  // Also catches a chart without series, so Series.front() and the index `longest` are valid from
  // here on.
  if (n == 0)
    return;
  std::vector<std::string> labels = SplitChartList(chart.Series.front().zbCaptions);
  const std::vector<std::string> longestLabels =
      SplitChartList(chart.Series[static_cast<std::size_t>(longest)].zbCaptions);
  // The first series' labels win and the longest series only fills in what lies beyond them:
  // "A|B|" with "X|Y|Z|" gives A, B, Z.
  for (std::size_t i = labels.size(); i < longestLabels.size(); ++i)
    labels.push_back(longestLabels[i]);

  const int categoryCol = seriesCount, nameCol = seriesCount + 1;
  const int text = book.FormatIndex({});
  xls::TXlsChart out;
  out.Kind = ChartExcelKind(chart.Series.front().Style);
  out.Title = chart.Title;
  out.Legend = ChartExcelLegend(chart.LegendStyle);
  out.FirstRow = kChartTopRow;
  out.FirstCol = kChartLeftCol;
  out.LastRow = kChartBottomRow;
  out.LastCol = kChartRightCol;
  for (std::size_t i = 0; i < labels.size(); ++i)
    book.WriteText(sheet, static_cast<int>(i), categoryCol, labels[i], text);
  for (int c = 0; c < seriesCount; ++c) {
    const TSeryInfo &serie = chart.Series[static_cast<std::size_t>(c)];
    const std::vector<std::string> names = SplitChartList(serie.zbNames);
    // Rows past this series' own names stay 0, so each series column has n cells. A result that is
    // not a number also counts as 0.
    std::vector<double> values(n, 0.0);
    double total = 0;
    for (std::size_t i = 0; i < names.size() && i < n; ++i) {
      values[i] = rtl::StrToFloatDef(taskmodel::EvalReferenceValue(task, names[i], report), 0);
      total += values[i];
    }
    // The share needs the complete total, hence the separate loop above. Values 30 and 90 give 25
    // and 75, marked "25.00%" and "75.00%"; a total of 0 keeps the plain values and avoids the
    // division.
    const bool percent = serie.Style == ssPie && serie.PieMarkStype == 1 && total != 0;
    xls::TXlsChartSeries series;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = percent ? values[i] / total * 100 : values[i];
      book.WriteNumber(sheet, static_cast<int>(i), c, v, text);
      if (chart.ShowMark)
        series.Labels.push_back(percent ? rtl::FloatToStrF(v, rtl::ffFixed, 15, 2) + "%"
                                        : rtl::FloatToStr(v));
      // The palette repeats after its last colour: with ten entries, point 10 is blue again, like
      // point 0.
      if (seriesCount == 1)
        series.PointColors.push_back(kChartExcelPointColors[i % kChartExcelPointColors.size()]);
    }
    series.Values = xls::XlsRange(sheetName, c, 0, static_cast<int>(n) - 1);
    // Series names run down one column by series index, so row c here belongs to series c and not
    // to point c.
    book.WriteText(sheet, c, nameCol, serie.Title, text);
    series.Name = xls::XlsRange(sheetName, nameCol, c, c);
    if (!labels.empty())
      series.Categories =
          xls::XlsRange(sheetName, categoryCol, 0, static_cast<int>(labels.size()) - 1);
    out.Series.push_back(std::move(series));
  }
  book.InsertChart(sheet, out);
}

} // namespace

void ExportChartsToExcel(taskmodel::TTask &task, const std::string &path,
                         const std::vector<const TChatInfo *> &charts) {
  xls::TXlsxBook book;
  for (const TChatInfo *chart : charts) {
    if (!chart)
      continue;
    const int sheet = book.AddSheet(chart->Name);
    WriteChartSheet(task, book, sheet, *chart);
  }
  // A workbook needs at least one sheet, so an empty list, or one of null entries, still gives a
  // blank one.
  if (book.SheetCount() == 0)
    book.AddSheet("");
  book.Save(path);
}

} // namespace reports
