// Small report grids drawn as rows of letters, one a column: "L" a label
// holding "t<row><col>", "D" a character data cell (ids in row-major
// order). Every position is its own block.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/reports/report.h"

namespace taskmodel::lettergrid {

inline void FillLetterGrid(TReport &report, const std::vector<std::string> &rows) {
  report.SetGridSize(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), 20, 25);
  int id = 0;
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      TMainCell *main = report.CellAt(r, c)->MainCell();
      if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == 'L') {
        main->SetLabelText("t" + std::to_string(r) + std::to_string(c));
        continue;
      }
      TDataCell *cell = main->DataCell();
      cell->Id = ++id;
      cell->DataType = dtChar;
      cell->Len = 40;
    }
  report.AfterLoad();
}

// A letter grid on a window, filed under its name with a fake task.
template <typename Task, typename Report, typename Window> struct TLetterSheet {
  Task task;
  Report report{&task};
  Window window;
  explicit TLetterSheet(const std::vector<std::string> &rows, const std::string &name = "R1") {
    report.Name = name;
    FillLetterGrid(report, rows);
    report.Window = &window;
    task.Reports[name] = &report;
  }
  TMainCell &Main(int row, int col) { return *report.CellAt(row, col)->MainCell(); }
};

} // namespace taskmodel::lettergrid
