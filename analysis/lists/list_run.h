// One run of a list analysis over the records a filter option selects:
// one row per accepted source record with a value per column, optionally
// only the top N by sort columns (ties kept), and a totals row of each
// column's statistic over the rows listed.
//
// Indicators are compiled once on the source report and evaluated on each
// record; values from returns never become formula text. A percentage
// column's row value is 100*(Exp1)/(Exp2); its total is 100 * ΣExp1 /
// ΣExp2 over the same rows. In top-N mode the walk keeps the values of
// only the records that may still be listed (TTopListItems); the
// statistics are fed from the rows listed, so the totals row sums what the
// list shows.
// Without top-N the rows come out ordered by the sort columns as the
// list's index would order them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
}

namespace analysis {

class TFilterOption;

inline constexpr const char *IndicatorTitle = "指标:";
inline constexpr const char *TotalsRowNoValue = "-";

struct TListColumn {
  std::string Indicator;
  std::uint8_t Method = 0;
  bool Numeric = true;
  int Width = 12;
  int Dec = 2;
  // The totals row shows the statistic; otherwise "-".
  bool AutoSum = true;
};

struct TListRunSpec {
  std::vector<TListColumn> Columns;
  // Column indexes of the sort keys, in order.
  std::vector<int> SortColumns;
  bool Descending = false;
  bool ReturnTop = false;
  int ReturnRecords = 50;
  bool Totals = true;
};

struct TListResult {
  std::vector<std::vector<std::string>> Rows;
  // Empty without totals.
  std::vector<std::string> TotalsRow;
};

// Raises "指标:<text>" for an indicator that does not compile, the
// percentage message for a percentage not of the form Exp1 / Exp2, and the
// walk's own messages.
TListResult RunListStatistics(calc::TTaskCalc &calc, const TFilterOption &option,
                              taskmodel::TReport *source, const TListRunSpec &spec);

} // namespace analysis
