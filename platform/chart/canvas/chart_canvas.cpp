/*
 * Turns a TChart description into a Qt chart and shows it in a widget that also handles the mouse.
 * Show copies the description, lets a one-shot TChartBuilder create legend, series, axes and value
 * labels in a fresh QChart, and swaps that in for the old one. Label positions depend on the
 * finished layout, so the builder hands back a function that runs on each plot area change and
 * again before PaintInto renders. Mouse events are caught on the view's viewport, mapped to widget
 * coordinates and become legend drags or calls on IChartEvents.
 */
#include "platform/chart/canvas/chart_canvas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWidget>

#include "platform/gui/color_values.h"
#include "platform/gui/pen_styles.h"

namespace chart::canvas {

namespace {

// The program's conversions, given once when the module is loaded.
TChartTexts &Texts() {
  static TChartTexts texts;
  return texts;
}

QString Text(std::string_view gbk) {
  return Texts().Text(gbk);
}

QFont ChartQFont(const TChartFont &font) {
  return Texts().Font(font.Spec);
}
QColor ChartQColor(TColor color) {
  return gui::ToQColor(color);
}

Qt::BrushStyle HatchBrushStyle(THatch hatch) {
  switch (hatch) {
  case THatch::Horizontal:
    return Qt::HorPattern;
  case THatch::Vertical:
    return Qt::VerPattern;
  case THatch::FDiagonal:
    return Qt::FDiagPattern;
  case THatch::BDiagonal:
    return Qt::BDiagPattern;
  case THatch::Cross:
    return Qt::CrossPattern;
  case THatch::DiagCross:
    return Qt::DiagCrossPattern;
  case THatch::None:
    break;
  }
  return Qt::SolidPattern;
}

QBrush ChartFill(TColor color, THatch hatch) {
  return QBrush(ChartQColor(color), HatchBrushStyle(hatch));
}

// A marker picture for scatter points: the toolkit knows few shapes, so
// each pointer style is painted into the marker's brush.
QImage PointerImage(TPointerStyle style, const QColor &color, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(color);
  // The 1.5 margin keeps the outline inside the picture: for size 11 the shape spans 1.5 to 9.5
  // around the centre 5.5.
  const double m = 1.5, e = size - 1.5, c = size / 2.0;
  QPainterPath path;
  switch (style) {
  case TPointerStyle::Triangle:
    // addPolygon leaves the outline open, so each polygon here repeats its first point to get its
    // last side drawn.
    path.addPolygon(QPolygonF({{c, m}, {e, e}, {m, e}, {c, m}}));
    break;
  case TPointerStyle::DownTriangle:
    path.addPolygon(QPolygonF({{m, m}, {e, m}, {c, e}, {m, m}}));
    break;
  case TPointerStyle::Circle:
    path.addEllipse(QRectF(m, m, e - m, e - m));
    break;
  case TPointerStyle::Rectangle:
    path.addRect(QRectF(m, m, e - m, e - m));
    break;
  case TPointerStyle::Diamond:
    path.addPolygon(QPolygonF({{c, m}, {e, c}, {c, e}, {m, c}, {c, m}}));
    break;
  case TPointerStyle::SmallDot:
    path.addEllipse(QPointF(c, c), 1.5, 1.5);
    break;
  case TPointerStyle::Star: {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
      // Ten corners alternate between outer and inner radius, 36 degrees apart, starting at the
      // top because y grows downwards; size 11 gives radii 4 and 1.6.
      const double r = (i % 2 == 0) ? c - m : (c - m) / 2.5;
      const double a = -M_PI / 2 + i * M_PI / 5;
      star << QPointF(c + r * std::cos(a), c + r * std::sin(a));
    }
    star << star.front();
    path.addPolygon(star);
    break;
  }
  case TPointerStyle::Cross:
  case TPointerStyle::DiagCross: {
    // The crosses have no area to fill, so the strokes themselves carry the colour and the common
    // path drawing at the end is skipped.
    p.setPen(QPen(color == Qt::black ? Qt::black : color, 2));
    if (style == TPointerStyle::Cross) {
      p.drawLine(QPointF(c, m), QPointF(c, e));
      p.drawLine(QPointF(m, c), QPointF(e, c));
    } else {
      p.drawLine(QPointF(m, m), QPointF(e, e));
      p.drawLine(QPointF(m, e), QPointF(e, m));
    }
    return image;
  }
  }
  p.drawPath(path);
  return image;
}

// "#.#": at most one decimal, no trailing zero, never "-0".
QString HashDotText(double value) {
  // The order of the steps matters: 3 becomes "3.0" and then "3", while -0.04 is rounded to
  // "-0.0", cut to "-0" and only then recognised as zero.
  QString text = QString::number(value, 'f', 1);
  if (text.endsWith(QLatin1String(".0")))
    text.chop(2);
  if (text == QLatin1String("-0"))
    text = QStringLiteral("0");
  return text;
}

// A value label of a bar, line or area point: drawn by the chart itself
// (the toolkit's own labels show 1.49186e+08 and run off the plot) beside
// its point and kept inside the plot area.
struct TValueMark {
  // Neither pointer is owned: series and label belong to the chart, so a mark is usable only while
  // that chart lives.
  QAbstractSeries *Series = nullptr;
  // (value, category) in a horizontal chart, otherwise (category, value).
  QPointF At;            // the point in the series' axis values
  bool Negative = false; // placed below (left of) the point
  QGraphicsSimpleTextItem *Item = nullptr;
};

// Works in the chart's own coordinates, which suits the labels because they are its child items.
// Each run recomputes the positions from scratch, so it can be repeated after any layout change.
void PlaceValueMarks(QChart &chart, const std::vector<TValueMark> &marks, bool horizontal) {
  const QRectF plot = chart.plotArea();
  for (const TValueMark &mark : marks) {
    const QPointF p = chart.mapToPosition(mark.At, mark.Series);
    const QSizeF size = mark.Item->boundingRect().size();
    QPointF topLeft;
    if (horizontal)
      topLeft =
          QPointF(mark.Negative ? p.x() - 3 - size.width() : p.x() + 3, p.y() - size.height() / 2);
    else
      topLeft =
          QPointF(p.x() - size.width() / 2, mark.Negative ? p.y() + 2 : p.y() - 2 - size.height());
    // The near edge is applied last, so left or top wins when a label is larger than the plot. In
    // a plot from 50 to 250, a label 40 wide that wants to start at 220 moves to 210.
    topLeft.setX(std::max(plot.left(), std::min(topLeft.x(), plot.right() - size.width())));
    topLeft.setY(std::max(plot.top(), std::min(topLeft.y(), plot.bottom() - size.height())));
    mark.Item->setPos(topLeft);
    // Only the category direction decides visibility. A value beyond a fixed scale keeps its label
    // at the plot's edge, whereas a point whose category lies outside the plot would otherwise
    // leave a label stuck at the border.
    const double across = horizontal ? p.y() : p.x();
    mark.Item->setVisible(std::isfinite(across) &&
                          across >= (horizontal ? plot.top() : plot.left()) &&
                          across <= (horizontal ? plot.bottom() : plot.right()));
  }
}

// Category names must differ for the toolkit's axis: equal or empty labels
// get invisible zero-width spaces appended.
QStringList UniqueCategories(const std::vector<std::string> &labels) {
  // QBarCategoryAxis does not take a duplicate, which would shift the later names to wrong
  // positions. Three labels "A" come out as "A" with none, one and two spaces; the loop ends
  // because each round lengthens the text.
  QStringList out;
  for (const std::string &label : labels) {
    QString text = Text(label);
    while (out.contains(text))
      text += QChar(0x200B);
    out << text;
  }
  return out;
}

bool IsBarKind(TSeriesKind kind) {
  return kind == TSeriesKind::Bar || kind == TSeriesKind::HorizBar;
}

bool PointsShareColour(const TChartSeries &series) {
  for (const TChartPoint &point : series.Points)
    if (point.Color != series.Points.front().Color)
      return false;
  return true;
}

void StyleBarSet(QBarSet *set, const TChartSeries &series, TColor color) {
  set->setBrush(ChartFill(color, series.Hatch));
  set->setPen(QPen(Qt::black, 1));
  set->setLabelFont(ChartQFont(series.MarkFont));
  set->setLabelColor(ChartQColor(series.MarkFont.Color));
}

// Fills one empty chart from one description and is used once: Build, then MarkPlacer, which takes
// the collected marks away. Build works out horizontal_, pies_ and categories_ before the steps
// that read them, and gathers in axisSeries_ the series that need axes. Description and chart are
// held by reference and must outlive the builder.
class TChartBuilder {
public:
  TChartBuilder(const TChart &data, QChart &chart) : data_(data), chart_(chart) {}

