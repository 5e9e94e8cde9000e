// The values the dimensions of a multi-dimensional analysis take, found
// before a layout is built: the nested layout's tree of the value
// combinations that occur in the analysis range (with period-change,
// subtotal and filler nodes), each dimension's own values for the
// single-dimension layout (both stop at 4000 lines with OlapLimitText),
// and the cross table's distinct combinations with one browser per axis.
#pragma once

#include <functional>
#include <memory>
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

// One value per dimension (or per axis dimension, in axis order).
using TOlapValues = std::vector<TolapValue *>;

// The distinct combinations of one axis, in order; Filter gives those
// that begin with the very values given, sharing the combinations.
class TOlapValueBrowser {
public:
  TOlapValueBrowser() : combos_(std::make_shared<std::vector<TOlapValues>>()) {}
  void Reset() { position_ = -1; }
  int Count() const { return static_cast<int>(combos_->size()); }
  bool HasNext() const { return position_ + 1 < Count(); }
  // Empty when there is none left.
  TOlapValues Next();
  TOlapValueBrowser Filter(const TOlapValues &values) const;
  const std::vector<TOlapValues> &Combinations() const { return *combos_; }

private:
  friend class TOlapValueCalcFactory;
  std::shared_ptr<std::vector<TOlapValues>> combos_;
  int position_ = -1;
};

// The cross table's collector: every distinct combination of all the
// dimensions met in the analysis range, ordered by their keys in the
// system's name order. Combinations are told apart by their whole keys.
class TOlapValueCalcFactory {
public:
  TOlapValueCalcFactory(calc::TTaskCalc &calc, TOlapAnalyseObj &olap);
  void Clear();
  void AddDimension(TOLAP &dimension);
  std::function<std::vector<long>()> Selected;
  void Collect();
  int Count() const { return static_cast<int>(combos_.size()); }
  // The projections onto the axis's dimension indices; empty for an empty
  // list or an index beyond the dimensions. A one-dimension axis whose
  // dimension wants subtotals gets the "小计" combination first or last.
  TOlapValueBrowser MakeBrowser(const std::vector<int> &axis);

private:
  calc::TTaskCalc &calc_;
  TOlapAnalyseObj &olap_;
  std::vector<TOLAP *> dimensions_;
  std::vector<TOlapValues> combos_;
};

} // namespace analysis
