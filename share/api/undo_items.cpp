/*
 * Saves the state of report cells and writes it back on undo. AddState copies a cell into a
 * TCellItem together with its place in the report; Apply finds the live cell from that place and
 * copies the state back. CopyCellState serves both directions, and its last argument tells them
 * apart.
 */
#include "share/api/undo_items.h"

#include "share/api/messenger.h"
#include "share/api/report.h"

namespace shareapi {

TMainCell *TCellItem::LiveCell() const {
  if (!Copy || !Report)
    return nullptr;
  // The index is checked against the present count, because the report may have fewer head cells
  // than when the record was made.
  if (HeadIndex >= 0)
    return HeadIndex < Report->HeadCellCount() ? Report->HeadCellAt(HeadIndex)->MainCell()
                                               : nullptr;
  TCell *cell = Report->CellAt(Row, Col);
  return cell ? cell->MainCell() : nullptr;
}

void TCellItem::Restore() const {
  if (TMainCell *live = LiveCell())
    CopyCellState(*Copy, *live, true);
}

void CopyCellState(TMainCell &source, TMainCell &target, bool targetIsLive) {
  target.Assign(source);
  target.Props = source.Props;
  target.Mark = source.Mark;
  TDataCell *from = source.Kind == ckData ? source.DataCell() : nullptr;
  // The kind is read after Assign; the data part is copied only when both are data cells at this
  // point.
  TDataCell *to = target.Kind == ckData ? target.DataCell() : nullptr;
  if (!from || !to)
    return;
  to->FormulaZz = from->FormulaZz;
  to->FormulaHz = from->FormulaHz;
  to->dataRange = from->dataRange;
  to->DBFieldName = from->DBFieldName;
  for (auto text : {&TDataCellExtras::DefaultValueZz, &TDataCellExtras::DefaultValueHz,
                    &TDataCellExtras::CalcConditionzzexp, &TDataCellExtras::CalcConditionHz})
    to->SetExtraText(text, from->Extras().*text);
  to->AdjustValue = from->AdjustValue;
  // A live cell is given only the stored value; the saved displayed text is not written to it.
  if (targetIsLive) {
    to->SetValue(from->ValueText);
  } else {
    to->ValueText = from->ValueText;
    to->DisplayedText = from->DisplayedText;
  }
}

void TUndoCells::AddState(const TUndoObject &object) {
  if (!object.Cell) {
    // An object without cell, report and task is ignored; one that names only a report or task is
    // refused.
    if (object.Report || object.Task)
      throw rtl::Exception("TUndoCells Can not add aobj of " +
                           std::string(object.Report ? "TReport" : "TTask"));
    return;
  }
  TMainCell &cell = *object.Cell;
  TCellItem record;
  record.Report = cell.OwnerReport();
  if (cell.Position) {
    record.Row = cell.Position->Row;
    record.Col = cell.Position->Col;
  }
  if (cell.IsHeadTailCell() && record.Report) {
    // Searches by identity for the index that LiveCell uses later; without a match HeadIndex stays
    // -1 and the lookup goes by row and column.
    for (int i = 0; i < record.Report->HeadCellCount(); ++i)
      if (record.Report->HeadCellAt(i)->MainCell() == &cell)
        record.HeadIndex = i;
    record.Copy = std::make_unique<THeadMainCell>(nullptr);
  } else {
    record.Copy = std::make_unique<TMainCell>(nullptr);
  }
  CopyCellState(cell, *record.Copy, false);
  records_.push_back(std::move(record));
}

void TUndoCells::ListObjects(std::vector<TUndoObject> &objects) {
  for (const TCellItem &record : records_)
    if (TMainCell *live = record.LiveCell())
      objects.push_back({live, nullptr, nullptr});
}

void TUndoCells::Apply() {
  ITaskBook *book = Messenger().GetTaskBook();
  for (const TCellItem &record : records_) {
    record.Restore();
    // Null when the cell is gone, in which case Restore has changed nothing either.
    TMainCell *live = record.LiveCell();
    if (book && live)
      book->RepaintCell(*record.Report, *live);
  }
}

void RegisterUndoItemClasses(TundoFactory &factory) {
  factory.RegisterItemClass(
      {[](std::string_view name) { return UndoNameMatch(name, UndoCellOperationNames()); },
       [] { return std::make_unique<TUndoCells>(); }});
}

} // namespace shareapi