  // Places the value labels where the laid-out plot shows their points.
  std::function<void()> MarkPlacer() {
    // The marks move into shared storage, so copies of the returned function use one list that
    // outlives the builder. Only the chart's address is kept: the function must not be called once
    // the chart is gone.
    auto marks = std::make_shared<std::vector<TValueMark>>(std::move(marks_));
    QChart *chart = &chart_;
    const bool horizontal = horizontal_;
    return [chart, marks, horizontal] { PlaceValueMarks(*chart, *marks, horizontal); };
  }

  void Build() {
    chart_.setTitle(Text(data_.Title));
    chart_.setTitleFont(ChartQFont(data_.TitleFont));
    chart_.setTitleBrush(ChartQColor(data_.TitleFont.Color));
    chart_.setMargins(
        QMargins(data_.MarginLeft, data_.MarginTop, data_.MarginRight, data_.MarginBottom));
    chart_.setBackgroundBrush(ChartQColor(data_.Background));
    chart_.setBackgroundPen(Qt::NoPen);
    chart_.setBackgroundRoundness(0);
    chart_.setAnimationOptions(QChart::NoAnimation);
    BuildLegend();
    // One HorizBar series turns the whole chart. This has to be settled before a bar or label is
    // made, since both choose their layout from horizontal_.
    for (const TChartSeries &series : data_.Series)
      if (IsBarKind(series.Kind))
        horizontal_ = horizontal_ || series.Kind == TSeriesKind::HorizBar;
    Categories();
    BuildBars();
    for (const TChartSeries &series : data_.Series)
      switch (series.Kind) {
      case TSeriesKind::Line:
      case TSeriesKind::FastLine:
      case TSeriesKind::PointLine:
      case TSeriesKind::Area:
        BuildLine(series);
        break;
      case TSeriesKind::Pie:
        // Only counted here, because size and place of each pie depend on how many there are.
        ++pies_;
        break;
      default:
        break;
      }
    BuildPies();
    // A chart holding only pies gets no axes; one without any series still gets them.
    if (!axisSeries_.empty() || data_.Series.empty())
      BuildAxes();
  }

private:
  void BuildLegend() {
    QLegend *legend = chart_.legend();
    legend->setVisible(data_.LegendVisible);
    legend->setFont(ChartQFont(data_.LegendFont));
    legend->setLabelColor(ChartQColor(data_.LegendFont.Color));
    switch (data_.LegendDock) {
    case TLegendDock::Left:
      legend->setAlignment(Qt::AlignLeft);
      break;
    case TLegendDock::Top:
      legend->setAlignment(Qt::AlignTop);
      break;
    case TLegendDock::Bottom:
      legend->setAlignment(Qt::AlignBottom);
      break;
    case TLegendDock::Right:
      legend->setAlignment(Qt::AlignRight);
      break;
    case TLegendDock::Custom: {
      // Detached first, because the chart's layout sets the geometry of an attached legend and
      // would override the stored position.
      legend->detachFromChart();
      legend->setBackgroundVisible(true);
      legend->setBrush(Qt::white);
      legend->setPen(QPen(Qt::black));
      const QSizeF size = legend->effectiveSizeHint(Qt::PreferredSize);
      legend->setGeometry(QRectF(data_.LegendX, data_.LegendY, std::max(size.width(), 80.0),
                                 std::max(size.height(), 20.0)));
      break;
    }
    }
  }

