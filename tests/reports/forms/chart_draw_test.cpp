/*
 * Checks the way from a chart definition to a painted picture. Most tests build a definition on
 * the session's task, let DrawChart turn it into a chart::TChart and compare its series, colours,
 * labels and axis. Others go on to show such a chart in a TChartView and look at the pixels or at
 * the toolkit's own items. The last tests of the view fill a TChart directly, without a
 * definition. A Qt application must exist before a view is made, so the tests that use one call
 * EnsureApplication first.
 */
#include "reports/forms/chart_draw.h"

#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QImage>

#include <cmath>

#include "exchange/access/task_access.h"
#include "platform/chart/chart_view.h"
#include "reports/charts/chart_build.h"
#include "reports/charts/chart_info.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/reports/chart_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using chart::TColor;
using charttest::ChartDrawNames;
using charttest::ChartDrawSession;

// A TColor keeps blue in its high byte and red in the low one, so 0xFF0000 is blue and 0x0000FF is
// red.
constexpr TColor kBlue = 0xFF0000, kRed = 0x0000FF, kYellow = 0x00FFFF, kAqua = 0xFFFF00,
                 kLime = 0x00FF00, kNavy = 0x800000, kFuchsia = 0xFF00FF;
// The order matters: it is the order in which points or series get their colours, and index 7
// starts again at blue.
constexpr TColor kChartColours[] = {kBlue, kRed, kYellow, kAqua, kLime, kNavy, kFuchsia};

// Gives the fields the tests have in common; the report "SZ" must exist in the session's task for
// its series to be drawn.
reports::TChatInfo ChartDrawDefinition(std::vector<reports::TSeryInfo> series) {
  reports::TChatInfo c;
  c.Rpf = "SZ";
  c.Title = "收支";
  c.Series = std::move(series);
  return c;
}

std::vector<TColor> PointColours(const chart::TChartSeries &series) {
  std::vector<TColor> colours;
  for (const chart::TChartPoint &point : series.Points)
    colours.push_back(point.Color);
  return colours;
}

// Stands in for the source of variable-length rows: a test can take the sheet away, set the number
// of rows and see which cell was asked for.
class ChartDrawFakeRows : public reports::IChartRows {
public:
  bool sheet = true;
  // More rows than a chart takes, so that the limit passed by the caller is what ends the list.
  int rows = 45;
  bool HasSheet(taskmodel::TReport &) override { return sheet; }
  std::vector<std::string> RowValues(taskmodel::TReport &, const std::string &name,
                                     int limit) override {
    lastName = name;
    std::vector<std::string> values;
    // The values are "1", "2" and so on up to the smaller of rows and limit; with 45 rows and a
    // limit of 30 the last one is "30".
    for (int r = 0; r < rows && r < limit; ++r)
      values.push_back(std::to_string(r + 1));
    return values;
  }
  std::string lastName;
};

// A single bar or pie series colours point by point, while several series take one colour each by
// their place. The eighth bar starts again at blue, but the eighth and last slice of a pie is
// silver, because blue would touch the blue first slice. Hatched series and marker lines have
// colour 0, yet a marker line still uses up its place: the line after it is red.
TEST(ChartDraw, PointsTakeTheColourOrderOfTheirSeries) {
  ChartDrawSession session;
  struct Case {
    const char *name;
    std::vector<reports::TSeryInfo> series;
    bool fillpattern;
    std::vector<std::vector<TColor>> colours;
  } cases[] = {
      {"pie of eight",
       {{reports::ssPie, 0, "", ChartDrawNames(8), "a", 0, 0}},
       false,
       {{kBlue, kRed, kYellow, kAqua, kLime, kNavy, kFuchsia, chart::kColorSilver}}},
      {"bar of eight",
       {{reports::ssBar, 0, "", ChartDrawNames(8), "a", 0, 0}},
       false,
       {{kBlue, kRed, kYellow, kAqua, kLime, kNavy, kFuchsia, kBlue}}},
      {"pie of seven",
       {{reports::ssPie, 0, "", ChartDrawNames(7), "a", 0, 0}},
       false,
       {{kBlue, kRed, kYellow, kAqua, kLime, kNavy, kFuchsia}}},
      {"two bar series",
       {{reports::ssBar, 0, "", ChartDrawNames(2), "a", 0, 0},
        {reports::ssBar, 0, "", ChartDrawNames(2), "b", 0, 0}},
       false,
       {{kBlue, kBlue}, {kRed, kRed}}},
      {"two hatched bar series",
       {{reports::ssBar, 0, "", ChartDrawNames(2), "a", 0, 0},
        {reports::ssHorizBar, 0, "", ChartDrawNames(2), "b", 0, 0}},
       true,
       {{0, 0}, {0, 0}}},
      {"marker lines",
       {{reports::ssPointLine, 0, "", ChartDrawNames(2), "a", 0, 0},
        {reports::ssLine, 0, "", ChartDrawNames(2), "b", 0, 0}},
       false,
       {{0, 0}, {kRed, kRed}}},
  };
  for (const Case &c : cases) {
    reports::TChatInfo definition = ChartDrawDefinition(c.series);
    definition.fillpattern = c.fillpattern;
    chart::TChart drawn;
    // No row source is passed, since the cells of a fixed report come from the task itself.
    reports::DrawChart(*session.task, drawn, definition, nullptr);
    // The sizes have to agree before the loop below indexes both lists.
    ASSERT_EQ(drawn.Series.size(), c.colours.size()) << c.name;
    for (std::size_t i = 0; i < c.colours.size(); ++i)
      EXPECT_EQ(PointColours(drawn.Series[i]), c.colours[i]) << c.name << " series " << i;
  }
}

