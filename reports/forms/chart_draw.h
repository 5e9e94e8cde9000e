// Drawing a chart definition: the chart control's data (chart::TChart)
// made from a TChatInfo and the values of the task's current unit and
// period.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/chart/chart_model.h"
#include "reports/charts/chart_info.h"

namespace taskmodel {
class TTask;
class TReport;
} // namespace taskmodel

namespace reports {

// Series colours in their order: blue, red, yellow, aqua, lime, navy,
// fuchsia (0x00BBGGRR).
inline constexpr std::array<chart::TColor, 7> kChartSeriesColors = {
    0xFF0000, 0x0000FF, 0x00FFFF, 0xFFFF00, 0x00FF00, 0x800000, 0xFF00FF};
inline constexpr std::array<chart::TPointerStyle, 9> kChartPointerStyles = {
    chart::TPointerStyle::Triangle,  chart::TPointerStyle::DiagCross,
    chart::TPointerStyle::Circle,    chart::TPointerStyle::Cross,
    chart::TPointerStyle::Rectangle, chart::TPointerStyle::DownTriangle,
    chart::TPointerStyle::Star,      chart::TPointerStyle::Diamond,
    chart::TPointerStyle::SmallDot};
// Rows read from a variable-length table for one series.
inline constexpr int kChartTableRows = 30;

// The rows of variable-length tables as the workbook shows them.
class IChartRows {
public:
  virtual ~IChartRows() = default;
  // Whether a sheet of the workbook shows the report.
  virtual bool HasSheet(taskmodel::TReport &report) = 0;
  // The value texts of the reference for the sheet's first rows, at most
  // `limit`; the table is back on its record afterwards.
  virtual std::vector<std::string> RowValues(taskmodel::TReport &report, const std::string &name,
                                             int limit) = 0;
};

struct TChartDrawing {
  // Why series were left out (empty when every series was drawn).
  std::string Warning;
};

// Clears `out` and draws the definition on it. The definition is not
// changed. `rows` may be null: a chart over a variable-length table then
// draws no series and says so.
TChartDrawing DrawChart(taskmodel::TTask &task, chart::TChart &out, const TChatInfo &chart,
                        IChartRows *rows);

// The chart's source report: the task's report named Rpf, else the result
// of the dynamic analysis named Olap when one makes it; null when none.
taskmodel::TReport *ChartSourceReport(taskmodel::TTask &task, const TChatInfo &chart);

// A fixed value scale that cannot be drawn (its maximum not above its
// minimum, a step below 0, more than 200 steps, or numbers that are not
// finite): the reason; empty when it can. Such a scale is drawn automatic
// and the drawing's warning says so (ChartScaleRefusedText).
std::string FixedChartScaleFault(const TChatInfo &chart);
inline constexpr const char *ChartStepCountText = "纵轴刻度间隔太小，刻度不能多于200个!";
// "统计图"t"的纵轴刻度不能使用：<fault>已按自动刻度画出。"
std::string ChartScaleRefusedText(const std::string &title, const std::string &fault);

// "报表"MX"没有打开，系列"s"及其后的系列未能画出！"
std::string ChartSheetMissingText(const std::string &report, const std::string &series);

} // namespace reports
