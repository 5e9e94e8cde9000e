// A grouped list sheet: serial, the grouping column (bound to a grouping
// basis the caller sets), row number and income summed from "FIX->B2".
#pragma once

#include <memory>

#include "analysis/lists/list_calc.h"
#include "analysis/lists/list_group.h"
#include "analysis/sheets/rpf_factory.h"
#include "calc/task/task_calc.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"

namespace listtest {

// Lays out a two-row, four-column list report for tests: titles above, one row of data cells
// below. The caller runs Fill() and then sets the grouping basis in the second column.
class GroupedListSheet : public analysis::TRpfFactory {
public:
  using TRpfFactory::TRpfFactory;
  void SetReportProperties() override {
    Report->Kind = taskmodel::rkList;
    Report->Name = "GQ";
  }
  // The grid is sized first, then the cells are built and given their data definitions, and only
  // then are these changed; AfterLoad() comes last so that it sees the finished columns.
  void Fill() {
    SetRowCount(2);
    SetColCount(4);
    NewReport();
    BuildCells();
    const char *captions[] = {"序号", "企业", "行次", "收入"};
    for (int c = 0; c < 4; ++c) {
      analysis::PutTitleCell(*this, Report->CellAt(0, c), captions[c], 2);
      analysis::PutDataCell(*this, *Report->CellAt(1, c), c == 3 ? 'N' : 'C', c == 3 ? 2 : 0,
                            c == 1 ? 40 : (c == 3 ? 14 : 6));
    }
    // Works only once PutDataCell has made the cell a data cell.
    auto data = [this](int c) { return Report->CellAt(1, c)->MainCell()->DataCell(); };
    data(0)->DetailName = analysis::SerialCellName;
    // Left at its defaults; this is the object the caller fills.
    data(1)->LinkedObject = std::make_unique<taskmodel::TGroupDefCell>();
    data(2)->DetailName = analysis::RowNumberCellName;
    auto zb = std::make_unique<taskmodel::TZb>();
    zb->Name = "FIX->B2";
    data(3)->LinkedObject = std::move(zb);
    data(3)->AutoSum = true;
    Report->AfterLoad();
  }
};

} // namespace listtest