TEST(ChartDraw, SeriesTakeValuesLabelsMarkersHatchesAndTheScale) {
  ChartDrawSession session;
  // Lists are separated and closed by a bar. The first series names three cells but two labels, so
  // its third point falls back to "Column2", numbered from 0.
  reports::TChatInfo definition =
      ChartDrawDefinition({{reports::ssBar, 0, "甲|乙|", "SZ->B2|SZ->B3|SZ->B10|", "a", 0, 0},
                           {reports::ssHorizBar, 0, "", ChartDrawNames(1), "b", 0, 0},
                           {reports::ssPointLine, 0, "", ChartDrawNames(1), "c", 0, 2},
                           {reports::ssPointLine, 0, "", ChartDrawNames(1), "d", 0, 0}});
  definition.fillpattern = true;
  definition.AutomaticMaximum = false;
  definition.AutomaticMinimum = true;
  definition.Automatic = false;
  definition.Maximum = 5;
  // The copy is compared at the end, because DrawChart has to adjust the scale without writing to
  // the definition it was given.
  const reports::TChatInfo before = definition;
  chart::TChart drawn;
  reports::DrawChart(*session.task, drawn, definition, nullptr);
  ASSERT_EQ(drawn.Series.size(), 4u);
  const chart::TChartSeries &bars = drawn.Series[0];
  ASSERT_EQ(bars.Points.size(), 3u);
  EXPECT_EQ(bars.Points[0].Label, "甲");
  EXPECT_EQ(bars.Points[2].Label, "Column2");
  EXPECT_EQ(bars.Points[1].Value, 20);
  EXPECT_EQ(bars.Points[2].Value, 0); // a text cell draws as 0
  // The hatch follows the place of the series, not its kind: the first gets horizontal lines and
  // the second vertical ones. Marker lines choose their pointer by place as well, so the third and
  // fourth series differ.
  EXPECT_EQ(bars.Hatch, chart::THatch::Horizontal);
  EXPECT_EQ(drawn.Series[1].Hatch, chart::THatch::Vertical);
  EXPECT_EQ(drawn.Series[2].Pointer, chart::TPointerStyle::Triangle);
  EXPECT_EQ(drawn.Series[2].PenStyle, 2);
  EXPECT_EQ(drawn.Series[3].Pointer, chart::TPointerStyle::DiagCross);
  // A fixed maximum over an automatic minimum draws automatic; the
  // definition itself is left as it was.
  EXPECT_TRUE(drawn.LeftAxis.Automatic);
  EXPECT_EQ(definition, before);
}

// Title and legend come from the definition alone and are set even though the report "GONE" is not
// found; the series need its cells and are left out.
TEST(ChartDraw, AChartWithoutItsReportDrawsOnlyItsFrame) {
  ChartDrawSession session;
  reports::TChatInfo definition =
      ChartDrawDefinition({{reports::ssBar, 0, "", ChartDrawNames(2), "a", 0, 0}});
  definition.Rpf = "GONE";
  definition.LegendStyle = 3;
  chart::TChart drawn;
  reports::DrawChart(*session.task, drawn, definition, nullptr);
  EXPECT_TRUE(drawn.Series.empty());
  EXPECT_EQ(drawn.Title, "收支");
  EXPECT_EQ(drawn.LegendDock, chart::TLegendDock::Top);
}

