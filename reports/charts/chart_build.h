// New chart definitions from a report's selected block or from picked
// indicators, and the rules of the definition dialogs that need no
// display (series names, the value-axis settings).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "reports/charts/chart_info.h"

namespace taskmodel {
class TReport;
}

namespace reports {

struct TChartIndicator {
  std::string Name; // "REPORT->CELL" or "%item%"
  std::string Caption;
};

// Asks whether each row of the block is a series (in: the proposal);
// false when the user cancels.
using TAskSeriesDirection = std::function<bool(bool &rowsAsSeries)>;

// Fills a new definition for the report: from its selected block when
// that is at least 2 x 2 of numeric data cells (the report a data or
// analysis report, no selection lock), else from the list. False when
// the direction question was cancelled (the definition is then to be
// dropped).
bool BuildChartInfo(taskmodel::TReport &report, const std::vector<TChartIndicator> &list,
                    bool selectionLocked, TChatInfo &chart, const TAskSeriesDirection &ask);

// "新系列", then "新系列1", "新系列2", ... whichever no series has (case
// ignored).
std::string NewSeriesTitle(const TChatInfo &chart);

// The value-axis settings of the advanced dialog.
struct TChartAxisValues {
  std::string LeftText, BottomText;
  bool Automatic = true;
  double Maximum = 0, Minimum = 0, Increment = 0;
  bool Pattern = false;
};
TChartAxisValues ChartAxisValuesOf(const TChatInfo &chart);
// Stores the values (decimals kept); the refusal, with nothing stored,
// when a fixed scale is inverted or its step is not above 0.
std::string ApplyChartAxisValues(TChatInfo &chart, const TChartAxisValues &values);

inline constexpr const char *ChartScaleInvertedText = "纵轴刻度最大值应该比纵轴刻度最小值大!";
inline constexpr const char *ChartStepText = "纵轴刻度间隔应该大于0!";

} // namespace reports
