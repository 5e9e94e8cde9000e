// The chart control's drawing lives in a module of its own beside the
// programs ("chart_canvas.so"), so that Qt Charts (with Qt OpenGL under
// it) is loaded when a chart is first drawn, never at start. The module
// speaks only Qt and the chart's plain data (chart_model.h): it makes a
// canvas that draws a TChart, says which part of it lies under a point,
// paints it onto any painter and moves its legend; fonts and the system's
// texts come from the program through TChartTexts, and what the mouse does
// goes back through IChartEvents.
#pragma once

#include <string>
#include <string_view>

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QtPlugin>

#include "platform/chart/chart_model.h"

class QGraphicsWidget;
class QPainter;
class QRectF;
class QWidget;

namespace chart {

// Parts of a drawn chart a click can fall on.
enum class TChartPart { None, Title, Legend, LeftAxis, BottomAxis, Plot };

// The program's conversions the drawing needs: a font from its stored
// form, a GBK text as Qt's.
struct TChartTexts {
  QFont (*Font)(const gui::TFontSpec &spec) = nullptr;
  QString (*Text)(std::string_view gbk) = nullptr;
};

// What the mouse did on a canvas; points are the canvas widget's.
class IChartEvents {
public:
  virtual ~IChartEvents() = default;
  // A right click: the part and the screen point.
  virtual void OnPartMenu(TChartPart part, QPoint global) = 0;
  // Ctrl and a left click on the legend.
  virtual void OnLegendFont() = 0;
  // A legend drag ended: its new top left corner in chart pixels.
  virtual void OnLegendMoved(QPoint topLeft) = 0;
  virtual void OnDoubleClick() = 0;
  virtual void OnMouseRelease() = 0;
};

// A drawn chart. Widget() is owned by the parent it was made in; the
// canvas goes with it.
class IChartCanvas {
public:
  virtual ~IChartCanvas() = default;
  virtual QWidget *Widget() = 0;
  virtual void Show(const TChart &chart) = 0;
  // The toolkit's chart now shown; null before Show.
  virtual QGraphicsWidget *Native() const = 0;
  virtual TChartPart PartAt(QPoint at) const = 0;
  // The chart laid out at `size` pixels, painted into `target`.
  virtual void PaintInto(QPainter &painter, const QRectF &target, QSize size) const = 0;
  virtual void LegendPress(QPoint at, Qt::KeyboardModifiers modifiers) = 0;
  virtual void LegendMove(QPoint at) = 0;
  virtual void LegendRelease() = 0;
  virtual bool DraggingLegend() const = 0;
};

class IChartModule {
public:
  virtual ~IChartModule() = default;
  // Once, right after loading.
  virtual void UseTexts(const TChartTexts &texts) = 0;
  virtual IChartCanvas *MakeCanvas(IChartEvents &events, QWidget *parent) = 0;
};

// The module's file name, in the program's folder.
inline constexpr const char *ChartModuleFile = "chart_canvas.so";

// Makes the control take its drawing from the module in `folder`, loaded
// on the first chart; without it the program's own folder is used.
void InstallChartModule(const std::string &folder);

} // namespace chart

#define ChartModuleIid "cn.corvane.Ostrel.ChartModule/1"
Q_DECLARE_INTERFACE(chart::IChartModule, ChartModuleIid)
