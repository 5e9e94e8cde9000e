// Undo items of the task model: TUndoCells records and restores sheet
// cells (value entry, clearing, pasting, cell properties). Each recorded
// cell is a TCellItem holding a private copy of the cell's state and where
// the cell lives (report and grid position, or head-cell index): the copy
// belongs to no grid, and restoring finds the live cell anew. TUndoPropertys
// records and restores the properties of reports and of the task (the
// property dialogs, calculated indicators) as byte snapshots in the forms
// of their files, taken once when recorded. Items refer to their reports
// and task, so the stacks are emptied before a task's reports go
// (TundoFactory::SetTask, Clear).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/streams.h"
#include "taskmodel/undo/undo_framework.h"

namespace taskmodel {

class TundoFactory;

// Operation names served by TUndoCells; the last five are the design
// program's formula edits.
inline const std::vector<std::string> &UndoCellOperationNames() {
  static const std::vector<std::string> names = {
      "表元属性", "修改数据", "录入数据", "粘贴文字",       "清空表页",
      "定义公式", "缺省值",   "计算条件", "计算公式编辑器", "跨任务取数"};
  return names;
}

// Operation names served by TUndoPropertys.
inline const std::vector<std::string> &UndoPropertyOperationNames() {
  static const std::vector<std::string> names = {"任务属性", "计算指标", "报表属性"};
  return names;
}
inline constexpr const char *UndoCannotAcceptText = "unable to accept undoobj :";

// The saved state of one report cell: a copy of the whole cell, or of its
// text alone when the operation changes nothing else (TextOnly; the text
// lies in its item's store).
class TCellItem {
public:
  // The cell of the report that the record stands for; nullptr when the
  // report no longer has it.
  TMainCell *LiveCell() const;
  // Writes the saved state into the live cell.
  void Restore() const;

  std::unique_ptr<TMainCell> Copy;
  std::string_view Text;
  TReport *Report = nullptr;
  int HeadIndex = -1; // head or tail cells
  int Row = -1;
  int Col = -1;
  bool TextOnly = false;
};

// Copies what undo restores of a cell: its properties, texts and data
// definition with its id and formulas, adjusted value and stored value. Into a live
// cell the value goes through TDataCell::SetValue, so the report hears of
// the change.
void CopyCellState(TMainCell &source, TMainCell &target, bool targetIsLive);

class TUndoCells : public TUndoItem {
public:
  TUndoCells() { ClassByte = 1; }
  void AddState(const TUndoObject &object) override;
  // One block holds the records of all the cells.
  void AddTextStates(std::span<TMainCell *const> cells) override;
  void Clear() override;
  void ListObjects(std::vector<TUndoObject> &objects) override;
  // Restores every record from the last to the first, so that a cell
  // recorded more than once (its text, then the whole cell) ends as its
  // first record holds it, and repaints the cell on the workbook's sheet,
  // when there is one.
  void Apply() override;
  std::unique_ptr<TUndoItem> NewEmpty() const override { return std::make_unique<TUndoCells>(); }
  int Count() const { return count_; }

private:
  void AddCell(TMainCell &cell, bool textOnly);
  // Where the cell lives; whether it is a head or tail cell.
  static bool Place(TCellItem &record, TMainCell &cell);
  // Room for `count` more records in the last block.
  void ReserveRecords(std::size_t count);
  TCellItem &NewRecord();
  // A copy of the text in the store.
  std::string_view KeepText(std::string_view text);

  // The records in blocks growing to 256 records each (the texts of many
  // cells recorded at once take one block of their count), and the texts
  // of the text-only records in blocks of their own: a step of thousands
  // of cells grows without moving a record, taking a block of memory for
  // each text or one large block for all.
  std::vector<std::vector<TCellItem>> records_;
  int count_ = 0;
  std::vector<std::unique_ptr<char[]>> texts_;
  char *textFree_ = nullptr;
  std::size_t textLeft_ = 0;
};

// The snapshot of one report's or the task's properties.
class TPropertyItem {
public:
  virtual ~TPropertyItem() = default;
  virtual TUndoObject Object() const = 0;
  // Takes the snapshot; Restore reads the same bytes each time.
  virtual void Save() = 0;
  virtual void Restore() = 0;

protected:
  rtl::TMemoryStream stream_;
};

// The report's definition in its file's form. Restoring reads it back as
// when the file is read, and keeps the values the cells hold for the
// current unit with their changed marks, which no definition carries.
class TReportPropertyItem : public TPropertyItem {
public:
  explicit TReportPropertyItem(TReport &report) : report_(report) {}
  TUndoObject Object() const override { return {nullptr, &report_, nullptr}; }
  void Save() override;
  void Restore() override;

private:
  TReport &report_;
};

class TTaskPropetyItem : public TPropertyItem {
public:
  explicit TTaskPropetyItem(TTask &task) : task_(task) {}
  TUndoObject Object() const override { return {nullptr, nullptr, &task_}; }
  void Save() override;
  void Restore() override;

private:
  TTask &task_;
};

class TUndoPropertys : public TUndoItem {
public:
  TUndoPropertys() { ClassByte = 4; }
  // Nothing for an object already recorded; raises UndoCannotAcceptText
  // for a cell.
  void AddState(const TUndoObject &object) override;
  void Clear() override { records_.clear(); }
  void ListObjects(std::vector<TUndoObject> &objects) override;
  // Restores the records from the last to the first, then repaints the
  // current sheet and lets the main window rebuild its caption.
  void Apply() override;
  std::unique_ptr<TUndoItem> NewEmpty() const override {
    return std::make_unique<TUndoPropertys>();
  }
  int Count() const { return static_cast<int>(records_.size()); }

private:
  std::vector<std::unique_ptr<TPropertyItem>> records_;
};

// Registers the task model's item classes with the factory.
void RegisterUndoItemClasses(TundoFactory &factory);

} // namespace taskmodel
