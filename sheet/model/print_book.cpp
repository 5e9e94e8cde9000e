#include "sheet/model/print/book_print_task.h"

#include "platform/gbk/gbk.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/book/book_sheet_wiring.h"

namespace sheet::model {
namespace {

// A link may show its rows in another order than the table's own tag: any
// tag selected for painting gets the current unit's rows as its scope, so
// the page never runs on into another unit's rows.
class TBookPrintTable : public TDatasetPrintTable {
public:
  // `selected` keeps the tag chosen last, scoped here.
  TBookPrintTable(taskmodel::TRpDataset &table, TBookModel &book, std::string &selected)
      : TDatasetPrintTable(table), table_(table), book_(book), selected_(selected) {}
  void SetTag(const std::string &tag) override {
    TDatasetPrintTable::SetTag(tag);
    selected_.clear();
    if (tag.empty())
      return;
    const std::string range = book_.CurrentRowsRange();
    table_.SetScope(range, range);
    selected_ = tag;
  }

private:
  taskmodel::TRpDataset &table_;
  TBookModel &book_;
  std::string &selected_;
};

} // namespace

IPrintTable *TBookPrintTask::PlanarTable(taskmodel::TReport &report) {
  taskmodel::TReportTable *table = report.IsPlanar() ? book_.TableOf(report) : nullptr;
  if (!table || !table->IsOpen())
    return nullptr;
  TBookTable &entry = tables_[&report];
  if (!entry.Table)
    entry.Table = std::make_unique<TBookPrintTable>(table->Table(), book_, entry.Tag);
  TBookSheet *sheet = book_.FindSheet(&report, false);
  if (!sheet || !sheet->Grid || !sheet->Grid->IsBound()) {
    const std::string range = book_.CurrentRowsRange();
    // A link's order, selected through the table above, is scoped already.
    const std::string tag = table->Table().TagName();
    const bool scoped = gbk::SameText(tag, taskmodel::MainIndexTag) ||
                        (!entry.Tag.empty() && gbk::SameText(tag, entry.Tag));
    if (entry.Scope != range || !scoped) {
      table->Table().SetTag(taskmodel::MainIndexTag);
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
  taskmodel::TTaskContext &c = book_.Task().Context();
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

} // namespace sheet::model
