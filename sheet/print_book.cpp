/*
 * Gives the print code its view of the book: one print table kept per planar report, and the
 * task's value view switched for the length of a job. A report that is not planar, or whose table
 * is not open, gets null. Each BeginPrintJob pushes the old view and one EndPrintJob restores it,
 * so the calls must be paired.
 */
#include "sheet/print_book.h"

#include "platform/text/gbk.h"
#include "share/api/report_table.h"
#include "share/api/task.h"
#include "sheet/book_model.h"
#include "sheet/book_sheet_wiring.h"

namespace sheet {

IPrintTable *TBookPrintTask::PlanarTable(shareapi::TReport &report) {
  shareapi::TReportTable *table = report.IsPlanar() ? book_.TableOf(report) : nullptr;
  if (!table || !table->IsOpen())
    return nullptr;
  TBookTable &entry = tables_[&report];
  if (!entry.Table)
    entry.Table = std::make_unique<TDatasetPrintTable>(table->Table());
  TBookSheet *sheet = book_.FindSheet(&report, false);
  // Without a bound grid the current rows range is applied here, but only when it has changed or
  // another index tag is in force.
  if (!sheet || !sheet->Grid || !sheet->Grid->IsBound()) {
    const std::string range = book_.CurrentRowsRange();
    if (entry.Scope != range || !gbk::SameText(table->Table().TagName(), shareapi::MainIndexTag)) {
      table->Table().SetTag(shareapi::MainIndexTag);
      table->Table().SetScope(range, range);
      entry.Scope = range;
    }
  }
  return entry.Table.get();
}

bool TBookPrintTask::DynamicPageNumber() const {
  return book_.Task().Options().DynamicPageNumber;
}

void TBookPrintTask::BeginPrintJob() {
  shareapi::TTaskContext &c = book_.Task().Context();
  savedAdjusted_.push_back(c.AdjustedValueView);
  if (c.ValuesInCells)
    c.AdjustedValueView = c.BalanceState != 0;
}

void TBookPrintTask::EndPrintJob() {
  if (savedAdjusted_.empty())
    return;
  book_.Task().Context().AdjustedValueView = savedAdjusted_.back();
  savedAdjusted_.pop_back();
}

TDocumentFaceOf TBookPrintTask::DocumentFaces() {
  return book_.Wiring().PrintFaces();
}

} // namespace sheet
