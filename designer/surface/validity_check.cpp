/*
 * Takes a sheet through the checks it must pass before saving, in a fixed order, and stops at the
 * first failure. The model's table check reports its error text here through Show, while the
 * caller's steps show their own messages. Progress goes to the wait window before the slower
 * stages.
 */
#include "designer/surface/validity_check.h"

#include "designer/common/design_boxes.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"

namespace designer::surface {

namespace {

// Returns false so that a failing check can show its text and end in one statement.
bool Show(const std::string &text) {
  designer::common::ShowDesignerBox(text, "错误", designer::common::BoxError);
  return false;
}

bool Run(const TValidityStep &step, TSheetSurface &surface) {
  return !step || step(surface);
}

} // namespace

bool CheckValidity(TSheetSurface &surface, const TValiditySteps &steps) {
  // The destructor hides the wait window on every way out, including an exception thrown by a
  // step.
  struct THide {
    const TValiditySteps &steps;
    ~THide() {
      if (steps.HideText)
        steps.HideText();
    }
  } hide{steps};
  taskmodel::TReport &report = surface.Report();
  const std::string code = surface.SheetCode();
  const auto say = [&](const char *stage) {
    if (steps.ShowText)
      steps.ShowText(ValidityCheckText + code + stage);
  };
  say("");
  const int kind = surface.SheetKind();
  model::TRpProject *task = surface.Project();
  if (kind == model::skInfoTable) {
    if (!Run(steps.UnitNameCell, surface))
      return false;
  } else if (task && !Run(steps.FillCondition, surface)) {
    return false;
  }
  if (!surface.IsAnalysisTable() && !Run(steps.FieldNames, surface))
    return false;
  // Without a task there is no unit code, so its length counts as 0.
  const int unitCode = task ? task->UserIdLen() : 0;
  if (std::string error = model::CheckSheetTable(surface.Sheet(), code, kind, unitCode);
      !error.empty())
    return Show(error);
  // Statistics sheets need their areas; any sheet's areas are checked.
  const bool analysis = report.AnalyseObj || !report.AnalysisAreas.empty() ||
                        kind == model::skStandardStat || kind == model::skFloatStat;
  if (analysis) {
    // A statistics sheet without areas still goes through the step, which can refuse it; just the
    // text is left out.
    if (!report.AnalysisAreas.empty())
      say("检查分析区!");
    if (!Run(steps.Analysis, surface))
      return false;
  }
  say("检查公式");
  if (!Run(steps.Formulas, surface))
    return false;
  // Set after the last step only; a failed check leaves the flag as it was.
  surface.ValidFlag = true;
  return true;
}

} // namespace designer::surface
