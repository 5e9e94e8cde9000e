// The workbook's side of link cells (taskmodel/report_link_steps.h): the
// linked report's table with the current unit's rows in scope, its sheet
// found or made and loaded again, and the rows a link cell shows per page,
// taken from the same page layout the sheet paints the cell with.
#pragma once

#include <string>

#include "sheet/model/print/book_print_task.h"
#include "taskmodel/tables/report_link_steps.h"

namespace sheet::model {

class TBookModel;

class TBookLinks : public taskmodel::ILinkWorkbook {
public:
  explicit TBookLinks(TBookModel &book) : book_(book), print_(book) {}

  taskmodel::TRpDataset *LinkedTable(taskmodel::TReport &linked) override;
  std::string LinkedRowsRange(taskmodel::TReport &linked) override;
  void FindSheet(taskmodel::TReport &report) override;
  void ReloadSheetData(taskmodel::TReport &report) override;
  int LinkPageRows(taskmodel::TMainCell &cell, taskmodel::TReport &linked) override;

private:
  TBookModel &book_;
  // Scopes a linked table that no grid has bound yet, as painting does.
  TBookPrintTask print_;
};

} // namespace sheet::model