TEST(ChartDraw, VariableLengthTablesGiveAtMostThirtyRowsOrSayTheSheetIsMissing) {
  ChartDrawSession session;
  reports::TChatInfo definition =
      ChartDrawDefinition({{reports::ssPie, 0, "x|", "MX->B3|MX->A3|", "a", 0, 0},
                           {reports::ssBar, 0, "", "MX->B3|", "b", 0, 0}});
  definition.Rpf = "MX";
  // This series cannot be read from the task like a fixed report, so the rows come from this
  // source.
  ChartDrawFakeRows rows;
  chart::TChart drawn;
  EXPECT_TRUE(reports::DrawChart(*session.task, drawn, definition, &rows).Warning.empty());
  ASSERT_EQ(drawn.Series.size(), 2u);
  // One cell name gives a whole column of points, cut at 30 of the 45 rows. The second name of the
  // first series adds none, otherwise there would be more than 30.
  EXPECT_EQ(drawn.Series[0].Points.size(), 30u);
  // The name reaches the source without the bar that closes it in the list.
  EXPECT_EQ(rows.lastName, "MX->B3");
  EXPECT_EQ(drawn.Series[0].Points[29].Value, 30);
  // The eighth slice is blue here, not silver as in a pie of eight, because it is not the last one
  // and does not touch the first.
  EXPECT_EQ(drawn.Series[0].Points[7].Color, kBlue);

  // The same chart object is drawn again, so this also shows that the series of the first drawing
  // are cleared. The warning names series "a", the first one that needs the sheet.
  rows.sheet = false;
  const reports::TChartDrawing drawing =
      reports::DrawChart(*session.task, drawn, definition, &rows);
  EXPECT_TRUE(drawn.Series.empty());
  EXPECT_EQ(drawing.Warning, reports::ChartSheetMissingText("MX", "a"));
}

// Whether the picture holds a pixel of the colour.
bool ChartPictureHolds(const QImage &image, TColor colour) {
  // The bytes are taken apart because QRgb has red on top: 0x800000 becomes qRgb(0, 0, 0x80).
  // Alpha is masked out of the comparison, so only the colour itself has to match exactly.
  const QRgb want = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF))
        return true;
  return false;
}

TEST(ChartDraw, DefinitionsArePaintedIntoPictures) {
  testsupport::EnsureApplication("Ostrel");
  ChartDrawSession session;
  struct Case {
    const char *picture;
    std::vector<reports::TSeryInfo> series;
    int legend, xmarks;
    bool fillpattern;
    // Mostly the colour of a late point or series, such as navy for the sixth slice, lime for the
    // fifth bar or yellow for the third series; finding it shows that the drawing got that far.
    TColor shown;
  } cases[] = {
      {"chart_pie",
       {{reports::ssPie, 1, "", ChartDrawNames(8), "收入", 20, 0}},
       2,
       0,
       false,
       kNavy},
      {"chart_bar_points",
       {{reports::ssBar, 0, "", ChartDrawNames(8), "收入", 0, 0}},
       4,
       4,
       false,
       kFuchsia},
      {"chart_bars_hatched",
       {{reports::ssBar, 0, "", ChartDrawNames(4), "一月", 0, 0},
        {reports::ssBar, 0, "", ChartDrawNames(4), "二月", 0, 0}},
       1,
       0,
       true,
       0},
      {"chart_lines",
       {{reports::ssLine, 0, "", ChartDrawNames(6), "折线", 0, 1},
        {reports::ssPointLine, 0, "", ChartDrawNames(6), "带标记", 0, 0},
        {reports::ssArea, 0, "", ChartDrawNames(6), "区块", 0, 0}},
       3,
       1,
       false,
       kYellow},
      {"chart_horizontal",
       {{reports::ssHorizBar, 0, "", ChartDrawNames(5), "水平", 0, 0}},
       0,
       2,
       false,
       kLime},
  };
  for (const Case &c : cases) {
    reports::TChatInfo definition = ChartDrawDefinition(c.series);
    definition.LegendStyle = c.legend;
    definition.XMarkStyle = c.xmarks;
    definition.fillpattern = c.fillpattern;
    definition.LeftAxis_Text = "万元";
    chart::TChart drawn;
    reports::DrawChart(*session.task, drawn, definition, nullptr);
    chart::TChartView view;
    // The size is set by hand because the view is not placed in a window that would give it one.
    view.resize(480, 270);
    view.Show(drawn);
    const QImage image = view.Picture();
    EXPECT_TRUE(ChartPictureHolds(image, c.shown)) << c.picture;
    ASSERT_TRUE(testsupport::SavePicture(view, c.picture)) << c.picture;
  }
}

