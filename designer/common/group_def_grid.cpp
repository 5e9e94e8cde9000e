#include "designer/common/group_def_grid.h"

#include <string>
#include <vector>

#include "designer/common/drawing.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"

namespace designer::common {

void InitGroupDefGrid(model::TRPdatagrid &grid) {
  const int cols = grid.Cols();
  if (cols > 2 && grid.Rows() >= 2) {
    // The texts go only where the head's blocks are: a grid whose blocks
    // cut across them keeps its cells as they are.
    const bool keyMerged = grid.CombineRect(1, 1, 1, 2);
    if (grid.CombineRect(2, 1, cols, 1) && keyMerged) {
      grid.Cell(1, 2)->MakeFixed(GroupHeadText, false);
      for (int c = 2; c <= cols; ++c)
        grid.Cell(2, c)->MakeFixed(GroupColumnText + std::to_string(c - 1), false);
    }
  }
  grid.SetRowHeights(1, 1, 60);
  grid.SetColWidths(1, 1, 150);
  const std::vector<taskmodel::TSlantLine> lines = {
      {static_cast<std::int16_t>(BiasCode(1, 0, 3, 0)), model::SolidLine}};
  const std::vector<taskmodel::TBiasLabelInfo> labels = {{GroupKeyLabel, 0.45, 0.175},
                                                         {GroupIndicatorLabel, 0.22, 0.65}};
  grid.Cell(1, 1)->SetBias(grid.Sheet().SheetKind(), labels, lines, 1.0);
}

} // namespace designer::common
