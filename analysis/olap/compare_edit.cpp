/*
 * Two editors keep their form values in public fields and write them to the edited object only in
 * Confirm, which returns a refusal text or, on success, an empty string. Construction loads the
 * fields, the caller changes them, and Confirm finishes its checks before the first write. A
 * refusal therefore leaves the target as it was, and the same editor can be confirmed again.
 */
#include "analysis/olap/compare_edit.h"

#include "analysis/olap/olap_indicator_edit.h"
#include "analysis/olap/olap_presets.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/task/task.h"

namespace analysis {

// The indicator is held by reference, so it must stay in place until Confirm; a vector that
// reallocates meanwhile would invalidate it.
TCompareIndicatorEdit::TCompareIndicatorEdit(calc::TTaskCalc &calc, taskmodel::TReport &report,
                                             TCompareZb &indicator, const TRuleSet &rules)
    : calc_(calc), report_(report), indicator_(indicator), rules_(rules) {
  Formula = indicator.ZbName;
  Caption = indicator.ZbCaption;
}

bool TCompareIndicatorEdit::Pick(taskmodel::TReport &sheetReport,
                                 const taskmodel::TCellRange &block) {
  return PickIndicatorCell(sheetReport, block, rules_, Formula, Caption);
}

std::string TCompareIndicatorEdit::Confirm() {
  if (std::string refusal = IndicatorFormulaRefusal(calc_, report_, Formula, Caption, rules_);
      !refusal.empty())
    return refusal;
  indicator_.ZbName = Formula;
  indicator_.ZbCaption = Caption;
  return {};
}

TCompareAnalysisEdit::TCompareAnalysisEdit(calc::TTaskCalc &calc, TCompareAnalyse &analysis)
    : calc_(calc), analysis_(analysis),
      working_(std::make_unique<TCompareAnalyse>(*analysis.Task())) {
  working_->AssignFrom(analysis);
  Indicators = working_->Zbs;
  // The selected cells fill only the field, so they reach the analysis through Confirm like the
  // other edits.
  if (Indicators.empty()) {
    std::vector<std::unique_ptr<taskmodel::TZb>> selected;
    SelectedCellsAsIndicators(*analysis.Task(), selected, MakeRuleSet("IN"));
    for (const auto &zb : selected)
      Indicators.push_back({zb->Name, zb->Caption});
  }
  const int mask = working_->TypeMask();
  for (std::size_t kind = 0; kind < Checks.size(); ++kind)
    Checks[kind] = (mask >> kind) & 1;
  TotalFormula = working_->hjexp.zzexp;
  BaseFormula = working_->baseexp.zzexp;
  Title = working_->Title;
}

void TCompareAnalysisEdit::MoveIndicator(int from, int to) {
  const int count = static_cast<int>(Indicators.size());
  if (from < 0 || from >= count || to < 0 || to >= count || from == to)
    return;
  // `to` is the final position, since the insert follows the erase: moving 0 to 2 in A B C D
  // leaves B C D, then gives B C A D.
  TCompareZb moved = Indicators[static_cast<std::size_t>(from)];
  Indicators.erase(Indicators.begin() + from);
  Indicators.insert(Indicators.begin() + to, moved);
}

taskmodel::TReport *TCompareAnalysisEdit::SourceReport() const {
  return working_->CompareSourceRpt();
}

std::string TCompareAnalysisEdit::Confirm() {
  if (Indicators.empty())
    return OlapNoIndicatorText;
  bool any = false;
  for (bool checked : Checks)
    any = any || checked;
  if (!any)
    return CompareNoComparisonText;
  taskmodel::TReport *source = SourceReport();
  for (const auto &[enabled, formula, label] :
       {std::tuple{TotalEnabled(), &TotalFormula, CompareTotalLabel},
        std::tuple{BaseEnabled(), &BaseFormula, CompareBaseLabel}}) {
    if (!enabled || rtl::Trim(*formula).empty())
      continue;
    // Without a source report the text stays empty and its first character is the terminator, so
    // the formula is refused.
    const std::string compiled =
        source ? calc_.CompileQuiet(*source, *formula, label) : std::string();
    if (calc::IsFailedCompile(compiled) || (compiled[0] != 'I' && compiled[0] != 'N'))
      return std::string(label) + "定义不合法!";
  }
  // A blank total is accepted, but a blank base is refused while either base comparison is
  // checked.
  if (BaseEnabled() && rtl::Trim(BaseFormula).empty())
    return "基准指标不能为空!";

  working_->Zbs = Indicators;
  working_->Types.clear();
  for (const TCompareAnalyTypeRec &standard : StandardCompareTypes())
    if (Checks[standard.Kind])
      working_->Types.push_back(standard);
  // Cleared first, so a formula whose comparisons are unchecked is dropped instead of surviving
  // from the earlier definition.
  working_->hjexp = {};
  working_->baseexp = {};
  if (TotalEnabled())
    working_->hjexp.zzexp = TotalFormula;
  if (BaseEnabled())
    working_->baseexp.zzexp = BaseFormula;
  working_->Title = Title;
  // The analysis keeps its own built report, whatever the assignment does to that field.
  taskmodel::TReport *built = analysis_.BuiltReport;
  analysis_.AssignFrom(*working_);
  analysis_.BuiltReport = built;
  return {};
}

} // namespace analysis
