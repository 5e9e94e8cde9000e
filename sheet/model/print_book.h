// The open task's side of printing: what the page printer (print_layout.h,
// print_paint.h) reads of the workbook. A variable-length report prints the
// records its sheet shows, those of the current unit and period; the
// print-empty switch of the "打印空表" command; the task option that adds
// page numbers; and, around each print job, the adjusted values of a task
// in rounding-balance mode. The workbook's sheet windows paint the rows of
// linked reports through the same task.
//
// A report's table is opened through the workbook on first use. A sheet
// whose grid is bound has bound the table to the unit's rows; for any
// other the rows are scoped here, once per unit and period, so the table's
// cursor stays where a page left it. A tag that painting selects for a
// link's order gets the same rows as its scope.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/print/print_layout.h"

namespace sheet::model {

class TBookModel;

class TBookPrintTask : public IPrintTask {
public:
  explicit TBookPrintTask(TBookModel &book) : book_(book) {}

  IPrintTable *PlanarTable(taskmodel::TReport &report) override;
  bool PrintEmptyForms() const override { return PrintEmpty; }
  bool DynamicPageNumber() const override;
  // In rounding-balance mode, once the sheets show calculated values, the
  // job prints adjusted values; afterwards the task shows what it did.
  void BeginPrintJob() override;
  void EndPrintJob() override;
  TDocumentFaceOf DocumentFaces() override;

  // Set while the main window prints empty forms.
  bool PrintEmpty = false;

private:
  struct TBookTable {
    std::unique_ptr<TDatasetPrintTable> Table;
    std::string Scope;
    std::string Tag; // selected through Table, with the unit's rows in scope
  };

  TBookModel &book_;
  std::map<const taskmodel::TReport *, TBookTable> tables_;
  std::vector<bool> savedAdjusted_;
};

} // namespace sheet::model
