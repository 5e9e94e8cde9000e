// TSameBBHDataSetMgr: a task's cache of its same-unit comparison data sets.
// For each data set that such sets belong to (their "LinkedDataset", "main"
// by default) it keeps the open unit-list tables of those sets, so that
// comparisons do not reopen them for every unit.
//
// Life cycle: empty after creation and after every Clear; loaded by the
// first GetDataSets after that (an empty cache counts as not loaded, so a
// task without such sets looks at its folders each time). Tables stay open
// until the next Clear; the owner clears the cache whenever the task's
// current data set changes, and frees it with the task.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "taskmodel/tables/rp_dataset.h"

namespace taskmodel {

class TTask;

class TSameBBHDataSetMgr {
public:
  // A same-unit set's folder name and its open unit-list table (owned by
  // the manager).
  using TSetTables = std::vector<std::pair<std::string, TRpDataset *>>;

  TSameBBHDataSetMgr(TTask &task, xbase::Code4 &engine) : task_(task), engine_(engine) {}
  TSameBBHDataSetMgr(const TSameBBHDataSetMgr &) = delete;
  TSameBBHDataSetMgr &operator=(const TSameBBHDataSetMgr &) = delete;

  // The same-unit sets that belong to the data set (names compared without
  // regard to ASCII case), in folder-name order; the list stays as it was
  // when there are none.
  void GetDataSets(const std::string &dataSetName, TSetTables &list);
  void Clear() { entries_.clear(); }
  bool IsEmpty() const { return entries_.empty(); }

private:
  struct TSet {
    std::string Name;
    std::unique_ptr<TRpDataset> Table;
  };
  struct TEntry {
    std::string LinkedSet;
    std::vector<TSet> Sets;
  };

  void Load();

  TTask &task_;
  xbase::Code4 &engine_;
  std::vector<TEntry> entries_;
};

} // namespace taskmodel
