// The chart control's drawing through Qt Charts: a module of its own,
// loaded by the control when it first draws (platform/chart/chart_module.h).
// It links nothing of the system but Qt; the chart's data is plain, and
// fonts and texts come through the program's TChartTexts.
//
// Every Show builds the toolkit's chart afresh from the data, so the canvas
// never holds state that the TChart does not. 3D is kept in the data but
// drawn flat (the toolkit has no 3D charts). A single bar series whose
// points carry colours of their own is drawn as one stacked bar set per
// colour, so each point keeps its colour while the sets stay as few as the
// colours. Value labels of bars, lines and areas are the chart's own
// ("#.#", items tagged "value-mark"), placed beside their points inside
// the plot area whenever it is laid out.
#pragma once

#include <QObject>

#include "platform/chart/chart_module.h"

namespace chart::canvas {

class TChartCanvasModule : public QObject, public IChartModule {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID ChartModuleIid)
  Q_INTERFACES(chart::IChartModule)
public:
  void UseTexts(const TChartTexts &texts) override;
  IChartCanvas *MakeCanvas(IChartEvents &events, QWidget *parent) override;
};

} // namespace chart::canvas
