// The workbook's side of link cells (share/api/report_link_steps.h): the
// linked report's table with the current unit's rows in scope, its sheet
// found or made and loaded again, and the rows a link cell shows per page,
// taken from the same page layout the sheet paints the cell with.
#pragma once

#include <string>

#include "share/api/reports/report_link_steps.h"
#include "sheet/model/print_book.h"

namespace sheet {

class TBookModel;

class TBookLinks : public shareapi::ILinkWorkbook {
public:
  explicit TBookLinks(TBookModel &book) : book_(book), print_(book) {}

  shareapi::TRpDataset *LinkedTable(shareapi::TReport &linked) override;
  std::string LinkedRowsRange(shareapi::TReport &linked) override;
  void FindSheet(shareapi::TReport &report) override;
  void ReloadSheetData(shareapi::TReport &report) override;
  int LinkPageRows(shareapi::TMainCell &cell, shareapi::TReport &linked) override;

private:
  TBookModel &book_;
  // Scopes a linked table that no grid has bound yet, as painting does.
  TBookPrintTask print_;
};

} // namespace sheet
