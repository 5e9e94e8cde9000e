// The chart control: paints a TChart and writes it out as a picture (PNG,
// JPEG), a vector picture (SVG) or onto a printer. The drawing itself is
// the chart module's (chart_module.h, Qt Charts), loaded with the first
// control; where the module is missing or does not load, the control shows
// why in the chart's place, and its pictures and pages say the same.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "platform/chart/chart_model.h"
#include "platform/chart/chart_module.h"

class QGraphicsWidget;
class QLabel;
class QPainter;
class QPrinter;

namespace chart {

class TChartView : public QWidget, private IChartEvents {
  Q_OBJECT
public:
  explicit TChartView(QWidget *parent = nullptr);
  ~TChartView() override;

  void Show(const TChart &chart);
  const TChart &Chart() const { return chart_; }

  // The toolkit's chart now shown (a QChart, for mouse handling); null
  // before Show and without the module.
  QGraphicsWidget *Native() const { return canvas_ ? canvas_->Native() : nullptr; }
  // Why the chart cannot be drawn (the module missing or not loading);
  // empty when it can.
  const QString &Fault() const { return fault_; }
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
  bool DraggingLegend() const { return canvas_ && canvas_->DraggingLegend(); }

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

private:
  void PaintInto(QPainter &painter, const QRectF &target) const;

  // The canvas's mouse work told as this control's signals.
  void OnPartMenu(TChartPart part, QPoint global) override;
  void OnLegendFont() override;
  void OnLegendMoved(QPoint topLeft) override;
  void OnDoubleClick() override;
  void OnMouseRelease() override;

  TChart chart_;
  IChartCanvas *canvas_ = nullptr; // a child widget; null without the module
  QLabel *faultLabel_ = nullptr;   // in the chart's place without it
  QString fault_;
};

} // namespace chart
