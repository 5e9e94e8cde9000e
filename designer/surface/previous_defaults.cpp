#include "designer/surface/previous_defaults.h"

#include "designer/model/model_cell.h"
#include "designer/model/model_cell_services.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"

namespace designer::surface {

int SetPreviousPeriodDefaults(model::TRPForm &sheet, const model::TFormulaHooks &hooks) {
  model::TRPdatagrid &grid = sheet.Grid();
  int changed = 0;
  for (int row = 1; row <= grid.Rows(); ++row)
    for (int col = 1; col <= grid.Cols(); ++col) {
      model::TRPCell *cell = grid.Cell(row, col);
      if (!cell || !cell->IsMainCell() || cell->IsFixed())
        continue;
      model::TRPData data = cell->Data();
      const char type = data.DataKind();
      if (type != 'I' && type != 'N')
        continue;
      const std::string text = "@-1" + cell->CellName();
      // Both hooks are optional: without Tag the plain text is stored, without Compile the
      // compiled part is empty.
      const std::string tagged = hooks.Tag ? hooks.Tag(*cell, text) : text;
      if (data.DefaultValue().zzexp == tagged)
        continue;
      // Recorded before the write, and only for a cell that really changes.
      cell->RecordUndo();
      data.SetDefaultValue({tagged, hooks.Compile ? hooks.Compile(*cell, text) : std::string()});
      ++changed;
    }
  if (changed)
    sheet.SetModified(true);
  return changed;
}

} // namespace designer::surface
