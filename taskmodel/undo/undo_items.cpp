/*
 * Saves and puts back the states of cells and of report and task properties for the undo stacks. A
 * cell passes through Place, which notes where it lives, and then through KeepText or
 * CopyCellState; Apply walks the records backwards, and LiveCell looks the cell up again for each.
 * Property records write a stream in Save and rewind it in Restore. Text-only records are views
 * into their item's text blocks, so both must be cleared together.
 */
#include "taskmodel/undo/undo_items.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "taskmodel/hub/messenger.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

TMainCell *TCellItem::LiveCell() const {
  // A record with neither a copy nor TextOnly holds no state to restore. HeadIndex wins over Row
  // and Col, and its bound is checked because the report may have fewer head cells than when the
  // cell was recorded.
  if ((!Copy && !TextOnly) || !Report)
    return nullptr;
  if (HeadIndex >= 0)
    return HeadIndex < Report->Labels().HeadCellCount()
               ? Report->Labels().HeadCellAt(HeadIndex)->MainCell()
               : nullptr;
  TCell *cell = Report->CellAt(Row, Col);
  return cell ? cell->MainCell() : nullptr;
}

void TCellItem::Restore() const {
  TMainCell *live = LiveCell();
  if (!live)
    return;
  if (TextOnly)
    live->Text = Text;
  else
    CopyCellState(*Copy, *live, true);
}

void CopyCellState(TMainCell &source, TMainCell &target, bool targetIsLive) {
  target.Assign(source);
  target.Props = source.Props;
  target.Mark = source.Mark;
  TDataCell *from = source.Kind == ckData ? source.DataCell() : nullptr;
  TDataCell *to = target.Kind == ckData ? target.DataCell() : nullptr;
  if (!from || !to)
    return;
  // The id goes back with the cell: a cell turned into a label and back by
  // undo keeps the id its formulas and checks name it by.
  to->Id = from->Id;
  to->FormulaZz = from->FormulaZz;
  to->FormulaHz = from->FormulaHz;
  for (auto text : {&TDataCellExtras::dataRange, &TDataCellExtras::DBFieldName,
                    &TDataCellExtras::DefaultValueZz, &TDataCellExtras::DefaultValueHz,
                    &TDataCellExtras::CalcConditionzzexp, &TDataCellExtras::CalcConditionHz,
                    &TDataCellExtras::AdjustValue})
    to->SetExtraText(text, from->Extras().*text);
  // The private copy takes both strings as they are, so recording keeps DisplayedText without
  // running SetValue on a cell that belongs to no grid.
  if (targetIsLive) {
    to->SetValue(from->ValueText);
  } else {
    to->ValueText = from->ValueText;
    to->DisplayedText = from->DisplayedText;
  }
}

void TUndoCells::AddState(const TUndoObject &object) {
  if (!object.Cell) {
    if (object.Report || object.Task)
      throw rtl::Exception("TUndoCells Can not add aobj of " +
                           std::string(object.Report ? "TReport" : "TTask"));
    return;
  }
  AddCell(*object.Cell, object.TextOnly);
}

void TUndoCells::AddTextStates(std::span<TMainCell *const> cells) {
  // The loop must not call NewRecord: a block added to records_ could move the vectors in it and
  // leave the reference `block` dangling.
  ReserveRecords(cells.size());
  std::vector<TCellItem> &block = records_.back();
  for (TMainCell *cell : cells) {
    // The block has room: no record moves.
    TCellItem &record = block.emplace_back();
    ++count_;
    try {
      Place(record, *cell);
      record.TextOnly = true;
      record.Text = KeepText(cell->Text);
    } catch (...) {
      // Only the unfinished record is taken back; those of the cells before it stay, and count_
      // still matches the records.
      block.pop_back();
      --count_;
      throw;
    }
  }
}

bool TUndoCells::Place(TCellItem &record, TMainCell &cell) {
  record.Report = cell.OwnerReport();
  if (cell.Position) {
    record.Row = cell.Position->Row;
    record.Col = cell.Position->Col;
  }
  // Without a report a head or tail cell cannot be found by index, so the result is false and
  // AddCell makes a plain TMainCell for it.
  const bool head = cell.IsHeadTailCell() && record.Report;
  if (head)
    for (int i = 0; i < record.Report->Labels().HeadCellCount(); ++i)
      if (record.Report->Labels().HeadCellAt(i)->MainCell() == &cell)
        record.HeadIndex = i;
  return head;
}

void TUndoCells::AddCell(TMainCell &cell, bool textOnly) {
  TCellItem &record = NewRecord();
  try {
    const bool head = Place(record, cell);
    if (textOnly) {
      record.TextOnly = true;
      record.Text = KeepText(cell.Text);
    } else {
      if (head)
        record.Copy = std::make_unique<THeadMainCell>(nullptr);
      else
        record.Copy = std::make_unique<TMainCell>(nullptr);
      CopyCellState(cell, *record.Copy, false);
    }
  } catch (...) {
    records_.back().pop_back();
    --count_;
    throw;
  }
}

// Single records get blocks of 16, 32, 64, 128 and then 256. A larger request sets its own size:
// with 6 places left of 16, 100 cells get a block of 100, the 6 stay unused, and the next block
// doubles to 200. Reserving the full size at once is what keeps the records in place.
void TUndoCells::ReserveRecords(std::size_t count) {
  constexpr std::size_t kFirstBlock = 16, kLargestBlock = 256;
  if (!records_.empty() && records_.back().capacity() - records_.back().size() >= count)
    return;
  const std::size_t size =
      records_.empty() ? kFirstBlock : std::min(records_.back().capacity() * 2, kLargestBlock);
  records_.emplace_back().reserve(std::max(size, count));
}

