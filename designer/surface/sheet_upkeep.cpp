/*
 * Supplies two steps of the validity check, the unit-name cell and the field names. AddUpkeepSteps
 * stores them as functions in the caller's TValiditySteps; each shows its own message on failure
 * and returns whether the sheet passed. The field-name step first gathers the data cells into one
 * list, then walks it once and compares each name with those already accepted.
 */
#include "designer/surface/sheet_upkeep.h"

#include <vector>

#include "designer/common/design_texts.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {

namespace {

// The data cells a check walks: the grid's main cells row by row, then the
// header and footer items.
std::vector<taskmodel::TMainCell *> IndexedCells(model::TRPForm &sheet) {
  std::vector<taskmodel::TMainCell *> cells = model::MainDataCells(sheet.Report());
  // Empty entries and heads without a main cell are passed over, and of the rest only data cells
  // count.
  for (const auto &head : sheet.Report().HeadCells)
    if (taskmodel::TMainCell *main = head ? head->MainCell() : nullptr;
        main && main->Kind == taskmodel::ckData)
      cells.push_back(main);
  return cells;
}

} // namespace

bool CheckFieldNames(model::TRPForm &sheet, bool messages) {
  std::vector<std::pair<std::string, taskmodel::TMainCell *>> seen;
  for (taskmodel::TMainCell *cell : IndexedCells(sheet)) {
    const taskmodel::TDataCell *data = cell->DataCell();
    // Exts is tested before Extras() is read. Cells with a blank field name are skipped, so
    // several blanks are no duplicates.
    if (!data || !data->Exts || data->Extras().DBFieldName.empty())
      continue;
    if (const std::string error = common::FieldNameError(data->Extras().DBFieldName);
        !error.empty()) {
      if (messages)
        model::ShowErrorTopmost(cell->FullName() + error);
      return false;
    }
    // Compared in upper case, so "Amt" and "AMT" clash; the name stored in the cell keeps its
    // case.
    const std::string upper = rtl::UpperCase(data->Extras().DBFieldName);
    for (const auto &[other, owner] : seen)
      if (other == upper) {
        if (messages)
          model::ShowErrorTopmost(cell->FullName() + "字段名:" + upper + "与" + owner->FullName() +
                                  "字段名重复！");
        return false;
      }
    // The cell is kept beside its name so that a later duplicate's message can name both cells.
    seen.emplace_back(upper, cell);
  }
  return true;
}

void AddUpkeepSteps(TValiditySteps &steps) {
  steps.UnitNameCell = [](TSheetSurface &surface) {
    const std::string error = CheckUnitNameCell(surface.Sheet());
    if (!error.empty())
      model::ShowErrorTopmost(error);
    return error.empty();
  };
  steps.FieldNames = [](TSheetSurface &surface) { return CheckFieldNames(surface.Sheet(), true); };
}

} // namespace designer::surface