  void Categories() {
    std::vector<std::string> labels;
    for (const TChartSeries &series : data_.Series) {
      if (series.Kind == TSeriesKind::Pie)
        continue;
      // A point's index is its category, and the first non-empty label for it wins: "Jan", "" in
      // one series and "X", "Feb", "Mar" in the next give "Jan", "Feb", "Mar".
      for (std::size_t i = 0; i < series.Points.size(); ++i) {
        if (i >= labels.size())
          labels.push_back(series.Points[i].Label);
        else if (labels[i].empty())
          labels[i] = series.Points[i].Label;
      }
    }
    categories_ = UniqueCategories(labels);
  }

  // The bar series share one toolkit series, so that they stand side by side in each category. A
  // QBarSet has a single brush, which is why a lone series with several point colours is split
  // into sets; with several series, each takes the colour of its first point.
  void BuildBars() {
    std::vector<const TChartSeries *> bars;
    for (const TChartSeries &series : data_.Series)
      if (IsBarKind(series.Kind) && !series.Points.empty())
        bars.push_back(&series);
    if (bars.empty())
      return;
    QAbstractBarSeries *out = nullptr;
    if (bars.size() == 1 && !PointsShareColour(*bars.front())) {
      // One set per colour, each holding the values of its points and 0
      // elsewhere, stacked: every point keeps its colour, and the sets stay
      // as few as the colours however many points there are.
      const TChartSeries &series = *bars.front();
      out = horizontal_ ? static_cast<QAbstractBarSeries *>(new QHorizontalStackedBarSeries)
                        : new QStackedBarSeries;
      // The map finds a colour's set; order keeps the colours as they first appear, which the
      // sorted map would lose. A set is named after the first point of its colour.
      std::map<TColor, QBarSet *> sets;
      std::vector<std::pair<TColor, QBarSet *>> order;
      for (const TChartPoint &point : series.Points)
        if (!sets.count(point.Color)) {
          auto *set = new QBarSet(Text(point.Label));
          StyleBarSet(set, series, point.Color);
          sets[point.Color] = set;
          order.emplace_back(point.Color, set);
        }
      for (const auto &[colour, set] : order) {
        // Values 3, 5, 4 coloured red, blue, red become 3, 0, 4 for red and 0, 5, 0 for blue. At
        // each category only one set has height, so the stack ends at the point's own value.
        QList<qreal> values;
        values.reserve(static_cast<qsizetype>(series.Points.size()));
        for (const TChartPoint &point : series.Points)
          values << (point.Color == colour ? point.Value : 0.0);
        set->append(values);
        out->append(set);
      }
      for (std::size_t i = 0; i < series.Points.size(); ++i)
        AddMark(out, series, static_cast<double>(i), series.Points[i].Value);
    } else {
      out = horizontal_ ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                        : new QBarSeries;
      // Bars of a category share half its width, side by side.
      const double width = 0.5 / static_cast<double>(bars.size());
      for (std::size_t k = 0; k < bars.size(); ++k) {
        const TChartSeries &series = *bars[k];
        auto *set = new QBarSet(Text(series.Title));
        for (const TChartPoint &point : series.Points)
          *set << point.Value;
        StyleBarSet(set, series, series.Points.front().Color);
        out->append(set);
        // Each mark is centred on its own bar: two series give a width of 0.25, so at category 1
        // the bars centre on 0.875 and 1.125. The -0.25 is the edge of the group and depends on
        // the bar width of 0.5 set below.
        for (std::size_t i = 0; i < series.Points.size(); ++i)
          AddMark(out, series,
                  static_cast<double>(i) - 0.25 + (static_cast<double>(k) + 0.5) * width,
                  series.Points[i].Value);
      }
    }
    out->setBarWidth(0.5);
    out->setLabelsVisible(false);
    chart_.addSeries(out);
    axisSeries_.push_back(out);
  }

