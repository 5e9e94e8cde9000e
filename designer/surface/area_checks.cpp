/*
 * Decides whether a sheet's analysis areas let its check pass. The step set by AddAnalysisStep
 * builds a compiler over the sheet's task, runs CheckAnalysisAreas, then the list or floating
 * check that fits the report's kind. CheckAnalysisAreas sorts the areas by their rectangles before
 * it validates the remaining ones. A removal marks the sheet modified and stands even when another
 * area fails afterwards.
 */
#include "designer/surface/area_checks.h"

#include "designer/formula/analysis_checks.h"
#include "designer/formula/project_sheets.h"
#include "designer/model/model_shell_seams.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {

namespace {

bool Fail(const std::string &text) {
  model::ShowErrorTopmost(text);
  return false;
}

bool InsideGrid(const taskmodel::TReport &report, const taskmodel::TRect &r) {
  return r.Left >= 1 && r.Top >= 1 && r.Left <= r.Right && r.Top <= r.Bottom &&
         r.Right <= report.ColCount && r.Bottom <= report.RowCount;
}

// The grid still reaches into the area: it is cut, not gone.
bool CutByGrid(const taskmodel::TReport &report, const taskmodel::TRect &r) {
  // In a grid of 10 rows, an area in rows 8 to 12 starts inside and counts as cut; one in rows 11
  // to 12 starts beyond the last row and counts as gone.
  return r.Top >= 1 && r.Top <= report.RowCount && r.Left >= 1 && r.Left <= report.ColCount &&
         r.Right > 0 && r.Bottom > 0;
}

} // namespace

bool CheckAnalysisAreas(TSheetSurface &surface, formula::TDesignCompiler &compiler) {
  taskmodel::TReport &report = surface.Report();
  const std::string code = surface.SheetCode();
  const int kind = surface.SheetKind();
  auto &areas = report.AnalysisAreas;
  if ((kind == model::skStandardStat || kind == model::skFloatStat) && areas.empty())
    return Fail("统计分析表" + code + AreaNeededText);
  if (kind != model::skBasic && kind != model::skStandardStat && kind != model::skFloatStat)
    return true;
  // Goes from the last area to the first, so that an erase shifts only areas already visited.
  for (std::size_t i = areas.size(); i-- > 0;) {
    const taskmodel::TRect rect = areas[i]->FxqRect;
    if (InsideGrid(report, rect))
      continue;
    if (CutByGrid(report, rect))
      return Fail("报表" + code + AreaInvalidText);
    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
    surface.Sheet().SetModified(true);
    model::ShowErrorTopmost("报表" + code + AreaRemovedText);
  }
  for (const auto &area : areas)
    if (!formula::ValidateArea(compiler, report, *area))
      return Fail("报表" + code + AreaDefinitionText);
  return true;
}

void AddAnalysisStep(TValiditySteps &steps) {
  steps.Analysis = [](TSheetSurface &surface) {
    model::TRpProject *task = surface.Project();
    if (!task)
      return true;
    // The compiler works over these two locals, so they are declared before it and destroyed after
    // it.
    formula::TProjectSheets sheets(*task);
    formula::TProjectMessages messages;
    formula::TDesignCompiler compiler(sheets, &messages);
    if (!CheckAnalysisAreas(surface, compiler))
      return false;
    // The floating positions and lists; the areas are checked already.
    taskmodel::TReport &report = surface.Report();
    if (report.Kind == taskmodel::rkList || report.Kind == taskmodel::rkHoriList)
      return formula::ValidateList(compiler, report);
    return report.Kind != taskmodel::rkFloatCalc ||
           formula::ValidateFloatFormatCal(compiler, report);
  };
}

} // namespace designer::surface
