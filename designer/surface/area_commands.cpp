/*
 * Answers questions about a sheet's analysis areas by comparing rectangles, and deletes the areas
 * under the selection. Holds tests one cell and Meets tests two rectangles; the other functions
 * build on these two. The selection is taken from the grid's SelectionOrBlock at each call, so
 * nothing is kept between calls.
 */
#include "designer/surface/area_commands.h"

#include "designer/common/design_boxes.h"
#include "designer/model/model_sheet.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {

namespace {

bool Holds(const taskmodel::TRect &r, int row, int col) {
  return r.Left <= col && col <= r.Right && r.Top <= row && row <= r.Bottom;
}

bool Meets(const taskmodel::TRect &r, const model::TSel &s) {
  // Both ends count as part of a rectangle: columns 1 to 3 meet columns 3 to 5 through column 3,
  // but do not meet columns 4 to 5.
  return s.Left <= r.Right && r.Left <= s.Right && s.Top <= r.Bottom && r.Top <= s.Bottom;
}

} // namespace

taskmodel::TFXQ *FxqAt(const taskmodel::TReport &sheet, int row, int col) {
  for (const auto &area : sheet.AnalysisAreas)
    if (Holds(area->FxqRect, row, col))
      return area.get();
  return nullptr;
}

bool SelectionHasAreas(const model::TRPForm &sheet) {
  const model::TSel sel = sheet.Grid().SelectionOrBlock();
  for (const auto &area : sheet.Report().AnalysisAreas)
    if (Meets(area->FxqRect, sel))
      return true;
  return false;
}

taskmodel::TFXQ *AreaCovering(const model::TRPForm &sheet, const model::TSel &rect) {
  taskmodel::TFXQ *found = nullptr;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c) {
      taskmodel::TFXQ *at = FxqAt(sheet.Report(), r, c);
      // One cell without an area, or with another area than the cells before it, settles the
      // answer, so the scan stops there.
      if (!at || (found && at != found))
        return nullptr;
      found = at;
    }
  return found;
}

bool CanPlaceFxq(const model::TRPForm &sheet, const taskmodel::TFXQ *area,
                 const model::TSel &rect) {
  const model::TRPdatagrid &grid = sheet.Grid();
  if (rect.Top < 1 || rect.Left < 1 || rect.Bottom > grid.Rows() || rect.Right > grid.Cols() ||
      rect.Bottom < rect.Top || rect.Right < rect.Left)
    return false;
  // `area` is skipped so that an area can be tested against a new rectangle overlapping its
  // present one; with nullptr every area counts.
  for (const auto &other : sheet.Report().AnalysisAreas)
    if (other.get() != area && Meets(other->FxqRect, rect))
      return false;
  return true;
}

bool SelectionFreeOfAreas(const model::TRPForm &sheet) {
  return CanPlaceFxq(sheet, nullptr, sheet.Grid().SelectionOrBlock());
}

bool DeleteAreasInSelection(model::TRPForm &sheet) {
  auto &areas = sheet.Report().AnalysisAreas;
  const int kind = sheet.SheetKind();
  if ((kind != model::skBasic && kind != model::skStandardStat && kind != model::skFloatStat) ||
      areas.empty()) {
    common::ShowErrorTopmost(NoAreasOnSheetText);
    return false;
  }
  const model::TSel sel = sheet.Grid().SelectionOrBlock();
  bool asked = false;
  bool removed = false;
  // Runs backwards because erasing moves the later entries down.
  for (std::size_t i = areas.size(); i-- > 0;) {
    if (!Meets(areas[i]->FxqRect, sel))
      continue;
    // The question comes at the first area met, before anything is erased, so a "no" leaves the
    // list untouched.
    if (!asked) {
      if (!common::AskYesNoTopmost(DeleteAreasQuestion))
        return false;
      asked = true;
    }
    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
    removed = true;
  }
  if (!removed)
    common::ShowErrorTopmost(NoAreaSelectedText);
  return removed;
}

} // namespace designer::surface