  void BuildLine(const TChartSeries &series) {
    auto *line = new QLineSeries;
    line->setName(Text(series.Title));
    for (std::size_t i = 0; i < series.Points.size(); ++i)
      line->append(static_cast<double>(i), series.Points[i].Value);
    QPen pen(ChartQColor(series.Color), 2, gui::ToQtPenStyle(series.PenStyle));
    line->setPen(pen);
    line->setPointLabelsVisible(false);
    if (series.Kind == TSeriesKind::Area) {
      auto *area = new QAreaSeries(line);
      // The area keeps its line but does not own it.
      line->setParent(area);
      area->setName(line->name());
      area->setBrush(ChartFill(series.Color, series.Hatch));
      area->setPen(QPen(Qt::black, 1));
      area->setPointLabelsVisible(false);
      chart_.addSeries(area);
      axisSeries_.push_back(area);
      for (std::size_t i = 0; i < series.Points.size(); ++i)
        AddMark(area, series, static_cast<double>(i), series.Points[i].Value);
      return;
    }
    chart_.addSeries(line);
    axisSeries_.push_back(line);
    for (std::size_t i = 0; i < series.Points.size(); ++i)
      AddMark(line, series, static_cast<double>(i), series.Points[i].Value);
    if (series.Kind != TSeriesKind::PointLine)
      return;
    // PointLine lays a second series over the line to carry the pointers; it joins axisSeries_
    // too, so that both follow the same scale.
    auto *marks = new QScatterSeries;
    const int size = 11;
    marks->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    marks->setMarkerSize(size);
    const QColor fill = series.PointerFilledBlack ? QColor(Qt::black) : ChartQColor(series.Color);
    marks->setBrush(PointerImage(series.Pointer, fill, size));
    marks->setPen(QColor(Qt::transparent));
    for (std::size_t i = 0; i < series.Points.size(); ++i)
      marks->append(static_cast<double>(i), series.Points[i].Value);
    chart_.addSeries(marks);
    axisSeries_.push_back(marks);
    // The line already has its legend entry, so the one of the pointer series is hidden. Markers
    // exist only once the series is in the chart, hence after addSeries.
    if (QLegend *legend = chart_.legend())
      for (QLegendMarker *marker : legend->markers(marks))
        marker->setVisible(false);
  }

