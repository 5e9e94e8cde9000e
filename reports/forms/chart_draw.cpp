/*
 * Turns a chart definition into the data of the chart control, using the task's current values.
 * DrawChart clears the output, copies the look, settles the value axis and then builds one series
 * after the other. Problems do not stop the caller: a fixed scale that cannot be used becomes
 * automatic, a missing sheet ends the series loop, and both leave their text in the returned
 * Warning.
 */
#include "reports/forms/chart_draw.h"

#include <algorithm>
#include <cmath>

#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "reports/charts/chart_build.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"
#include "taskmodel/task_tools/report_reference_values.h"

namespace reports {

namespace {

chart::TChartFont ChartFontOf(const TChartFont &font) {
  chart::TChartFont out;
  out.Spec.Name = font.Name;
  // Sizes outside 1 to 399 become 9, so a missing or absurd size still gives readable text. The
  // style keeps its low four bits and the colour its low 24.
  out.Spec.Size = font.Size > 0 && font.Size < 400 ? font.Size : 9;
  out.Spec.Style = static_cast<std::uint8_t>(font.Style & 0xF);
  out.Color = font.Color & 0xFFFFFF;
  return out;
}

chart::TSeriesKind SeriesKindOf(int style) {
  switch (style) {
  case ssPie:
    return chart::TSeriesKind::Pie;
  case ssLine:
    return chart::TSeriesKind::Line;
  case ssFastLine:
    return chart::TSeriesKind::FastLine;
  case ssPointLine:
    return chart::TSeriesKind::PointLine;
  case ssArea:
    return chart::TSeriesKind::Area;
  case ssHorizBar:
    return chart::TSeriesKind::HorizBar;
  default:
    return chart::TSeriesKind::Bar;
  }
}

// Defined by exclusion to agree with SeriesKindOf, whose default is a bar: a style number neither
// function knows is drawn and treated as a bar.
bool IsBarStyle(int style) {
  return style != ssPie && style != ssLine && style != ssFastLine && style != ssPointLine &&
         style != ssArea;
}

// The palette repeats: index 7 gives the colour of index 0 again.
chart::TColor SeriesColour(std::size_t k) {
  return kChartSeriesColors[k % kChartSeriesColors.size()];
}

// Placeholders between two "%" are replaced by their values, as a label
// cell of the report shows them.
std::string ExpandChartLabel(taskmodel::TTask &task, taskmodel::TTaskReport *source,
                             const std::string &label) {
  // Without a source report, or when it has no context, names are resolved against the unit report
  // instead.
  taskmodel::IContextReport *context = source ? source->ContextReport() : nullptr;
  std::string out;
  std::size_t at = 0;
  while (true) {
    // In "A%x%B" open is 1 and close is 3, the name is "x" and the scan goes on at 4. A "%"
    // without a partner is copied as it stands, with the rest of the label.
    const std::size_t open = gbk::Find(label, '%', at);
    const std::size_t close = open == std::string::npos ? open : gbk::Find(label, '%', open + 1);
    if (close == std::string::npos) {
      out += label.substr(at);
      return out;
    }
    out += label.substr(at, open - at);
    const std::string name = label.substr(open + 1, close - open - 1);
    out += context ? task.Context().ResolveReference(*context, "", name)
                   : task.Context().ResolveUnitReportReference("", name);
    at = close + 1;
  }
}

} // namespace

std::string ChartSheetMissingText(const std::string &report, const std::string &series) {
  return "报表\"" + report + "\"没有打开，系列\"" + series + "\"及其后的系列未能画出！";
}

taskmodel::TReport *ChartSourceReport(taskmodel::TTask &task, const TChatInfo &chart) {
  if (taskmodel::TReport *report = taskmodel::FileReportOf(task, chart.Rpf))
    return report;
  if (chart.Olap.empty())
    return nullptr;
  // A dynamic analysis makes its result report when opened by name.
  if (task.Reports().OpenIndexedReport(chart.Olap) == nullptr)
    return nullptr;
  return taskmodel::FileReportOf(task, chart.Olap);
}

std::string ChartScaleRefusedText(const std::string &title, const std::string &fault) {
  return "统计图\"" + title + "\"的纵轴刻度不能使用：" + fault + "已按自动刻度画出。";
}

std::string FixedChartScaleFault(const TChatInfo &chart) {
  const bool fixedMax = !chart.AutomaticMaximum, fixedMin = !chart.AutomaticMinimum;
  const bool bothFixed = fixedMax && fixedMin;
  const double range = chart.Maximum - chart.Minimum;
  // The order matters: the later division relies on both ends being finite and the range being
  // above 0. The negated comparison also refuses equal ends.
  if ((fixedMax && !std::isfinite(chart.Maximum)) || (fixedMin && !std::isfinite(chart.Minimum)) ||
      (bothFixed && !(range > 0)))
    return ChartScaleInvertedText;
  if (!std::isfinite(chart.Increment) || chart.Increment < 0)
    return ChartStepText;
  // From 0 to 100 a step of 0.5 makes exactly 200 steps and passes, while 0.4 makes 250 and is
  // refused. A step of 0 skips this test, as does a scale with only one fixed end.
  if (bothFixed && chart.Increment > 0 && !(range / chart.Increment <= 200))
    return ChartStepCountText;
  return std::string();
}

TChartDrawing DrawChart(taskmodel::TTask &task, chart::TChart &out, const TChatInfo &chart,
                        IChartRows *rows) {
  TChartDrawing drawing;
  out = chart::TChart();
  out.BottomAxis.Grid = false;
  taskmodel::TReport *report = ChartSourceReport(task, chart);

  out.TitleFont = ChartFontOf(chart.TitleFont);
  out.MarginLeft = chart.LeftMargin;
  out.MarginTop = chart.TopMargin;
  out.MarginRight = chart.RightMargin;
  out.MarginBottom = chart.BottomMargin;
  out.Title = chart.Title;

  out.LegendVisible = chart.LegendStyle != 0;
  out.Background = chart.BkColor & 0xFFFFFF;
  out.Is3d = chart.Is3d;
  out.Depth3d = 20;
  out.BottomAxis.Visible = chart.XMarkStyle != 2;
  out.LegendFont = ChartFontOf(chart.LegendFont);
  switch (chart.LegendStyle) {
  case 1:
    out.LegendDock = chart::TLegendDock::Left;
    break;
  case 3:
    out.LegendDock = chart::TLegendDock::Top;
    break;
  case 4:
    out.LegendDock = chart::TLegendDock::Bottom;
    break;
  case 5:
    out.LegendDock = chart::TLegendDock::Custom;
    break;
  default:
    out.LegendDock = chart::TLegendDock::Right;
    break;
  }
  out.LegendX = chart.Legendposx;
  out.LegendY = chart.Legendposy;

  chart::TChartAxis &left = out.LeftAxis;
  left.Title = chart.LeftAxis_Text;
  out.BottomAxis.Title = chart.BottomAxis_Text;
  left.LabelFont = ChartFontOf(chart.LeftAxis_font);
  out.BottomAxis.LabelFont = ChartFontOf(chart.BottomAxis_Font);
  // A fixed maximum over an automatic minimum is drawn fully automatic.
  if (!chart.AutomaticMaximum && chart.AutomaticMinimum) {
    left.Automatic = true;
  } else {
    left.AutomaticMaximum = chart.AutomaticMaximum;
    left.Maximum = chart.Maximum;
    left.AutomaticMinimum = chart.AutomaticMinimum;
    left.Minimum = chart.Minimum;
    left.Automatic = chart.Automatic;
  }
  left.Increment = chart.Increment;
  // Tests the axis as settled above, so a scale that is already drawn automatic gives no warning.
  // The increment is cleared too, since it may be the refused value itself.
  if (!left.Automatic)
    if (const std::string fault = FixedChartScaleFault(chart); !fault.empty()) {
      left.Automatic = true;
      left.Increment = 0;
      drawing.Warning = ChartScaleRefusedText(chart.Title, fault);
    }
  // Indexed by XMarkStyle and in the order of the definition dialog's combo box. Style 2 has
  // hidden the axis above, so its 0 only fills the slot.
  static constexpr int kLabelAngles[] = {0, 90, 0, 15, 45, 75};
  out.BottomAxis.LabelAngle =
      chart.XMarkStyle >= 0 && chart.XMarkStyle <= 5 ? kLabelAngles[chart.XMarkStyle] : 0;

  // The look is complete by now, so a chart without series or source still shows its title and
  // axes, with no warning.
  if (chart.Series.empty() || !report)
    return drawing;
  taskmodel::TTaskReport *source = task.Reports().ReportByName(report->Name);
  const int seriesCount = chart.SeriesCount();
  int barStyles = 0;
  // Counted over the whole chart beforehand, because the hatching of the first bar series already
  // depends on how many bars follow.
  for (const TSeryInfo &serie : chart.Series)
    barStyles += serie.Style == ssBar || serie.Style == ssHorizBar;
  int markers = 0;
  for (int i = 0; i < seriesCount; ++i) {
    const TSeryInfo &serie = chart.Series[static_cast<std::size_t>(i)];
    std::vector<std::string> labels;
    for (const std::string &label : SplitChartList(serie.zbCaptions))
      labels.push_back(ExpandChartLabel(task, source, label));
    const std::vector<std::string> names = SplitChartList(serie.zbNames);
    // All series share the one source report, so the later ones would fail the same way and the
    // loop ends. The test also guards the use of rows further down. The text is appended because a
    // scale warning may already be there.
    if (report->IsPlanar() && (!rows || !rows->HasSheet(*report))) {
      drawing.Warning += (drawing.Warning.empty() ? "" : "\r\n") +
                         ChartSheetMissingText(report->Name, serie.Title);
      break;
    }

    chart::TChartSeries series;
    series.Kind = SeriesKindOf(serie.Style);
    const bool pie = series.Kind == chart::TSeriesKind::Pie;
    const bool pointLine = serie.Style == ssPointLine;
    if (pointLine) {
      // Counts point-line series only, so the second of them gets the second pointer even when
      // bars stand between them; the tenth starts over.
      series.Pointer =
          kChartPointerStyles[static_cast<std::size_t>(markers) % kChartPointerStyles.size()];
      ++markers;
      series.PointerFilledBlack = true;
    }
    series.MarksPercent = serie.PieMarkStype == 1;
    series.MarksVisible = chart.ShowMark;
    series.MarkFont = ChartFontOf(chart.MarkFont);
    // Only the font name is fixed; size, style and colour still come from the definition.
    series.MarkFont.Spec.Name = "宋体";
    series.MarksFramed = !chart.NoMarkFrame;
    series.ExplodeBiggest = pie ? serie.ExplodeBiggest : 0;
    series.Color = pointLine ? chart::kColorBlack : SeriesColour(static_cast<std::size_t>(i));
    series.Title = serie.Title;
    if (serie.Style == ssLine || serie.Style == ssFastLine || pointLine)
      series.PenStyle = serie.penstyle;
    const bool barHatch = chart.fillpattern && IsBarStyle(serie.Style);
    // With two or more bar series the pattern replaces the colour: all turn black and the series
    // index picks one of six hatches, so series 6 looks like series 0.
    if (barHatch && barStyles >= 2) {
      series.Color = chart::kColorBlack;
      series.Hatch = static_cast<chart::THatch>(i % 6);
    }
    const bool oneSeries = seriesCount < 2;
    // A single series changes colour from point to point, several series keep one colour each. In
    // a single pie of 8 slices the last has j = 7 and k = 0, which would repeat the blue of the
    // first slice beside it, so it becomes silver.
    const auto pointColour = [&](std::size_t j, bool last) {
      const std::size_t k = oneSeries ? j % 7 : static_cast<std::size_t>(i) % 7;
      if (pointLine || barHatch)
        return chart::kColorBlack;
      if (k == 0 && last && pie)
        return chart::kColorSilver;
      return SeriesColour(k);
    };

    if (report->IsPlanar()) {
      // Only the first reference of the series is read, since its rows make the points. Text that
      // is no number plots as 0, which keeps the following rows in their places.
      const std::vector<std::string> values =
          names.empty() ? std::vector<std::string>()
                        : rows->RowValues(*report, names.front(), kChartTableRows);
      for (std::size_t r = 0; r < values.size() && r < kChartTableRows; ++r)
        series.Points.push_back(
            {rtl::StrToFloatDef(values[r], 0), "", pointColour(r, r + 1 == kChartTableRows)});
    } else {
      // The names decide the number of points. With three names and two captions the third point
      // is labelled "Column2"; surplus captions are not used.
      for (std::size_t j = 0; j < names.size(); ++j) {
        const std::string label = j < labels.size() ? labels[j] : "Column" + std::to_string(j);
        const double value =
            rtl::StrToFloatDef(taskmodel::EvalReferenceValue(task, names[j], report), 0);
        series.Points.push_back({value, label, pointColour(j, j + 1 == names.size())});
      }
      // Covers the lone bar series among other styles, which the rule for two or more bars above
      // passes over. Its hatch is set here while the series colour stays as it was.
      if (chart.fillpattern && seriesCount > 1 && barStyles == 1 && IsBarStyle(serie.Style))
        series.Hatch = static_cast<chart::THatch>(i % 6);
    }
    out.Series.push_back(std::move(series));
  }
  return drawing;
}

} // namespace reports
