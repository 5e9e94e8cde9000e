/*
 * Adapts a report, its data cells and its table to the context interfaces, building each adapter
 * on first request and keeping it for reuse. Cells looked up by reference or listed in bulk all
 * pass through ViewOf, so a cell keeps one view. Table access and the current-record test both
 * need an open table.
 */
#include "taskmodel/tables/report_context.h"

namespace taskmodel {

std::string TReportContextCell::FullName() const {
  return cell_.Owner ? cell_.Owner->FullName() : cell_.FieldName();
}

IUnitTable *TReportContext::Table() {
  if (!table_ || !table_->IsOpen())
    return nullptr;
  // The adapter is bound to one dataset, so it is rebuilt once table_ hands out another; a pointer
  // returned earlier is then no longer valid.
  if (!unitTable_ || unitTableOf_ != &table_->Table()) {
    unitTable_ = std::make_unique<TCBUnitTable>(table_->Table());
    unitTableOf_ = &table_->Table();
  }
  return unitTable_.get();
}

IContextDataCell *TReportContext::ViewOf(TDataCell &cell) {
  auto &view = cells_[&cell];
  if (!view)
    view = std::make_unique<TReportContextCell>(cell);
  return view.get();
}

std::vector<IContextDataCell *> TReportContext::DataCells() {
  std::vector<IContextDataCell *> cells;
  cells.reserve(report_.DataCells.size());
  for (TDataCell *cell : report_.DataCells)
    cells.push_back(ViewOf(*cell));
  return cells;
}

IContextDataCell *TReportContext::DataCellByName(std::string_view name) {
  TDataCell *cell = report_.DataCellByRef(name);
  return cell ? ViewOf(*cell) : nullptr;
}

bool TReportContext::HasCurrentRecord() const {
  if (!table_ || !table_->IsOpen())
    return false;
  TRpDataset &table = table_->Table();
  return !table.Eof() && table.RecNo() > 0;
}

std::optional<std::string> TReportContext::CellReferenceText(std::string_view name) {
  TCell *cell = report_.CellByRef(name);
  TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
  if (!main)
    return std::nullopt;
  // Only data cells hold a value to format; other kinds give their text as it stands.
  if (main->Kind != ckData)
    return main->Text;
  TDataCell &data = *main->DataCell();
  return data.FormatValue(data.Value());
}

void TReportContext::TakePriorPeriodValues() {
  if (!HasCurrentRecord())
    return;
  table_->LoadFromTable(true);
  report_.RecordChanged = true;
}

} // namespace taskmodel
