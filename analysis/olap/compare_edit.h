// What the comparison analysis dialogs decide: "比较分析" edits a working
// copy of the whole definition (indicators, the comparisons chosen, the
// total and base formulas, the title) and gives it back to the analysis
// only when its checks pass; "编辑指标" edits one indicator's formula and
// caption, a cell clicked on a data sheet taken as the formula.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "analysis/areas/indicator_rules.h"
#include "analysis/olap/compare_analysis.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
struct TCellRange;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *CompareDialogCaption = "比较分析";
inline constexpr const char *CompareIndicatorCaption = "编辑指标";
inline constexpr const char *CompareNoComparisonText = "结构比、增减比、定基比至少要选择一个";
inline constexpr const char *CompareTotalLabel = "合计指标:";
inline constexpr const char *CompareBaseLabel = "基准指标:";
// The check boxes, in the kinds' order.
inline constexpr std::array<const char *, 5> CompareCheckCaptions = {
    "需要结构比", "需要增减额", "需要增减比", "需要定基增减额", "需要定基增减比"};

class TCompareIndicatorEdit {
public:
  // `report` is where the formula is checked.
  TCompareIndicatorEdit(calc::TTaskCalc &calc, taskmodel::TReport &report, TCompareZb &indicator,
                        const TRuleSet &rules);
  std::string Formula;
  std::string Caption;
  bool Pick(taskmodel::TReport &sheetReport, const taskmodel::TCellRange &block);
  // The refusal for the error box; empty when the indicator took the values.
  std::string Confirm();
  calc::TTaskCalc &Calc() const { return calc_; }

private:
  calc::TTaskCalc &calc_;
  taskmodel::TReport &report_;
  TCompareZb &indicator_;
  TRuleSet rules_;
};

class TCompareAnalysisEdit {
public:
  // Works on a copy of the analysis; without indicators the cells selected
  // on the sheets are taken.
  TCompareAnalysisEdit(calc::TTaskCalc &calc, TCompareAnalyse &analysis);

  std::vector<TCompareZb> Indicators;
  std::array<bool, 5> Checks{};
  std::string TotalFormula;
  std::string BaseFormula;
  std::string Title;

  bool TotalEnabled() const { return Checks[caStruct]; }
  bool BaseEnabled() const { return Checks[caBaseIncrement] || Checks[caBaseIncrerate]; }
  void MoveIndicator(int from, int to);
  // The report the indicators and the two formulas are read on.
  taskmodel::TReport *SourceReport() const;
  calc::TTaskCalc &Calc() const { return calc_; }

  // The refusal for the error box; empty when the analysis took the values
  // (its file is not written here).
  std::string Confirm();

private:
  calc::TTaskCalc &calc_;
  TCompareAnalyse &analysis_;
  std::unique_ptr<TCompareAnalyse> working_;
};

} // namespace analysis