// A fixed scale that cannot be drawn is refused with its reason and the
// automatic scale is drawn; a sound one stays as it is.
TEST(ChartDraw, AFixedScaleThatCannotBeDrawnIsDrawnAutomaticAndSaysWhy) {
  testsupport::EnsureApplication("Ostrel");
  ChartDrawSession session;
  const double nan = std::nan("");
  const struct {
    // Maximum and minimum are judged before the step. 50 over 50 and a NaN are refused like an
    // inverted range, as neither is greater than its minimum. 1000 at a step of 0.5 would need
    // 2000 steps, and 1e308 - -1e308 overflows to infinity, so both fail on the number of steps. A
    // step of 0 is allowed, a negative one is not.
    double maximum, minimum, increment;
    const char *fault; // empty: drawn as defined
  } cases[] = {
      {-1e308, 1e308, 1e-300, reports::ChartScaleInvertedText},
      {50, 50, 10, reports::ChartScaleInvertedText},
      {nan, 0, 10, reports::ChartScaleInvertedText},
      {1000, 0, 0.5, reports::ChartStepCountText},
      {1e308, -1e308, 1, reports::ChartStepCountText},
      {100, 0, -5, reports::ChartStepText},
      {100, 0, 10, ""},
      {100, 0, 0, ""}, // an automatic step
  };
  for (const auto &c : cases) {
    reports::TChatInfo definition =
        ChartDrawDefinition({{reports::ssBar, 0, "", ChartDrawNames(8), "收入", 0, 0}});
    // The three flags go off together, since a scale that is fixed at one end only is drawn
    // automatic anyway and would not reach these checks.
    definition.Automatic = definition.AutomaticMaximum = definition.AutomaticMinimum = false;
    definition.Maximum = c.maximum;
    definition.Minimum = c.minimum;
    definition.Increment = c.increment;
    chart::TChart drawn;
    const reports::TChartDrawing drawing =
        reports::DrawChart(*session.task, drawn, definition, nullptr);
    const std::string fault = c.fault;
    SCOPED_TRACE(c.maximum);
    EXPECT_EQ(drawing.Warning,
              fault.empty() ? "" : reports::ChartScaleRefusedText(definition.Title, fault));
    // The axis turns automatic exactly when there is a fault, so the warning and the drawn scale
    // cannot disagree.
    EXPECT_EQ(drawn.LeftAxis.Automatic, !fault.empty());
    chart::TChartView view;
    view.resize(480, 270);
    view.Show(drawn);
    // Fuchsia is the colour of the seventh bar, so the bars themselves are painted, whichever
    // scale was used.
    EXPECT_TRUE(ChartPictureHolds(view.Picture(), kFuchsia));
    if (c.maximum == -1e308) {
      ASSERT_TRUE(testsupport::SavePicture(view, "chart_refused_scale"));
      // The control itself never hands the toolkit such a scale either.
      drawn.LeftAxis.Automatic = false;
      // The refused numbers are written straight into the chart, past the check in DrawChart, so
      // the view has to cope with them by itself.
      drawn.LeftAxis.AutomaticMaximum = drawn.LeftAxis.AutomaticMinimum = false;
      drawn.LeftAxis.Maximum = c.maximum;
      drawn.LeftAxis.Minimum = c.minimum;
      drawn.LeftAxis.Increment = c.increment;
      view.Show(drawn);
      EXPECT_TRUE(ChartPictureHolds(view.Picture(), kFuchsia));
    }
  }
}

// The value labels drawn on a shown chart: their texts, and whether each
// lies inside the plot area.
std::vector<std::pair<std::string, bool>> ValueMarks(const chart::TChartView &view) {
  std::vector<std::pair<std::string, bool>> marks;
  // The area is widened by half a pixel on each side so that rounding does not count a label at
  // the edge as outside.
  const QRectF plot =
      static_cast<QChart *>(view.Native())->plotArea().adjusted(-0.5, -0.5, 0.5, 0.5);
  // Labels are told from the chart's other child items by the tag stored under key 0; hidden ones
  // are passed over.
  for (QGraphicsItem *item : view.Native()->childItems())
    if (item->data(0).toString() == QStringLiteral("value-mark") && item->isVisible()) {
      // A tagged item of another type gives an empty text instead of being skipped, so it shows up
      // in the comparison of texts.
      auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(item);
      // The label's rectangle is mapped into the chart's coordinates, the ones plotArea() uses.
      marks.emplace_back(text ? text->text().toStdString() : std::string(),
                         plot.contains(item->mapRectToParent(item->boundingRect())));
    }
  return marks;
}

