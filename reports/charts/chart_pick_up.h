// The indicator picker of the chart definition dialog ("指标拾取"): the
// rules that need no display. Cells come from blocks the user marks on
// the sheets while the picker is open; calculated indicators from the
// picker's own list. Every name is listed once (case ignored).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reports/charts/chart_build.h"
#include "reports/charts/chart_info.h"
#include "taskmodel/cells/sheet_cell.h"

namespace taskmodel {
class TMainCell;
class TReport;
class TTask;
} // namespace taskmodel

namespace reports {

inline constexpr const char *PickForeignCellText = "指标不能来自外表!";

// The type letters a chart over the report may show: I and N, P for a
// variable-length table or list query, A for an analysis report.
std::string ChartPickLetters(const taskmodel::TReport &report);
// A chart over a variable-length table or list query shows one indicator.
bool ChartPickSingle(const taskmodel::TReport &report);

class TChartPickUp {
public:
  TChartPickUp(const taskmodel::TTask &task, taskmodel::TReport &report, std::string_view letters,
               bool single);

  // With P or A allowed only the picker's own report supplies cells, and
  // calculated indicators are not offered.
  bool OwnReportMode() const { return ownReport_; }
  // The task's calculated indicators of an allowed type (plain names).
  const std::vector<std::string> &CalcItems() const { return calcItems_; }
  // Lists "%name%" unless listed already.
  void AddCalcItem(const std::string &name);

  // A block marked on a sheet of `sheetReport`: its main cells row by row
  // (single mode: the first of each row, replacing the list). The refusal
  // text when the sheet may not supply cells, else empty.
  std::string Pick(taskmodel::TReport &sheetReport, const taskmodel::TCellRange &block);
  // Offers one main cell; true when it was listed.
  bool Offer(taskmodel::TMainCell &cell);

  // Dragging an entry onto another swaps the two.
  void Swap(int a, int b);
  const std::vector<TChartIndicator> &Entries() const { return entries_; }

  // Empty when every entry may be used, else "指标<caption>不合法!" of the
  // first that may not.
  std::string Check() const;

private:
  bool Eligible(taskmodel::TMainCell &cell) const;
  bool Listed(std::string_view name) const;

  const taskmodel::TTask &task_;
  taskmodel::TReport &report_;
  std::string letters_;
  bool single_;
  bool ownReport_;
  std::vector<std::string> calcItems_;
  std::vector<TChartIndicator> entries_;
};

// The picked indicators join the series' rows, each name once (case
// ignored); `replace` first empties the rows (a chart of one indicator).
void AddPickedIndicators(TSeryInfo &serie, const std::vector<TChartIndicator> &picked,
                         bool replace);

} // namespace reports
