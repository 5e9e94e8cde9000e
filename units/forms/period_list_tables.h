// Report tables read by file name rather than through the open task's own
// reports (a table of another task, a table a tool names by its path): one
// program-wide collection keeps each such table open, one item per file,
// with the list of period codes that exist for it, so that the previous
// period of a foreign task is found without scanning its table again. The
// list comes from the task's period-list file "data\BBqList.LST" when there
// is one, else from the table.
//
// Life cycle: the collection is made on first use and lives to the end of
// the program; its own tables open through an engine of its own. An item
// that uses one of the open task's tables instead of opening the file a
// second time lasts only as long as that task: the task's closing (or
// reloading) drops it, so no item ever points to a freed table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/string_list.h"

namespace xbase {
class Code4;
}

namespace taskmodel {
class TRpDataset;
class TTask;
} // namespace taskmodel

namespace units::forms {

class TOutTable {
public:
  TOutTable();
  ~TOutTable();
  TOutTable(const TOutTable &) = delete;
  TOutTable &operator=(const TOutTable &) = delete;

  // The item opened its own table object (false: one of a task's tables).
  bool OwnsTable() const { return owned_ != nullptr; }
  taskmodel::TRpDataset &Table() const { return *table_; }
  // The task whose table the item uses; nullptr for an own table.
  const taskmodel::TTask *BorrowedFrom() const { return task_; }

  // The table has a field ISHJ: a variable-length table whose keys carry
  // the row kind.
  bool HasIshj = false;
  // Sorted, each code once.
  rtl::TStringList Periods;
  // The kind FillOutTablePeriods reads the table with.
  int PeriodKind = 1;

private:
  friend class TOutTableCollection;
  std::unique_ptr<taskmodel::TRpDataset> owned_;
  taskmodel::TRpDataset *table_ = nullptr;
  const taskmodel::TTask *task_ = nullptr;
};

class TOutTableCollection {
public:
  TOutTableCollection();
  ~TOutTableCollection();
  TOutTableCollection(const TOutTableCollection &) = delete;
  TOutTableCollection &operator=(const TOutTableCollection &) = delete;

  // The item of the table file (system path; letter case ignored), made on
  // first request: it uses the open task's table of that file when the task
  // in the workbook has one, else opens the file itself with the tag
  // "MainIndex" (a missing file leaves the table closed). Raises the
  // engine's message when an existing file cannot be opened.
  TOutTable &OpenTable(const std::string &fileName);

  int Count() const { return static_cast<int>(items_.size()); }
  TOutTable &Item(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
  // Drops the items that use the task's tables (the task is closing).
  void ForgetTask(const taskmodel::TTask &task);
  // Frees every item.
  void Clear();

private:
  std::unique_ptr<xbase::Code4> engine_;
  std::vector<std::unique_ptr<TOutTable>> items_;
};

// The program's collection.
TOutTableCollection &GetOutTableCollection();

// Fills an empty period list with the codes of the item's kind that have
// records in its table; a list that holds codes, or a closed table, is left
// as it is. Raises NoBbqFieldText for a table without a field BBQ.
void FillOutTablePeriods(TOutTable &item);

// The task open in the workbook; nullptr when none is.
taskmodel::TTask *WorkbookTask();

} // namespace units::forms
