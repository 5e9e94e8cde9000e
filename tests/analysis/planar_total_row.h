// A total row appended below the data row of a variable-length table of a
// built task (the demo tables have none): numeric data cells, one per
// column.
#pragma once

#include <memory>

#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace analysistest {

inline void AppendPlanarTotalRow(taskmodel::TReport &report) {
  const int row = report.RowCount;
  report.Positions.emplace_back();
  report.RowHeights.push_back(24);
  report.RowCount = static_cast<std::uint16_t>(row + 1);
  for (int c = 0; c < report.ColCount; ++c) {
    std::unique_ptr<taskmodel::TCell> cell(new (report.CellStore()) taskmodel::TCell(&report));
    cell->Row = row;
    cell->Col = c;
    cell->Flags =
        taskmodel::cfBottomRow | taskmodel::cfTopRow | taskmodel::cfRightCol | taskmodel::cfLeftCol;
    report.Positions[static_cast<std::size_t>(row)].push_back(std::move(cell));
    taskmodel::TMainCell *main = report.CellAt(row, c)->MainCell();
    main->Kind = taskmodel::ckData;
    main->DataCell()->DataType = taskmodel::dtNumeric;
  }
  report.AfterLoad();
}

} // namespace analysistest
