// The values the dimensions of a multi-dimensional analysis take, found
// before a list layout is built: the nested layout's tree of the value
// combinations that occur in the analysis range (with period-change,
// subtotal and filler nodes), and each dimension's own values for the
// single-dimension layout. Both stop at 4000 lines with LimitText.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
}

namespace analysis {

class TOLAP;
class TOlapAnalyseObj;
class TTreeNode;
struct TolapValue;

inline constexpr const char *OlapLimitText = "数据行超过动态分析所支持的最大值,本次操作无法继续!";
inline constexpr int OlapLineLimit = 4000;

// Empties the dimension's values and, when its formula gives a number,
// parses its intervals (raising their messages).
void PrepareDimension(calc::TTaskCalc &calc, TOLAP &dimension);

// The nested layout's collector.
class TOlapTreeCollector {
public:
  TOlapTreeCollector(calc::TTaskCalc &calc, TOlapAnalyseObj &olap, TTreeNode &tree);
  void AddDimension(TOLAP &dimension);
  // The units selected in the workbook, for a range of selected units.
  std::function<std::vector<long>()> Selected;
  void Collect();

private:
  void CollectRecords();
  void CollectCodeSpan();
  void AddPeriodChanges();
  void AddSubtotals();

  calc::TTaskCalc &calc_;
  TOlapAnalyseObj &olap_;
  TTreeNode &tree_;
  std::vector<TOLAP *> dimensions_;
};

// The single-dimension layout's collector: each dimension's own values.
class TOlapDimensionCollector {
public:
  TOlapDimensionCollector(calc::TTaskCalc &calc, TOlapAnalyseObj &olap);
  std::function<std::vector<long>()> Selected;
  void Collect(TOLAP &dimension);

private:
  void Count();

  calc::TTaskCalc &calc_;
  TOlapAnalyseObj &olap_;
  int counter_ = 0;
};

} // namespace analysis
