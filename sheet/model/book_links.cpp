/*
 * Answers requests about link cells from the workbook model, with print_ supplying the linked
 * table's scope and the layout.
 */
#include "sheet/model/book/book_links.h"

#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/tables/report_table.h"
#include "sheet/model/book/book_model.h"

namespace sheet::model {

taskmodel::TRpDataset *TBookLinks::LinkedTable(taskmodel::TReport &linked) {
  // This has to come before TableOf: it scopes the linked table, and a null result means there is
  // none to give.
  if (!print_.PlanarTable(linked))
    return nullptr;
  return &book_.TableOf(linked)->Table();
}

std::string TBookLinks::LinkedRowsRange(taskmodel::TReport &linked) {
  (void)linked;
  return book_.CurrentRowsRange();
}

void TBookLinks::FindSheet(taskmodel::TReport &report) {
  book_.FindSheet(&report, true);
}

void TBookLinks::ReloadSheetData(taskmodel::TReport &report) {
  if (TBookSheet *sheet = book_.FindSheet(&report, true))
    book_.ReloadSheetData(*sheet, true);
}

int TBookLinks::LinkPageRows(taskmodel::TMainCell &cell, taskmodel::TReport &linked) {
  if (!cell.Link)
    return 0;
  // The sheet paints the rows inside the cell's frame.
  const taskmodel::TRect r = cell.PixelRect();
  TPrintInfo info;
  // Each side moves in by one pixel, so a cell from 10 to 110 is laid out from 11 to 109.
  BuildLinkedSheetInfo(linked, *cell.Link, {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, info,
                       print_);
  return info.RowsPerPage;
}

} // namespace sheet::model