  void BuildPies() {
    int k = 0;
    for (const TChartSeries &series : data_.Series) {
      if (series.Kind != TSeriesKind::Pie)
        continue;
      auto *pie = new QPieSeries;
      pie->setName(Text(series.Title));
      // Slices are sized by absolute value, and the total is built the same way: -1 and 3 make 25
      // % and 75 %.
      double total = 0;
      for (const TChartPoint &point : series.Points)
        total += std::fabs(point.Value);
      QPieSlice *biggest = nullptr;
      for (const TChartPoint &point : series.Points) {
        auto *slice = new QPieSlice(Text(point.Label), std::fabs(point.Value));
        slice->setBrush(ChartFill(point.Color, series.Hatch));
        slice->setPen(QPen(Qt::black, 1));
        slice->setLabelVisible(series.MarksVisible);
        slice->setLabelFont(ChartQFont(series.MarkFont));
        slice->setLabelColor(ChartQColor(series.MarkFont.Color));
        // A total of 0 would mean dividing by zero, so the text is then "0 %". Without
        // MarksPercent the label keeps the sign of the value, although the slice does not.
        const QString mark =
            series.MarksPercent
                ? (total != 0 ? QString::number(std::fabs(point.Value) / total * 100, 'f', 0)
                              : QString("0")) +
                      QLatin1String(" %")
                : HashDotText(point.Value);
        slice->setLabel(mark);
        pie->append(slice);
        // The strict comparison keeps the first of several equal slices.
        if (!biggest || slice->value() > biggest->value())
          biggest = slice;
      }
      if (biggest && series.ExplodeBiggest > 0) {
        biggest->setExploded(true);
        // Given in percent: 15 moves the slice out by 0.15 of the pie's radius.
        biggest->setExplodeDistanceFactor(series.ExplodeBiggest / 100.0);
      }
      // Each pie is centred in an equal share of the width: two pies sit at 0.25 and 0.75 with
      // size 0.45, a single one at 0.5 with size 0.7.
      pie->setHorizontalPosition((k + 0.5) / pies_);
      pie->setPieSize(0.7 / std::max(1, pies_) + (pies_ == 1 ? 0.0 : 0.1));
      chart_.addSeries(pie);
      // The legend names the points, as for a chart of one series.
      const QList<QPieSlice *> slices = pie->slices();
      // By default a marker shows its slice's label, which here is the value or percentage. Slices
      // were appended in point order, so one index serves markers and points alike.
      const QList<QLegendMarker *> markers = chart_.legend()->markers(pie);
      for (int i = 0; i < markers.size() && i < slices.size(); ++i)
        markers[i]->setLabel(Text(series.Points[static_cast<std::size_t>(i)].Label));
      ++k;
    }
  }

