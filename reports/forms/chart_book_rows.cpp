/*
 * Feeds charts with the rows of variable-length tables, read through the open workbook. The book
 * model is held by reference, so this object must not outlive the book it was made for.
 */
#include "reports/forms/chart_book_rows.h"

#include "sheet/model/book/book_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task_tools/report_reference_values.h"

namespace reports {

bool TBookChartRows::HasSheet(taskmodel::TReport &report) {
  return book_.FindSheet(&report, false) != nullptr;
}

std::vector<std::string> TBookChartRows::RowValues(taskmodel::TReport &report,
                                                   const std::string &name, int limit) {
  std::vector<std::string> values;
  // A report without a table, or with a closed one, gives an empty list, which the chart draws as
  // a series without points.
  taskmodel::TReportTable *table = book_.TableOf(report);
  if (!table || !table->IsOpen())
    return values;
  taskmodel::TCell *position = report.CellByRef(name);
  taskmodel::TMainCell *main = position ? position->MainCell() : nullptr;
  taskmodel::TDataCell *cell = main ? main->DataCell() : nullptr;
  taskmodel::TRpDataset &rows = table->Table();
  // Must stand before First(), so that the position it puts back is the one from before the walk.
  taskmodel::TRpPositionScope keep(rows);
  rows.First();
  for (int r = 0; r < limit && !rows.AtEnd(); ++r) {
    // Without a cell that has a field name, the reference is evaluated anew for each record the
    // table stands on.
    if (cell && !cell->FieldName().empty())
      values.push_back(rows.GetFieldText(cell->FieldName()));
    else
      values.push_back(taskmodel::EvalReferenceValue(book_.Task(), name, &report));
    rows.NextRecord();
  }
  return values;
}

} // namespace reports