TCellItem &TUndoCells::NewRecord() {
  ReserveRecords(1);
  ++count_;
  return records_.back().emplace_back();
}

std::string_view TUndoCells::KeepText(std::string_view text) {
  constexpr std::size_t kTextBlock = 8192;
  if (text.empty())
    return {};
  // A text is not split: with 192 bytes left, one of 300 starts a new block of 8192 and leaves
  // 7892, while one of 10000 gets a block of its own size and leaves 0. Earlier blocks do not
  // move, so views into them stay valid until Clear.
  if (text.size() > textLeft_) {
    const std::size_t size = std::max(text.size(), kTextBlock);
    texts_.push_back(std::make_unique_for_overwrite<char[]>(size));
    textFree_ = texts_.back().get();
    textLeft_ = size;
  }
  std::memcpy(textFree_, text.data(), text.size());
  const std::string_view kept(textFree_, text.size());
  textFree_ += text.size();
  textLeft_ -= text.size();
  return kept;
}

void TUndoCells::Clear() {
  records_.clear();
  count_ = 0;
  texts_.clear();
  // Both must be reset with the blocks: a remainder in textLeft_ would let the next KeepText write
  // into freed memory.
  textFree_ = nullptr;
  textLeft_ = 0;
}

void TUndoCells::ListObjects(std::vector<TUndoObject> &objects) {
  for (const std::vector<TCellItem> &block : records_)
    for (const TCellItem &record : block)
      if (TMainCell *live = record.LiveCell())
        objects.push_back({live, nullptr, nullptr, record.TextOnly});
}

void TUndoCells::Apply() {
  ITaskBook *book = Messenger().GetTaskBook();
  for (auto block = records_.rbegin(); block != records_.rend(); ++block)
    for (auto it = block->rbegin(); it != block->rend(); ++it) {
      const TCellItem &record = *it;
      record.Restore();
      TMainCell *live = record.LiveCell();
      if (book && live)
        book->RepaintCell(*record.Report, *live);
    }
}

void TReportPropertyItem::Save() {
  stream_.Clear();
  WriteReportToStream(report_, stream_);
}

void TReportPropertyItem::Restore() {
  struct TKeptValue {
    std::string Value, Displayed, Adjusted;
  };
  // The values are gathered before the read and matched by cell name, so no pointer to a data cell
  // has to outlast it. A cell whose name is not found keeps what the read gave it.
  std::map<std::string, TKeptValue> kept;
  for (TDataCell *cell : report_.DataCells)
    if (cell->Owner)
      kept[cell->Owner->CellName()] = {cell->ValueText, cell->DisplayedText,
                                       cell->Extras().AdjustValue};
  const bool recordChanged = report_.RecordChanged;
  const bool valuesDirty = report_.ValuesDirty;
  const bool dependentsDirty = report_.DependentsDirty;
  stream_.SetPosition(0);
  ReadReportFromStream(report_, stream_);
  for (TDataCell *cell : report_.DataCells) {
    auto it = cell->Owner ? kept.find(cell->Owner->CellName()) : kept.end();
    if (it == kept.end())
      continue;
    cell->ValueText = it->second.Value;
    cell->DisplayedText = it->second.Displayed;
    cell->SetExtraText(&TDataCellExtras::AdjustValue, it->second.Adjusted);
  }
  // These flags return to their values from before the read, as the cell values do; only
  // DefinitionChanged is raised.
  report_.RecordChanged = recordChanged;
  report_.ValuesDirty = valuesDirty;
  report_.DependentsDirty = dependentsDirty;
  report_.DefinitionChanged = true;
}

void TTaskPropetyItem::Save() {
  stream_.Clear();
  task_.SavePropertySnapshot(stream_);
}

void TTaskPropetyItem::Restore() {
  stream_.SetPosition(0);
  task_.LoadPropertySnapshot(stream_);
}

void TUndoPropertys::AddState(const TUndoObject &object) {
  // The first snapshot of an object stands, so a later record in the same operation cannot replace
  // the earlier state.
  for (const auto &record : records_)
    if (record->Object() == object)
      return;
  std::unique_ptr<TPropertyItem> record;
  if (object.Report)
    record = std::make_unique<TReportPropertyItem>(*object.Report);
  else if (object.Task)
    record = std::make_unique<TTaskPropetyItem>(*object.Task);
  else if (object.Cell)
    throw rtl::Exception(std::string(UndoCannotAcceptText) + "TMainCell");
  if (!record)
    return;
  record->Save();
  records_.push_back(std::move(record));
}

void TUndoPropertys::ListObjects(std::vector<TUndoObject> &objects) {
  for (const auto &record : records_)
    objects.push_back(record->Object());
}

void TUndoPropertys::Apply() {
  for (auto it = records_.rbegin(); it != records_.rend(); ++it)
    (*it)->Restore();
  if (ITaskBook *book = Messenger().GetTaskBook())
    book->InvalidateCurrentSheet();
  TundoFactory &factory = GetUndoFactory();
  if (factory.OnPropertiesRestored)
    factory.OnPropertiesRestored();
}

void RegisterUndoItemClasses(TundoFactory &factory) {
  // The cell class is registered first, so of these two it gets a name that fits both lists.
  factory.RegisterItemClass(
      {[](std::string_view name) { return UndoNameMatch(name, UndoCellOperationNames()); },
       [] { return std::make_unique<TUndoCells>(); }});
  factory.RegisterItemClass(
      {[](std::string_view name) { return UndoNameMatch(name, UndoPropertyOperationNames()); },
       [] { return std::make_unique<TUndoPropertys>(); }});
}

} // namespace taskmodel