  void BuildAxes() {
    auto *categories = new QBarCategoryAxis;
    categories->append(categories_);
    const TChartAxis &bottom = data_.BottomAxis;
    categories->setVisible(bottom.Visible);
    categories->setTitleText(Text(bottom.Title));
    categories->setLabelsFont(ChartQFont(bottom.LabelFont));
    categories->setLabelsColor(ChartQColor(bottom.LabelFont.Color));
    // The sign is turned because Qt counts label angles clockwise.
    categories->setLabelsAngle(-bottom.LabelAngle);
    categories->setGridLineVisible(bottom.Grid);

    auto *values = new QValueAxis;
    const TChartAxis &left = data_.LeftAxis;
    values->setVisible(left.Visible);
    values->setTitleText(Text(left.Title));
    values->setLabelsFont(ChartQFont(left.LabelFont));
    values->setLabelsColor(ChartQColor(left.LabelFont.Color));
    values->setLabelFormat(QStringLiteral("%.0f"));
    double low = 0, high = 0;
    bool any = false;
    for (const TChartSeries &series : data_.Series)
      if (series.Kind != TSeriesKind::Pie)
        for (const TChartPoint &point : series.Points) {
          // The first point is compared with 0, so the automatic range includes the zero line:
          // values 3 and 7 give 0 to 7, not 3 to 7.
          low = any ? std::min(low, point.Value) : std::min(0.0, point.Value);
          high = any ? std::max(high, point.Value) : std::max(0.0, point.Value);
          any = true;
        }
    // Values that are all 0, or no points at all, would leave an empty range; 0 to 1 is used
    // instead.
    if (high <= low)
      high = low + 1;
    const double min = left.AutomaticMinimum ? low : left.Minimum;
    double max = left.AutomaticMaximum ? high : left.Maximum;
    // Reached when one end lies past the other: a fixed minimum of 100 over data up to 40 becomes
    // 100 to 101.
    if (max <= min)
      max = min + 1;
    // A fixed scale the toolkit cannot draw (not finite, empty, or too
    // narrow for its numbers) gives way to the automatic one.
    const bool fixed = !left.Automatic && std::isfinite(min) && std::isfinite(max) &&
                       std::isfinite(max - min) && max > min &&
                       max - min > 1e-9 * std::max(std::fabs(min), std::fabs(max));
    if (!fixed) {
      values->setRange(low, high);
      values->applyNiceNumbers();
    } else {
      values->setRange(min, max);
      const double steps = (max - min) / left.Increment;
      // The limit keeps a small increment from flooding the axis with ticks: 0 to 1000 by 100
      // makes 10 steps, whereas by 1 it would make 1000 and the default ticks stay. They also stay
      // for an increment of 0 or below.
      if (left.Increment > 0 && std::isfinite(steps) && steps <= 200) {
        values->setTickType(QValueAxis::TicksDynamic);
        values->setTickAnchor(min);
        values->setTickInterval(left.Increment);
      }
      // Whole-number labels would show steps of 0.25 as repeated numbers.
      if (left.Increment > 0 && left.Increment < 1)
        values->setLabelFormat(QStringLiteral("%g"));
    }
    const Qt::Alignment categorySide = horizontal_ ? Qt::AlignLeft : Qt::AlignBottom;
    const Qt::Alignment valueSide = horizontal_ ? Qt::AlignBottom : Qt::AlignLeft;
    chart_.addAxis(categories, categorySide);
    chart_.addAxis(values, valueSide);
    // A series can be attached only to axes the chart already has, so this follows addAxis.
    for (QAbstractSeries *series : axisSeries_) {
      series->attachAxis(categories);
      series->attachAxis(values);
    }
  }

