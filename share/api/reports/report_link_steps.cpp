#include "taskmodel/tables/report_link_steps.h"

#include <algorithm>
#include <vector>

#include "platform/gbk/gbk.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"

namespace taskmodel {
namespace {

// The link's order over the current unit's rows for the time of a walk.
// The tag's scope is set to those rows; a tag other than the table's own
// has it cleared again before tag and record go back, while the table's
// own tag keeps it (whoever scoped that tag scoped it to the same rows).
class TLinkOrderScope {
public:
  TLinkOrderScope(TRpDataset &table, const TlinkInfor &link, const std::string &range)
      : table_(table), keep_(table) {
    const std::string tag = LinkOrderTag(link);
    otherTag_ = !gbk::SameText(table.TagName(), tag);
    if (otherTag_)
      table.SetTag(tag);
    table.SetScope(range, range);
  }
  ~TLinkOrderScope() {
    if (!otherTag_)
      return;
    try {
      table_.SetScope(std::string(), std::string());
    } catch (...) {
      // Best effort: the tag goes back all the same, and the walk only read.
    }
  }
  TLinkOrderScope(const TLinkOrderScope &) = delete;
  TLinkOrderScope &operator=(const TLinkOrderScope &) = delete;

private:
  TRpDataset &table_;
  TRpPositionScope keep_;
  bool otherTag_ = false;
};

// Record numbers of the link's rows in its order.
std::vector<long> LinkRowRecords(TRpDataset &table, const TlinkInfor &link,
                                 const std::string &range) {
  TLinkOrderScope order(table, link, range);
  std::vector<long> records;
  for (table.First(); !table.Eof(); table.Next())
    records.push_back(table.RecordNumber());
  return records;
}

long SteppedFirstRow(const std::vector<long> &rows, long current, TLinkStep step, long page) {
  const auto at = std::find(rows.begin(), rows.end(), current);
  if (at == rows.end())
    return rows.empty() ? EmptyLinkRecNo : rows.front();
  const long index = at - rows.begin();
  const long after = static_cast<long>(rows.size()) - 1 - index;
  long target = index;
  switch (step) {
  case TLinkStep::RowBack:
    target = std::max(0L, index - 1);
    break;
  case TLinkStep::PageBack:
    target = std::max(0L, index - page);
    break;
  case TLinkStep::RowForward:
    if (after >= page)
      target = index + 1;
    break;
  case TLinkStep::PageForward:
    if (after >= page)
      target = index + page;
    break;
  }
  return rows[static_cast<std::size_t>(target)];
}

} // namespace

const char *LinkOrderTag(const TlinkInfor &link) {
  return link.IsIndexedLink() ? AuxIndexTag : MainIndexTag;
}

bool StepLinkCell(TMainCell &cell, TLinkStep step, ILinkWorkbook &book) {
  TlinkInfor *link = cell.Link.get();
  TReport *linked = link ? link->LinkedReport() : nullptr;
  TRpDataset *table = linked ? book.LinkedTable(*linked) : nullptr;
  if (!table)
    return false;
  const int page = book.LinkPageRows(cell, *linked);
  if (page <= 0)
    return false;
  const std::vector<long> rows = LinkRowRecords(*table, *link, book.LinkedRowsRange(*linked));
  const long first = SteppedFirstRow(rows, link->LinkedRecNo, step, page);
  if (first == link->LinkedRecNo)
    return false;
  link->LinkedRecNo = static_cast<std::int32_t>(first);
  return true;
}

void ShowLinkFromFirstRow(TlinkInfor &link, ILinkWorkbook &book) {
  TReport *linked = link.LinkedReport();
  TRpDataset *table = linked ? book.LinkedTable(*linked) : nullptr;
  if (!table)
    return;
  TLinkOrderScope order(*table, link, book.LinkedRowsRange(*linked));
  table->First();
  link.LinkedRecNo =
      table->Eof() ? EmptyLinkRecNo : static_cast<std::int32_t>(table->RecordNumber());
}

void RefreshLinkCells(TReport &report, ILinkWorkbook &book) {
  std::vector<TMainCell *> cells;
  LinkCellsOf(report, cells);
  for (TMainCell *cell : cells) {
    TReport *linked = cell->Link->LinkedReport();
    if (!linked || !book.LinkedTable(*linked))
      continue;
    book.FindSheet(*linked);
    book.ReloadSheetData(*linked);
    ShowLinkFromFirstRow(*cell->Link, book);
  }
}

} // namespace taskmodel
