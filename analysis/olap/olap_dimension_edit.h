// What the dimension dialog of a multi-dimensional analysis ("编辑分析维")
// decides. A dimension whose expression is numeric (on the unit-list
// report) shows its formula for editing, with its caption and intervals;
// any other dimension changes only its alignment, slanted-header name and
// subtotal options, and the period dimension its period-change columns.
// The dimension changes only in Confirm.
#pragma once

#include <string>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
}

namespace analysis {

class TOLAP;

inline constexpr const char *OlapDimensionDialogCaption = "编辑分析维";
inline constexpr const char *OlapDimensionCompileCaption = "多维分析指标:";
// Alignment words by TOLAP::Align.
inline constexpr const char *OlapAlignWords[3] = {"左对齐", "右对齐", "居中"};

class TOlapDimensionEdit {
public:
  // `subtotalLocked` disables "需要小计" (the last dimension, a new
  // interval dimension).
  TOlapDimensionEdit(calc::TTaskCalc &calc, TOLAP &dimension, bool subtotalLocked);

  std::string Caption;
  std::string Expression; // shown read-only
  std::string Formula;    // the formula box of a numeric dimension
  std::string Fields;
  int Align = 2;
  std::string BiasName;
  bool Needxj = false;
  bool Xjontop = true;
  bool NeedIncrement = false;
  bool NeedIncrerate = false;

  bool FormulaShown() const { return formulaShown_; }
  bool SubtotalEnabled() const { return !subtotalLocked_; }
  bool XjontopVisible() const { return Needxj && !subtotalLocked_; }
  bool PeriodBoxesVisible() const { return periodBoxes_; }
  // The interval text and the caption may change while the formula is
  // numeric; Refresh finds out after every change of the formula.
  bool FieldsEnabled() const { return fieldsEnabled_; }
  void Refresh();

  // The refusal to show in an error box; empty when the dimension took
  // the values.
  std::string Confirm();

  taskmodel::TReport *UnitReport() const { return units_; }

private:
  // The compiled form's type letter on the unit-list report; 0 when the
  // text does not compile.
  char TypeOf(const std::string &formula) const;

  calc::TTaskCalc &calc_;
  TOLAP &dimension_;
  taskmodel::TReport *units_;
  bool subtotalLocked_;
  bool formulaShown_ = false;
  bool periodBoxes_ = false;
  bool fieldsEnabled_ = false;
};

} // namespace analysis
