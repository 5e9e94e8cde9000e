// Reorganising a task's tables: each chosen report table, the unit list
// and the cell change log are written anew with their current layout and
// filled with the complete, undeleted rows read raw from a copy of the old
// file (raw_records.h). That drops deleted rows, rebuilds indexes and memo
// files, recovers what can be read from a damaged table and brings a table
// of an older layout to the current one.
//
// Backups: a report table is copied with its ".CDX" and ".FPT" into
// "<data set folder>~<set>\", the unit list into "userlist\~userlist\", the
// change log beside itself as "~ChangeLOG.DBF"; an earlier backup of the
// same name goes first, and no backup is ever removed.
//
// Invariant: the old table stays in place, untouched, until its new table
// is complete. The new one is written under a scratch name and swapped in
// through the engine's journal (ReplaceTableFiles), so a stop, a failure
// or a killed program leaves each table old or new, whole; a stopped table
// needs no copying back. A table is held exclusively while it is rebuilt:
// one another program has open is refused before anything is written.
#pragma once

#include <string>
#include <vector>

#include "lib/class/progress.h"
#include "platform/xbase/code4.h"

namespace taskmodel {
class TTask;
}

namespace xbase {
class Data4;
}

namespace exchange::maintenance {

inline constexpr const char *CannotMoveFileText = "不能移动文件：";
inline constexpr const char *FileMayBeOpenText = "请确定此文件是否被其他应用程序打开！";
inline constexpr const char *BackingUpTableText = "正在备份数据库文件:";
inline constexpr const char *TableBackedUpHead = "数据库文件:";
inline constexpr const char *TableBackedUpTail = "备份完毕!";
inline constexpr const char *ReorganisingTableText = "正在整理数据库文件：";
inline constexpr const char *TableDoneHead = "数据库文件：";
inline constexpr const char *TableDoneTail = "整理完毕！";
inline constexpr const char *UnitListDoneTail = "整理完毕!";
inline constexpr const char *RepairingUnitListText = "正在修复报表户列表！";
inline constexpr const char *UnitListRepairedText = "修复成功！";
inline constexpr const char *BackupFolderFailedText = "不能创建备份目录：";
inline constexpr const char *UnitListNodeText = "报表户列表";
inline constexpr const char *UnitListFileName = "userlist.dbf";
inline constexpr const char *MainDataSetCaption = "主数据集";

// The data-set folders below "<task folder>data\" whose names do not begin
// with "~", in the listing's order.
std::vector<std::string> ReorganisableDataSets(const std::string &taskFolder);

// The row callback of the report tables and the change log: in a task of
// period kind 8 every "-" of BBQ becomes "0"; BBQ, USERID, BTYPE, USERNAME,
// ISHJ, OPTION and SHTAG lose every character below 32. Null fields stay.
void CleanKeyFields(xbase::Data4 &table, bool periodKind8);

// One report of one data set, or the unit list (empty report name).
struct TReorganiseItem {
  std::string DataSet;
  std::string ReportName;
};

class TTaskReorganiser {
public:
  // The task is opened with its reports and keeps its tables closed; the
  // progress drives the current table (bar 0) and may stop the work.
  TTaskReorganiser(taskmodel::TTask &task, lib::IProgress *progress);
  ~TTaskReorganiser();
  TTaskReorganiser(const TTaskReorganiser &) = delete;
  TTaskReorganiser &operator=(const TTaskReorganiser &) = delete;

  // The report's table in the data set. A missing table is created empty.
  void PackReportTable(const std::string &dataSet, const std::string &reportName);
  // "userlist\userlist.dbf": repaired in place when the unit-list upgrade
  // can open it, else rebuilt from its rows.
  void PackUnitList();
  // The cell change log, rebuilt from its rows; a missing one is created.
  void PackUpdateLog();
  // The items in order, each stepping the overall bar; the change log
  // last. A stop ends the run where it is: the item in progress stays as
  // it was, the change log is not rebuilt, and ECancelException passes on.
  void PackSelected(const std::vector<TReorganiseItem> &items, lib::IProgress *overall);

private:
  taskmodel::TTask &task_;
  lib::IProgress *progress_;
  xbase::Code4 engine_;

  void Say(const std::string &text);
  void RaiseIfStopped() const;
};

} // namespace exchange::maintenance
