// Undo items of the task model: TUndoCells records and restores sheet
// cells (value entry, clearing, pasting, cell properties). Each recorded
// cell is a TCellItem holding a private copy of the cell's state and where
// the cell lives (report and grid position, or head-cell index): the copy
// belongs to no grid, and restoring finds the live cell anew. Items refer
// to their reports, so the stacks are emptied before a task's reports go
// (TundoFactory::SetTask, Clear).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "share/api/undo_framework.h"

namespace shareapi {

class TundoFactory;

// Operation names served by TUndoCells.
inline const std::vector<std::string> &UndoCellOperationNames() {
  static const std::vector<std::string> names = {"表元属性", "修改数据", "录入数据", "粘贴文字",
                                                 "清空表页"};
  return names;
}

// The saved state of one report cell.
class TCellItem {
public:
  // The cell of the report that the copy stands for; nullptr when the
  // report no longer has it.
  TMainCell *LiveCell() const;
  // Writes the saved state into the live cell.
  void Restore() const;

  std::unique_ptr<TMainCell> Copy;
  TReport *Report = nullptr;
  int HeadIndex = -1; // head or tail cells
  int Row = -1;
  int Col = -1;
};

// Copies what undo restores of a cell: its properties, texts and data
// definition with formulas, adjusted value and stored value. Into a live
// cell the value goes through TDataCell::SetValue, so the report hears of
// the change.
void CopyCellState(TMainCell &source, TMainCell &target, bool targetIsLive);

class TUndoCells : public TUndoItem {
public:
  TUndoCells() { ClassByte = 1; }
  void AddState(const TUndoObject &object) override;
  void Clear() override { records_.clear(); }
  void ListObjects(std::vector<TUndoObject> &objects) override;
  // Restores every record in order and repaints its cell on the
  // workbook's sheet, when there is one.
  void Apply() override;
  std::unique_ptr<TUndoItem> NewEmpty() const override { return std::make_unique<TUndoCells>(); }
  int Count() const { return static_cast<int>(records_.size()); }

private:
  std::vector<TCellItem> records_;
};

// Registers the task model's item classes with the factory.
void RegisterUndoItemClasses(TundoFactory &factory);

} // namespace shareapi
