/*
 * Copies one analysis dimension into plain dialog values and, in Confirm, checks them and copies
 * them back. The constructor decides once whether the formula is editable, by the type the
 * expression compiles to on the unit-list report. Refresh repeats that test on the edited formula
 * and so decides whether intervals apply. A refusal leaves the dimension as it was.
 */
#include "analysis/olap/olap_dimension_edit.h"

#include "analysis/olap/olap_definition.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

bool IsNumericLetter(char letter) {
  return letter == 'I' || letter == 'N';
}

} // namespace

TOlapDimensionEdit::TOlapDimensionEdit(calc::TTaskCalc &calc, TOLAP &dimension, bool subtotalLocked)
    : calc_(calc), dimension_(dimension),
      units_(taskmodel::FileReportOf(calc.Task(), calc.Task().UnitReportName)),
      subtotalLocked_(subtotalLocked) {
  Caption = dimension.Caption;
  Expression = dimension.Name;
  Needxj = dimension.Needxj;
  Xjontop = dimension.isxjontop;
  // OlapAlignWords has three entries, so a stored value above 2 is shown as 2.
  Align = dimension.Align <= 2 ? dimension.Align : 2;
  BiasName = dimension.DimensionDisplayName();
  if (IsNumericLetter(TypeOf(dimension.Name))) {
    formulaShown_ = true;
    // "0" stands for the formula a new interval dimension still lacks.
    Formula = rtl::Trim(dimension.Name) == "0" ? std::string() : dimension.Name;
    Fields = dimension.Fields;
  }
  periodBoxes_ = dimension.Name == "报表期";
  NeedIncrement = dimension.needIncrement;
  NeedIncrerate = dimension.needIncrerate;
  Refresh();
}

// Both calc::IsFailedCompile and a missing unit-list report end in 0, which no caller takes for a
// type.
char TOlapDimensionEdit::TypeOf(const std::string &formula) const {
  if (!units_ || rtl::Trim(formula).empty())
    return 0;
  const std::string compiled =
      calc_.CompileQuiet(*units_, formula, OlapDimensionCompileCaption + formula);
  return calc::IsFailedCompile(compiled) ? 0 : compiled[0];
}

void TOlapDimensionEdit::Refresh() {
  fieldsEnabled_ = formulaShown_ && IsNumericLetter(TypeOf(Formula));
}

// Every check comes before the first assignment. An 'I' formula may go without intervals, an 'N'
// formula may not.
std::string TOlapDimensionEdit::Confirm() {
  if (formulaShown_) {
    const std::string formula = rtl::Trim(Formula);
    if (formula.empty())
      return "维指标不能为空!";
    const char letter = TypeOf(formula);
    if (letter != 'C' && letter != 'D' && letter != 'I' && letter != 'N')
      return OlapDimensionCompileCaption + formula + "不合法!\r\n" +
             "必须为数值型、字符型、逻辑性指标!";
    if (letter == 'N' && rtl::Trim(Fields).empty())
      return "浮点型指标必须定义分段！";
  }
  // The formula may have changed since the last Refresh. Going from 'N' to 'C' must clear the
  // stored intervals, so the flag is renewed before it is read below.
  Refresh();
  dimension_.Needxj = Needxj;
  dimension_.isxjontop = Xjontop;
  dimension_.Align = static_cast<std::uint8_t>(Align);
  dimension_.BiasDiapName = BiasName;
  if (formulaShown_) {
    dimension_.Name = rtl::Trim(Formula);
    dimension_.Caption = Caption;
  }
  dimension_.Fields = fieldsEnabled_ ? Fields : std::string();
  dimension_.needIncrement = NeedIncrement;
  dimension_.needIncrerate = NeedIncrerate;
  return {};
}

} // namespace analysis