TEST(ChartDraw, ValueLabelsKeepOneDecimalAndStayInsideThePlot) {
  testsupport::EnsureApplication("Ostrel");
  // The largest value stands first and last, where a label is most likely to leave the plot.
  // Rounding to one decimal gives 12.3 for 12.345, and -3.04 becomes -3 because a zero decimal is
  // dropped.
  const double values[] = {149186000, 12.345, -3.04, 0, 149186000};
  for (const chart::TSeriesKind kind : {chart::TSeriesKind::Bar, chart::TSeriesKind::HorizBar,
                                        chart::TSeriesKind::Line, chart::TSeriesKind::Area}) {
    chart::TChart data;
    chart::TChartSeries series;
    series.Kind = kind;
    for (std::size_t i = 0; i < std::size(values); ++i)
      series.Points.push_back({values[i], "P" + std::to_string(i), kChartColours[i % 7]});
    data.Series.push_back(series);
    chart::TChartView view;
    view.resize(480, 270);
    view.Show(data);
    // Called for the drawing, not for the image: the labels are read after the chart has been laid
    // out.
    view.Picture();
    std::vector<std::string> texts;
    for (const auto &[text, inside] : ValueMarks(view)) {
      texts.push_back(text);
      EXPECT_TRUE(inside) << text << " " << static_cast<int>(kind);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"149186000", "12.3", "-3", "0", "149186000"}))
        << static_cast<int>(kind);
    if (kind == chart::TSeriesKind::Bar) {
      ASSERT_TRUE(testsupport::SavePicture(view, "chart_value_labels"));
    }
  }
}

// A bar series of many points, each in the colour of its place: as many
// bar sets as colours, each holding every point, and a label per point.
TEST(ChartDraw, ManyPointsOfOneSeriesMakeOneBarSetPerColour) {
  testsupport::EnsureApplication("Ostrel");
  constexpr std::size_t kPoints = 1000;
  chart::TChart data;
  chart::TChartSeries series;
  for (std::size_t i = 0; i < kPoints; ++i)
    series.Points.push_back({static_cast<double>(i % 97) * 1000.5, "", kChartColours[i % 7]});
  // The last point, number 999, would be navy, as 999 % 7 is 5. Silver makes it an eighth colour
  // used by a single point.
  series.Points.back().Color = chart::kColorSilver;
  data.Series.push_back(series);
  chart::TChartView view;
  view.resize(800, 400);
  view.Show(data);
  QAbstractBarSeries *bars = nullptr;
  // Keeps the first bar series found, as the chart may hold series of other types too.
  for (QAbstractSeries *shown : static_cast<QChart *>(view.Native())->series())
    bars = bars ? bars : dynamic_cast<QAbstractBarSeries *>(shown);
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->count(), 8);
  // Each set has an entry for every point, so that a bar stands at its point's place on the axis
  // whichever set it belongs to.
  for (QBarSet *set : bars->barSets())
    EXPECT_EQ(set->count(), static_cast<int>(kPoints));
  // Each point stands in its own colour's set, 0 in the others.
  EXPECT_EQ(bars->barSets()[1]->at(1), 1000.5);
  EXPECT_EQ(bars->barSets()[0]->at(1), 0);
  // Sets are in the order in which their colours first appear, so silver is the last, and its one
  // real value is 29 * 1000.5, since 999 % 97 is 29.
  EXPECT_EQ(bars->barSets()[7]->at(kPoints - 1), series.Points.back().Value);
  view.Picture();
  // The filling zeros get no label, or there would be up to 8000. Points whose own value is 0,
  // such as 0 and 97, still have theirs.
  EXPECT_EQ(ValueMarks(view).size(), kPoints);
  ASSERT_TRUE(testsupport::SavePicture(view, "chart_many_points"));
}

TEST(ChartDraw, PrintRectangleScalesTheChartOntoThePage) {
  // A tenth of the page is left free at the left, right and top: 480, 4320 and 660. The width of
  // 3840 keeps the chart's 400 to 300, which gives a height of 2880 and a bottom of 3540.
  EXPECT_EQ(chart::ChartPrintRect(4800, 6600, 400, 300), (chart::TPrintRect{480, 660, 4320, 3540}));
  // A chart without width has no proportion to keep, so the result is the empty rectangle.
  EXPECT_EQ(chart::ChartPrintRect(1000, 1000, 0, 10), chart::TPrintRect{});
}

} // namespace