  void AddMark(QAbstractSeries *series, const TChartSeries &data, double category, double value) {
    if (!data.MarksVisible)
      return;
    // As a child of the chart the label shares its coordinates and is deleted with it. Its
    // position is set later by PlaceValueMarks, once the plot is laid out.
    auto *item = new QGraphicsSimpleTextItem(HashDotText(value), &chart_);
    item->setFont(ChartQFont(data.MarkFont));
    item->setBrush(ChartQColor(data.MarkFont.Color));
    item->setData(0, QStringLiteral("value-mark"));
    item->setZValue(100);
    const QPointF at = horizontal_ ? QPointF(value, category) : QPointF(category, value);
    marks_.push_back({series, at, value < 0, item});
  }

  const TChart &data_;
  QChart &chart_;
  std::vector<TValueMark> marks_;
  bool horizontal_ = false;
  int pies_ = 0;
  QStringList categories_;
  std::vector<QAbstractSeries *> axisSeries_;
};

// The canvas: a chart view filling the widget, the mouse handled on its
// viewport and told back through the events.
class TChartCanvas : public QWidget, public IChartCanvas {
public:
  TChartCanvas(IChartEvents &events, QWidget *parent) : QWidget(parent), events_(events) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QChartView(this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(view_);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
      events_.OnPartMenu(PartAt(view_->mapTo(this, at)), view_->mapToGlobal(at));
    });
    // Mouse events of a scrolling view arrive at its viewport, not at the view itself, so the
    // filter has to sit there.
    view_->viewport()->installEventFilter(this);
  }

  QWidget *Widget() override { return this; }
  QGraphicsWidget *Native() const override { return native_; }
  bool DraggingLegend() const override { return dragging_; }

  void Show(const TChart &chart) override {
    // The builder works from this copy, so the caller's chart need not outlive the call.
    chart_ = chart;
    auto *made = new QChart;
    TChartBuilder builder(chart_, *made);
    builder.Build();
    placeMarks_ = builder.MarkPlacer();
    // With the chart itself as context, the connection ends when the chart is deleted, so the
    // signal cannot run the placer on a dead chart.
    connect(made, &QChart::plotAreaChanged, made, [place = placeMarks_] { place(); });
    // The chart fills the control: no frame of the toolkit's own around it.
    made->layout()->setContentsMargins(0, 0, 0, 0);
    view_->setBackgroundBrush(ChartQColor(chart_.Background));
    // setChart gives the previous chart back to the caller, so it is deleted here, after native_
    // and placeMarks_ already refer to the new one.
    QChart *old = view_->chart();
    view_->setChart(made);
    native_ = made;
    delete old;
  }

  TChartPart PartAt(QPoint at) const override {
    if (!native_)
      return TChartPart::None;
    const QPointF point = view_->mapToScene(view_->mapFrom(this, at));
    QLegend *legend = native_->legend();
    // The legend is tested first because a moved one may lie over the plot.
    if (legend->isVisible() && legend->geometry().contains(point))
      return TChartPart::Legend;
    const QRectF plot = native_->plotArea();
    if (plot.contains(point))
      return TChartPart::Plot;
    // What remains is sorted by side, top first: a point both above and left of the plot counts as
    // Title, not LeftAxis, and one level with the plot on its right as None.
    if (point.y() < plot.top())
      return TChartPart::Title;
    if (point.x() < plot.left())
      return TChartPart::LeftAxis;
    if (point.y() > plot.bottom())
      return TChartPart::BottomAxis;
    return TChartPart::None;
  }

  void PaintInto(QPainter &painter, const QRectF &target, QSize size) const override {
    // The scene lays itself out on posted events; a chart drawn right after
    // Show (offscreen, never shown) needs them handled first.
    view_->resize(size);
    // View and chart both take the requested size, so that the layout matches the scene rectangle
    // rendered below; they keep this size afterwards.
    native_->resize(size);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (native_->layout())
      native_->layout()->activate();
    // Called directly as well, because a plot area that did not change sends no signal.
    if (placeMarks_)
      placeMarks_();
    view_->scene()->render(&painter, target, QRectF(QPointF(0, 0), QSizeF(size)));
  }

  void LegendPress(QPoint at, Qt::KeyboardModifiers modifiers) override {
    if (!native_ || PartAt(at) != TChartPart::Legend)
      return;
    // With Ctrl the press asks for the legend's font and starts no drag.
    if (modifiers & Qt::ControlModifier) {
      events_.OnLegendFont();
      return;
    }
    QLegend *legend = native_->legend();
    const QRectF where = legend->geometry();
    // A docked legend leaves its side where it stands.
    if (legend->isAttachedToChart()) {
      legend->detachFromChart();
      legend->setBackgroundVisible(true);
      legend->setBrush(Qt::white);
      legend->setPen(QPen(Qt::black));
      // Detaching takes the legend out of the layout, so the place read beforehand is set again to
      // keep it from jumping.
      legend->setGeometry(where);
    }
    dragging_ = true;
    dragFrom_ = at;
    legendFrom_ = where.topLeft();
  }

  void LegendMove(QPoint at) override {
    if (!dragging_ || !native_)
      return;
    QLegend *legend = native_->legend();
    // Moved relative to where the drag began, not to the last move, so no error adds up: legend at
    // (10, 20), press at (50, 50) and pointer at (53, 48) give (13, 18).
    QRectF where = legend->geometry();
    where.moveTopLeft(legendFrom_ + QPointF(at - dragFrom_));
    legend->setGeometry(where);
    legend->update();
  }

  void LegendRelease() override {
    if (!dragging_)
      return;
    dragging_ = false;
    const QPoint topLeft = native_->legend()->geometry().topLeft().toPoint();
    // Only the canvas's own copy is changed here. The listener has to store the place from
    // OnLegendMoved if the next Show is to keep it, since Show replaces this copy.
    chart_.LegendDock = TLegendDock::Custom;
    chart_.LegendX = topLeft.x();
    chart_.LegendY = topLeft.y();
    events_.OnLegendMoved(topLeft);
  }

