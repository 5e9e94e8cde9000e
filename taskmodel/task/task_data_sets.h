// The data sets and periods of an opened task (TTask::DataSets()): which
// set the report tables read ("main", a tax-office set, a same-unit
// comparison set), switching between them, the table engine the tables
// open through with the cache of the comparison sets' unit lists, and the
// period list "data\BBqList.LST".
//
// The current set's name is the task's DataSetName and the period list its
// BbqList; every change of the set goes through here, which empties the
// comparison cache.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/task/same_unit_sets.h"

namespace taskmodel {

class TTask;
class TTaskReport;

// The bytes of a period list file ("data\BBqList.LST": one period a line);
// nothing when the file is missing. Both programs read the list through
// here.
std::optional<std::string> ReadBbqListFile(const std::string &path);

class TTaskDataSets {
public:
  explicit TTaskDataSets(TTask &task);
  ~TTaskDataSets();
  TTaskDataSets(const TTaskDataSets &) = delete;
  TTaskDataSets &operator=(const TTaskDataSets &) = delete;

  static bool IsMainDataSetName(const std::string &name);
  // A name that stays one folder inside the data folder: not empty, not
  // "." or "..", and none of / \ : * ? " < > | among its whole characters.
  static bool IsFolderDataSetName(std::string_view name);
  // Closes every data report's table, makes the set current and opens the
  // tables in its folder (also the main set's beside a tax-office set), then
  // loads the set's own unit. A same-unit comparison set goes to
  // SelectSameUnitSet. A table that cannot be closed stops the switch with
  // a message: the set stays as it was and the tables closed so far are
  // opened again. A table of the new set that cannot be opened puts every
  // report back in the old set before the message passes on.
  void SelectDataSet(const std::string &set);
  // The data reports read the set's linked set ("LinkedDataset" of its
  // Userinfo.ini, "main" by default) and the unit-list report the set's own
  // folder; nothing changes when the linked set has no folder.
  void SelectSameUnitSet(const std::string &set);
  // The set's Userinfo.ini says "SameBBH=true".
  bool IsSameUnitSetName(const std::string &set) const;
  // "LinkedDataset" of the set's Userinfo.ini; "main" when missing or empty.
  std::string LinkedDataSetOf(const std::string &set) const;
  // Closes the tables and changes the name; opens nothing.
  void SwitchDataSetQuietly(const std::string &set);
  // The engine the report tables open through (the report loader's, which
  // outlives the task); nullptr: the task keeps no tables.
  void SetTableEngine(xbase::Code4 *engine);
  xbase::Code4 *TableEngine() const { return tableEngine_; }
  // The cache of the same-unit sets' unit-list tables; nullptr without an
  // engine. Every change of the current data set empties it.
  TSameBBHDataSetMgr *SameUnitSets() { return sameUnitSets_.get(); }

  // The period list of the data folder.
  void LoadBbqList();
  // Writes "data\BBqList.LST" when the data folder exists.
  void SaveBbqList() const;
  // The same unless the file would get the bytes it held when last read or
  // written here (an empty list where there was no file counts as held):
  // a task closed unchanged looks at nothing.
  void SaveBbqListIfChanged() const;

private:
  TTask &task_;
  xbase::Code4 *tableEngine_ = nullptr;
  std::unique_ptr<TSameBBHDataSetMgr> sameUnitSets_;
  // The period list's bytes as last read or written here; nullopt while no
  // file was read or written.
  mutable std::optional<std::string> bbqListBytes_;

  void CloseReportTables(const std::vector<TTaskReport *> &reports);
  // Opens the reports' tables in the current set (and the main set's
  // beside a tax-office set).
  void OpenSetTables(const std::vector<TTaskReport *> &reports);
  std::string UserInfoValue(const std::string &set, std::string_view name) const;
  void ClearSameUnitSets();
};

} // namespace taskmodel
