// The chart control: paints a TChart through Qt Charts and writes it out
// as a picture (PNG, JPEG), a vector picture (SVG) or onto a printer.
//
// Every Show builds the toolkit's chart afresh from the data, so the view
// never holds state that the TChart does not. 3D is kept in the data but
// drawn flat (the toolkit has no 3D charts). A single bar series whose
// points carry colours of their own is drawn as one stacked bar set per
// colour, so each point keeps its colour while the sets stay as few as the
// colours. Value labels of bars, lines and areas are the chart's own
// ("#.#", items tagged "value-mark"), placed beside their points inside
// the plot area whenever it is laid out.
#pragma once

#include <functional>

#include <QImage>
#include <QString>
#include <QWidget>

#include "platform/chart/chart_model.h"

class QChart;
class QChartView;
class QPainter;
class QPrinter;

namespace chart {

// Parts of a drawn chart a click can fall on.
enum class TChartPart { None, Title, Legend, LeftAxis, BottomAxis, Plot };

class TChartView : public QWidget {
  Q_OBJECT
public:
  explicit TChartView(QWidget *parent = nullptr);
  ~TChartView() override;

  void Show(const TChart &chart);
  const TChart &Chart() const { return chart_; }

  // The toolkit's chart now shown (for mouse handling); null before Show.
  QChart *Native() const { return native_; }
  // The part under a point of the view.
  TChartPart PartAt(QPoint at) const;
  // The chart painted at the view's size.
  QImage Picture() const;
  // False when the file could not be written.
  bool SaveJpeg(const QString &path) const;
  bool SaveSvg(const QString &path) const;
  // One page: the chart at the view's size, scaled into ChartPrintRect.
  void Print(QPrinter &printer) const;

  // Mouse work on the legend, for the view's own mouse events and tests
  // (points of this widget): a left press with Ctrl asks for the legend's
  // font; without Ctrl it starts dragging the legend, which then follows
  // every move until the release places it at a position of its own.
  void LegendPress(QPoint at, Qt::KeyboardModifiers modifiers);
  void LegendMove(QPoint at);
  void LegendRelease();
  bool DraggingLegend() const { return dragging_; }

signals:
  // A right click on the chart: the part and the screen point.
  void PartMenuRequested(chart::TChartPart part, QPoint global);
  // Ctrl and a left click on the legend.
  void LegendFontRequested();
  // A legend drag ended: its new top left corner in chart pixels.
  void LegendMoved(QPoint topLeft);
  // A left double click anywhere on the chart.
  void DoubleClicked();
  // A mouse button released anywhere on the chart.
  void MouseReleased();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void PaintInto(QPainter &painter, const QRectF &target) const;

  bool dragging_ = false;
  QPoint dragFrom_;
  QPointF legendFrom_;

  TChart chart_;
  std::function<void()> placeMarks_; // the shown chart's value labels
  QChartView *view_ = nullptr;       // child; owns the toolkit's chart
  QChart *native_ = nullptr;
};

} // namespace chart