protected:
  // Returning true consumes the event; false lets the view handle it as usual.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched != view_->viewport())
      return QWidget::eventFilter(watched, event);
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!mouse)
      return false;
    const QPoint at = view_->viewport()->mapTo(this, mouse->position().toPoint());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (mouse->button() != Qt::LeftButton || PartAt(at) != TChartPart::Legend)
        return false;
      LegendPress(at, mouse->modifiers());
      return true;
    case QEvent::MouseMove:
      if (!dragging_)
        return false;
      LegendMove(at);
      return true;
    case QEvent::MouseButtonRelease:
      // Reported for every button and before a drag ends, so the listener hears of the release
      // ahead of OnLegendMoved.
      events_.OnMouseRelease();
      if (!dragging_ || mouse->button() != Qt::LeftButton)
        return false;
      LegendRelease();
      return true;
    case QEvent::MouseButtonDblClick:
      if (mouse->button() != Qt::LeftButton)
        return false;
      events_.OnDoubleClick();
      return true;
    default:
      return false;
    }
  }

private:
  IChartEvents &events_;
  bool dragging_ = false;
  QPoint dragFrom_;
  QPointF legendFrom_;

  TChart chart_;
  std::function<void()> placeMarks_; // the shown chart's value labels
  QChartView *view_ = nullptr;       // child; owns the toolkit's chart
  QChart *native_ = nullptr;
};

} // namespace

// Texts are converted while a chart is built, so charts already shown keep the earlier conversions
// until their next Show.
void TChartCanvasModule::UseTexts(const TChartTexts &texts) {
  Texts() = texts;
}

// A given parent owns the canvas like any Qt child; without one the caller has to delete it.
// events is kept by reference and must outlive the canvas.
IChartCanvas *TChartCanvasModule::MakeCanvas(IChartEvents &events, QWidget *parent) {
  return new TChartCanvas(events, parent);
}

} // namespace chart::canvas
