// The row buffer of a row grid: a window of consecutive records of one
// table, in the table's current index order, that the grid shows and edits
// a window-full at a time, writing a row back when the user leaves it.
//
// Invariants. Rows 0 .. Count()-1 hold consecutive valid records; a row
// that is not yet stored has RecNo -1. Writing a stored row goes to its
// own record number only: when that record is gone (deleted or packed
// away meanwhile), the write is refused and nothing is written, so a row
// never lands on another record. After a write the window is filled again
// around the written record so that it keeps its place on the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "taskmodel/tables/rp_dataset.h"

namespace sheet::model {

// The row's record is no longer in the table.
inline constexpr const char *RecordVanishedText = "error:1111";

struct TRecord {
  std::vector<std::string> Texts; // in the table's field order
  long RecNo = -1;
  bool Inserted = false;
  bool IsNew() const { return RecNo == -1; }
  bool IsEmpty() const;
};

class TRpDataview {
public:
  void SetDataset(taskmodel::TRpDataset *table);
  taskmodel::TRpDataset *Dataset() const { return table_; }
  int Capacity() const { return capacity_; }
  void SetCapacity(int capacity);
  int Count() const { return static_cast<int>(rows_.size()); }
  TRecord &Record(int row) { return rows_.at(static_cast<std::size_t>(row)); }
  int IndexOfRecNo(long recNo) const;

  void First();
  void Last();
  void Refresh() { First(); }
  // Moves the window by n records; 0 when the whole table is in view.
  int Scroll(int n);
  int PageDown() { return Scroll(capacity_); }
  int PageUp() { return Scroll(-capacity_); }

  void InsertBlank(int row);
  void AppendBlank();
  // Writes the row; an empty row is dropped instead (-1). Raises
  // RecordVanishedText, writing nothing, when a stored row's record is
  // gone. The row index now holding the record, -1 when out of view (the
  // row keeps its place while every row is in view).
  int PostRow(int row);
  void DeleteRow(int row);
  // Fills the window again so that the record shows at the row where
  // possible (from the table's end when the record is gone).
  void ReloadAround(long recNo, int row) { FillAround(recNo, row); }
  // While every row is in view, reads the record again into the row, which
  // keeps its place; else as ReloadAround.
  void ReloadRow(long recNo, int row);

  std::function<void(TRpDataview &)> OnBeforePost;
  std::function<void(TRpDataview &)> OnBeforeDelete;
  std::function<void(TRpDataview &)> OnAfterDelete;

private:
  void LoadInto(TRecord &record);
  int LoadForward(int n);
  int LoadBackward(int n);
  // Refills the window so that the record stays at the row where possible.
  void FillAround(long recNo, int row);

  taskmodel::TRpDataset *table_ = nullptr;
  int capacity_ = 1;
  std::vector<TRecord> rows_;
};

} // namespace sheet::model
