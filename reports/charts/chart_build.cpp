/*
 * Builds the description of a chart from a report and carries its axis settings to and from an
 * editing form. BuildChartInfo makes series from the selected block when all its main cells are
 * numeric, and otherwise one series from the given indicator list.
 */
#include "reports/charts/chart_build.h"

#include "platform/gbk/gbk.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace reports {

namespace {

// The numeric data cell at a position that holds a main cell; null for
// positions covered by a merged cell (skipped) and sets `bad` for labels
// and other types.
taskmodel::TMainCell *ChartBlockCell(taskmodel::TReport &report, int row, int col, bool &bad) {
  taskmodel::TCell *position = report.CellAt(row, col);
  if (!position || !position->IsMaincell())
    return nullptr;
  taskmodel::TMainCell *main = position->MainCell();
  // A missing main cell, a label and a cell without data all end up with letter 0 and are marked
  // bad below.
  taskmodel::TDataCell *data = main && !main->IsLabel() ? main->DataCell() : nullptr;
  const char letter = data ? data->TypeLetter() : 0;
  if (letter != 'I' && letter != 'N') {
    bad = true;
    return nullptr;
  }
  return main;
}

void FillChartFromList(taskmodel::TReport &report, const std::vector<TChartIndicator> &list,
                       TChatInfo &chart) {
  chart.Title = "统计图";
  chart.Rpf = report.Name;
  chart.Olap.clear();
  if (list.empty())
    return;
  TSeryInfo serie;
  serie.Title = "新系列";
  for (const TChartIndicator &indicator : list) {
    // Each entry ends in "|", the last one too: A and B give "A|B|". Captions and names keep the
    // same order, so they match by position.
    serie.zbCaptions += indicator.Caption + "|";
    serie.zbNames += indicator.Name + "|";
  }
  chart.AddSerie(serie);
}

} // namespace

bool BuildChartInfo(taskmodel::TReport &report, const std::vector<TChartIndicator> &list,
                    bool selectionLocked, TChatInfo &chart, const TAskSeriesDirection &ask) {
  const taskmodel::TCellRange block = report.Selection;
  bool fromList = report.Kind > 2 || selectionLocked || list.empty() || block.RowSpan <= 1 ||
                  block.ColSpan <= 1;
  bool bad = false;
  // A trial pass for its effect on bad: one unsuitable cell sends the whole block to the list.
  for (int r = 0; !fromList && r < block.RowSpan; ++r)
    for (int c = 0; c < block.ColSpan; ++c)
      ChartBlockCell(report, block.Row + r, block.Col + c, bad);
  if (fromList || bad) {
    FillChartFromList(report, list, chart);
    return true;
  }
  // The shorter side gives the series: 2 rows by 5 columns propose two series of five points,
  // while a square block proposes its columns.
  bool rowsAsSeries = block.RowSpan < block.ColSpan;
  // Asked before chart is touched, so a refusal leaves it unchanged.
  if (!ask(rowsAsSeries))
    return false;
  chart.Rpf = report.Name;
  const int outer = rowsAsSeries ? block.RowSpan : block.ColSpan;
  const int inner = rowsAsSeries ? block.ColSpan : block.RowSpan;
  for (int s = 0; s < outer; ++s) {
    TSeryInfo serie;
    // Three series are titled 新系列, 新系列1 and 新系列2.
    serie.Title = s == 0 ? "新系列" : "新系列" + std::to_string(s);
    for (int p = 0; p < inner; ++p) {
      const int row = block.Row + (rowsAsSeries ? s : p);
      const int col = block.Col + (rowsAsSeries ? p : s);
      // Covered positions of merged cells add nothing, so a series can have fewer than inner
      // entries.
      if (taskmodel::TMainCell *main = ChartBlockCell(report, row, col, bad)) {
        serie.zbCaptions += main->DataCell()->DetailName + "|";
        serie.zbNames += main->FullName() + "|";
      }
    }
    chart.AddSerie(serie);
  }
  return true;
}

std::string NewSeriesTitle(const TChatInfo &chart) {
  std::string title = "新系列";
  // Takes the first free number: with 新系列 and 新系列1 present the result is 新系列2.
  for (int n = 1; chart.IndexOfSerie(title) >= 0; ++n)
    title = "新系列" + std::to_string(n);
  return title;
}

TChartAxisValues ChartAxisValuesOf(const TChatInfo &chart) {
  // Filled by position, so the order must follow the members of TChartAxisValues.
  return {chart.LeftAxis_Text, chart.BottomAxis_Text, chart.Automatic,  chart.Maximum,
          chart.Minimum,       chart.Increment,       chart.fillpattern};
}

// Returns the refusal text, or an empty string when applied. All checks come before the first
// assignment, so refused values leave the chart as it was; a maximum equal to the minimum is
// refused too.
std::string ApplyChartAxisValues(TChatInfo &chart, const TChartAxisValues &values) {
  if (!values.Automatic) {
    if (values.Maximum <= values.Minimum)
      return ChartScaleInvertedText;
    if (values.Increment <= 0)
      return ChartStepText;
  }
  chart.LeftAxis_Text = values.LeftText;
  chart.BottomAxis_Text = values.BottomText;
  chart.AutomaticMaximum = chart.AutomaticMinimum = chart.Automatic = values.Automatic;
  // An automatic scale stores zeros, so no old limits stay behind.
  chart.Maximum = values.Automatic ? 0 : values.Maximum;
  chart.Minimum = values.Automatic ? 0 : values.Minimum;
  chart.Increment = values.Automatic ? 0 : values.Increment;
  chart.fillpattern = values.Pattern;
  return {};
}

} // namespace reports
