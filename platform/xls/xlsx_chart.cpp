/*
 * Draws a TXlsChart as a native chart on a sheet, calling libxlsxwriter through the loaded
 * function table. InsertChart creates the chart in the workbook, adds its series with their names,
 * point colors and labels, then sets title and legend and places it last, scaled to its block of
 * cells. Texts and range formulas come in as GBK and reach the library as UTF-8. XlsRange builds
 * such a formula without the "=", which InsertChart puts in front.
 */
#include "platform/xls/xlsx_chart.h"

#include "platform/gbk/codec.h"
#include "platform/xls/xlsx_book.h"
#include "platform/xls/xlsxwriter_library.h"

namespace xls {

namespace {

std::uint8_t XlsChartType(TXlsChartKind kind) {
  switch (kind) {
  case TXlsChartKind::Bar:
    return LXW_CHART_BAR;
  case TXlsChartKind::Pie:
    return LXW_CHART_PIE;
  case TXlsChartKind::Line:
    return LXW_CHART_LINE;
  case TXlsChartKind::Area:
    return LXW_CHART_AREA;
  case TXlsChartKind::Column:
    // Shares the return below, so a value outside the enumeration also gives a column chart.
    break;
  }
  return LXW_CHART_COLUMN;
}

std::uint8_t XlsLegendPosition(TXlsLegend legend) {
  switch (legend) {
  case TXlsLegend::None:
    return LXW_CHART_LEGEND_NONE;
  case TXlsLegend::Left:
    return LXW_CHART_LEGEND_LEFT;
  case TXlsLegend::Top:
    return LXW_CHART_LEGEND_TOP;
  case TXlsLegend::Bottom:
    return LXW_CHART_LEGEND_BOTTOM;
  case TXlsLegend::Right:
    break;
  }
  return LXW_CHART_LEGEND_RIGHT;
}

// Pixels of the default column width and row height.
constexpr double kXlsColumnPixels = 64, kXlsRowPixels = 20;
// Pixel size of a chart at scale 1, the divisor for the scales in InsertChart.
constexpr double kXlsChartWidth = 480, kXlsChartHeight = 288;

} // namespace

std::string XlsRange(const std::string &sheet, int col, int firstRow, int lastRow) {
  std::string quoted = "'";
  // Going byte by byte cannot split a GBK character: an apostrophe is 0x27 and second bytes start
  // at 0x40.
  for (char c : sheet) {
    quoted += c;
    if (c == '\'')
      quoted += '\'';
  }
  quoted += "'!";
  char cells[LXW_MAX_CELL_RANGE_LENGTH + 1] = {};
  // The same column goes in twice: column 0 with rows 0 to 2 gives $A$1:$A$3.
  XlsxWriter().lxw_rowcol_to_range_abs(cells, static_cast<lxw_row_t>(firstRow),
                                       static_cast<lxw_col_t>(col), static_cast<lxw_row_t>(lastRow),
                                       static_cast<lxw_col_t>(col));
  return quoted + cells;
}

void TXlsxBook::InsertChart(int sheet, const TXlsChart &chart) {
  lxw_chart *made =
      lxw_->workbook_add_chart(static_cast<lxw_workbook *>(book_), XlsChartType(chart.Kind));
  if (!made)
    Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
  for (const TXlsChartSeries &series : chart.Series) {
    const std::string categories =
        series.Categories.empty() ? "" : "=" + gbk::ToUtf8(series.Categories);
    const std::string values = "=" + gbk::ToUtf8(series.Values);
    // A series without categories passes null, since "=" alone would be no range.
    lxw_chart_series *made_series = lxw_->chart_add_series(
        made, categories.empty() ? nullptr : categories.c_str(), values.c_str());
    if (!made_series)
      Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    if (!series.Name.empty())
      lxw_->chart_series_set_name(made_series, ("=" + gbk::ToUtf8(series.Name)).c_str());
    if (!series.PointColors.empty()) {
      // Both vectors get their full size first, because the list keeps pointers into them that a
      // reallocation would break.
      std::vector<lxw_chart_fill> fills(series.PointColors.size());
      std::vector<lxw_chart_point> points(series.PointColors.size());
      std::vector<lxw_chart_point *> list;
      for (std::size_t i = 0; i < fills.size(); ++i) {
        fills[i].color = series.PointColors[i];
        points[i].fill = &fills[i];
        list.push_back(&points[i]);
      }
      // The library finds the end of the list by this null.
      list.push_back(nullptr);
      Check(lxw_->chart_series_set_points(made_series, list.data()));
    }
    if (!series.Labels.empty()) {
      lxw_->chart_series_set_labels(made_series);
      std::vector<std::string> texts;
      for (const std::string &label : series.Labels)
        texts.push_back(gbk::ToUtf8(label));
      // Made only when texts is complete, as each label points into a string of it.
      std::vector<lxw_chart_data_label> labels(texts.size());
      std::vector<lxw_chart_data_label *> list;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        labels[i].value = texts[i].data();
        list.push_back(&labels[i]);
      }
      list.push_back(nullptr);
      Check(lxw_->chart_series_set_labels_custom(made_series, list.data()));
    }
  }
  if (!chart.Title.empty())
    lxw_->chart_title_set_name(made, gbk::ToUtf8(chart.Title).c_str());
  lxw_->chart_legend_set_position(made, XlsLegendPosition(chart.Legend));
  lxw_chart_options options = {};
  // 15 columns give 15 * 64 / 480 = 2, and 18 rows give 18 * 20 / 288 = 1.25. Other column widths
  // or row heights are not taken into account.
  options.x_scale = (chart.LastCol - chart.FirstCol + 1) * kXlsColumnPixels / kXlsChartWidth;
  options.y_scale = (chart.LastRow - chart.FirstRow + 1) * kXlsRowPixels / kXlsChartHeight;
  Check(lxw_->worksheet_insert_chart_opt(static_cast<lxw_worksheet *>(Sheet(sheet)),
                                         static_cast<lxw_row_t>(chart.FirstRow),
                                         static_cast<lxw_col_t>(chart.FirstCol), made, &options));
}

} // namespace xls
