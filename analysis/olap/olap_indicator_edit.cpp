/*
 * Holds the dialog values of one indicator between reading it and writing it back. The constructor
 * unpacks the comparison flags, the setters keep caption, method and hide box consistent, and Pick
 * takes formula and caption from a sheet cell. Confirm tests the formula on the report first and
 * then packs the values into the indicator.
 */
#include "analysis/olap/olap_indicator_edit.h"

#include "analysis/olap/olap_definition.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "common/text/text_routines.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace analysis {

namespace {

constexpr int kMethodCount = 8;

} // namespace

TOlapIndicatorEdit::TOlapIndicatorEdit(calc::TTaskCalc &calc, taskmodel::TReport &report,
                                       TolapZb &indicator, const TRuleSet &rules,
                                       bool methodAllowed)
    : calc_(calc), report_(report), indicator_(indicator), rules_(rules),
      methodAllowed_(methodAllowed) {
  Formula = indicator.zbname;
  Caption = indicator.ZbCaption;
  // A locked method, or a stored one outside 0..7, falls back to 0.
  Method = methodAllowed && indicator.CalcMethod < kMethodCount ? indicator.CalcMethod : 0;
  // Bit n of Flags is entry n: Flags 5 (binary 0101) turns on entries 0 and 2.
  for (int bit = 0; bit < 4; ++bit)
    Comparisons[static_cast<std::size_t>(bit)] = (indicator.Flags >> bit) & 1;
  // HideEnabled reads Comparisons, so this must follow the loop that fills them.
  Hide = indicator.Hide && HideEnabled();
  AdvancedVisible = HideEnabled();
}

bool TOlapIndicatorEdit::HideEnabled() const {
  for (bool on : Comparisons)
    if (on)
      return true;
  return false;
}

// A bit outside 0..3 throws through at(). Clearing the last comparison also clears Hide, which has
// no meaning without one.
void TOlapIndicatorEdit::SetComparison(int bit, bool on) {
  Comparisons.at(static_cast<std::size_t>(bit)) = on;
  if (!HideEnabled())
    Hide = false;
}

void TOlapIndicatorEdit::SetMethod(int index) {
  if (!methodAllowed_ || index < 0 || index >= kMethodCount)
    return;
  Method = index;
  // The suffix is added once: choosing a second rank method finds it at the end already. It stays
  // when a method without rank is chosen later.
  if (MethodNameOfIndex(index).find(OlapRankWord) != std::string::npos &&
      !common::EndsWith(Caption, OlapRankWord))
    Caption += OlapRankWord;
}

bool PickIndicatorCell(taskmodel::TReport &sheetReport, const taskmodel::TCellRange &block,
                       const TRuleSet &rules, std::string &formula, std::string &caption) {
  if (sheetReport.IsAnalysisReport())
    return false;
  taskmodel::TCell *position = sheetReport.CellAt(block.Row, block.Col);
  taskmodel::TMainCell *cell = position ? position->LinkedMaincell() : nullptr;
  if (!cell)
    return false;
  const bool total = IsPlanarTotalCell(*cell);
  // A total cell is judged by rule letter 'H' alone; other cells must be data cells whose own type
  // letter is in the rule.
  if (total) {
    if (!RuleHas(rules, 'H'))
      return false;
  } else {
    taskmodel::TDataCell *data = cell->Kind == taskmodel::ckData ? cell->DataCell() : nullptr;
    if (!data || !RuleHas(rules, data->TypeLetter()))
      return false;
  }
  // From here on the cell is taken. If nothing stands above a total cell, only the formula changes
  // and the caption keeps its text.
  formula = cell->FullName();
  taskmodel::TMainCell *titled = cell;
  if (total) {
    const taskmodel::TCell *head = cell->HeadCell();
    taskmodel::TCell *abovePosition = sheetReport.CellAt(head->Row - 1, head->Col);
    titled = abovePosition ? abovePosition->LinkedMaincell() : nullptr;
    if (!titled)
      return true;
  }
  taskmodel::TDataCell *titleData =
      titled->Kind == taskmodel::ckData ? titled->DataCell() : nullptr;
  caption = titleData && !titleData->DetailName.empty() ? titleData->DetailName : formula;
  if (total)
    caption += "合计";
  return true;
}

std::string IndicatorFormulaRefusal(calc::TTaskCalc &calc, taskmodel::TReport &report,
                                    const std::string &formula, const std::string &caption,
                                    const TRuleSet &rules) {
  if (rtl::Trim(formula).empty())
    return "指标" + caption + "没有定义!";
  if (calc::IsFailedCompile(calc.CompileQuiet(report, formula, "指标:" + caption)))
    return CellTypeRuleText(rules, true);
  return {};
}

bool TOlapIndicatorEdit::Pick(taskmodel::TReport &sheetReport, const taskmodel::TCellRange &block) {
  return PickIndicatorCell(sheetReport, block, rules_, Formula, Caption);
}

std::string TOlapIndicatorEdit::Confirm() {
  if (std::string refusal = IndicatorFormulaRefusal(calc_, report_, Formula, Caption, rules_);
      !refusal.empty())
    return refusal;
  indicator_.zbname = Formula;
  indicator_.ZbCaption = Caption;
  indicator_.CalcMethod = static_cast<std::uint8_t>(Method);
  // The flags are rebuilt from the four boxes: entries 0 and 2 give 1 | 4 = 5. Other bits of the
  // old value are not kept.
  std::uint8_t flags = 0;
  for (int bit = 0; bit < 4; ++bit)
    if (Comparisons[static_cast<std::size_t>(bit)])
      flags = static_cast<std::uint8_t>(flags | (1u << bit));
  indicator_.Flags = flags;
  indicator_.Hide = flags && Hide ? 1 : 0;
  return {};
}

} // namespace analysis
