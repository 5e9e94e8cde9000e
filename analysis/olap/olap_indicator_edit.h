// What the indicator dialog of a multi-dimensional analysis ("编辑指标")
// decides: the formula, caption, method and the comparisons with last year
// and the previous period of one indicator, a cell picked on a sheet as the
// formula, and the checks before the indicator takes the dialog's values.
// The indicator itself changes only in Confirm.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "analysis/areas/indicator_rules.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
struct TCellRange;
} // namespace taskmodel

namespace analysis {

class TolapZb;

inline constexpr const char *OlapIndicatorDialogCaption = "编辑指标";
inline constexpr const char *OlapHideIndicatorCaption = "隐藏原始指标";
inline constexpr const char *OlapRankWord = "排名";
// The four comparisons, in flag-bit order.
inline constexpr std::array<const char *, 4> OlapComparisonCaptions = {"增减额", "增幅",
                                                                       "环比增减额", "环比增幅"};
// The rule the definition dialog hands the indicator dialog.
inline constexpr const char *OlapIndicatorRules = "HINZ";

// A cell clicked on a sheet of `sheetReport` as an indicator: a data cell
// of a type in the rule, or a variable-length table's total cell under
// "H"; analysis sheets give nothing. The formula becomes the cell's full
// name, the caption its title (a total cell's: the title of the cell above
// and "合计"), else the formula. False when the cell is not taken.
bool PickIndicatorCell(taskmodel::TReport &sheetReport, const taskmodel::TCellRange &block,
                       const TRuleSet &rules, std::string &formula, std::string &caption);
// Why the indicator's formula cannot be taken: "指标<caption>没有定义!" when
// blank, the rule's text when it does not compile on the report; empty
// when it can.
std::string IndicatorFormulaRefusal(calc::TTaskCalc &calc, taskmodel::TReport &report,
                                    const std::string &formula, const std::string &caption,
                                    const TRuleSet &rules);

class TOlapIndicatorEdit {
public:
  // `report` is where the formula is checked; `methodAllowed` false keeps
  // "求和" and locks the method.
  TOlapIndicatorEdit(calc::TTaskCalc &calc, taskmodel::TReport &report, TolapZb &indicator,
                     const TRuleSet &rules, bool methodAllowed);

  std::string Formula;
  std::string Caption;
  int Method = 0; // 0..7, the words of MethodNameOfIndex
  std::array<bool, 4> Comparisons{};
  bool Hide = false;
  bool AdvancedVisible = false;

  bool MethodEnabled() const { return methodAllowed_; }
  // The hide box is enabled while a comparison is chosen.
  bool HideEnabled() const;
  void SetComparison(int bit, bool on);
  // A rank method appends "排名" to a caption not ending with it.
  void SetMethod(int index);
  void ToggleAdvanced() { AdvancedVisible = !AdvancedVisible; }

  // A cell clicked on a sheet of `sheetReport`: true when it became the
  // formula (a data cell of a type in the rule, or a variable-length
  // table's total cell under "H"); analysis sheets pick nothing.
  bool Pick(taskmodel::TReport &sheetReport, const taskmodel::TCellRange &block);

  // The refusal to show in an error box; empty when the indicator took
  // the values.
  std::string Confirm();

  taskmodel::TReport &Report() const { return report_; }
  calc::TTaskCalc &Calc() const { return calc_; }

private:
  calc::TTaskCalc &calc_;
  taskmodel::TReport &report_;
  TolapZb &indicator_;
  TRuleSet rules_;
  bool methodAllowed_;
};

} // namespace analysis
