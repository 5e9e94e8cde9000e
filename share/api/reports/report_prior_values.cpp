/*
 * Gathers references to earlier periods and fills in their values one report at a time.
 * RegisterPriorRef files a cell under its owning report and offset, LoadPriorValues overwrites the
 * values in place, and PriorValue finds them by the cell's address. Reports and cells are held as
 * bare pointers, so they must outlive their entries.
 */
#include "taskmodel/tables/report_prior_values.h"

#include "common/tables/xbase_field_write.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/text/period_codes.h"

namespace taskmodel {

bool TPriorValueBuffer::RegisterPriorRef(TReport &report, std::string_view text) {
  const std::size_t at = text.find("@-");
  if (at == std::string_view::npos)
    return false;
  std::size_t end = at + 2;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
    ++end;
  // Only digits before the first dot count: "@-12.5A1" gives offset 12 and the reference "A1".
  // "@-A1" gives 0 and is refused below.
  int offset = 0;
  for (std::size_t i = at + 2; i < end && text[i] != '.'; ++i)
    offset = offset * 10 + (text[i] - '0');
  const std::string ref = rtl::Trim(text.substr(end));
  const std::size_t arrow = ref.find("->");
  TReport *owner =
      arrow == std::string::npos ? &report : report.SiblingReport(rtl::Trim(ref.substr(0, arrow)));
  TDataCell *cell = owner ? report.DataCellByRef(ref) : nullptr;
  if (!cell || offset <= 0)
    return false;
  std::vector<TCellBufItem> &items = reports_[owner][offset];
  for (const TCellBufItem &item : items)
    if (item.Cell == cell)
      return true;
  items.push_back({offset, cell, std::string()});
  return true;
}

void TPriorValueBuffer::LoadPriorValues(const TReport &report, TRpDataset &table,
                                        const TReportRecordKey &key, int bbqKind,
                                        int unitCodeWidth) {
  auto kept = reports_.find(&report);
  if (kept == reports_.end())
    return;
  TRpPositionScope keep(table, MainIndexTag);
  for (auto &[offset, items] : kept->second) {
    const std::string bbq = BbqShiftBack(key.Bbq, bbqKind, offset);
    const bool found = table.Active() && !bbq.empty() &&
                       table.Seek(MakeUnitKey(bbq, key.UnitId, key.Btype, unitCodeWidth));
    // Items are written even when no record was found, so a former unit's values do not linger.
    for (TCellBufItem &item : items) {
      xbase::Field4 *field = found ? table.FieldByName(item.Cell->FieldName()) : nullptr;
      item.Value = field ? common::FieldToText(field) : "NULL";
    }
  }
}

// The pointer leads into the buffer: a later load changes its text, and Clear or a new
// registration can invalidate it.
const std::string *TPriorValueBuffer::PriorValue(const TDataCell &cell, int offset) const {
  for (const auto &[report, offsets] : reports_) {
    auto items = offsets.find(offset);
    if (items == offsets.end())
      continue;
    for (const TCellBufItem &item : items->second)
      if (item.Cell == &cell)
        return &item.Value;
  }
  return nullptr;
}

} // namespace taskmodel
