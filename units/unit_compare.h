// The comparison of the current period's units with another period's or
// with the task's unit list: the units new in the current period (增加)
// and those gone from it (减少), read from the unit-list report's table of
// the current data set; inserting gone units into the current period and
// deleting new ones; the change list as text.
//
// The result is held in memory in the two orders the window and the text
// use (code and type; parent, kind, code and type), so a comparison leaves
// no files behind. A stop from the progress sink ends a refresh with the
// usual cancel; any other failure passes on with its message, the result
// then being empty.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}

namespace xbase {
class Code4;
}

namespace taskmodel {
class TRpDataset;
class TTask;
} // namespace taskmodel

namespace units {

inline constexpr const char *UnitListCaption = "报表户清单";
inline constexpr const char *ComparePeriodPrefix = "报表期:";
inline constexpr const char *NoUnitListNoPeriodText =
    "用户列表不存在，并且没有其他的报表期可以比较！";
inline constexpr const char *NoUnitListText = "用户列表不存在，无法比较";
inline constexpr const char *UnitAppendStartFailedText = "d4appendStart failed!";
inline constexpr const char *NoGoneUnitToInsertText = "没有可以插入的报表户!";
inline constexpr const char *NoNewUnitToDeleteText = "没有可以删除的报表户！";
inline constexpr const char *SummaryUnitCaption = "汇总户";
inline constexpr const char *BaseUnitCaption = "基层户";

enum TUnitCompareShow { ucAll = 0, ucAddedOnly = 1, ucRemovedOnly = 2 };

// One row of the change list; the type as shown ("汇总户" or "基层户").
struct TUnitChange {
  std::string UserId, UserName, Btype, Upid, UpName;
  bool Added = false; // new in the current period; else gone from it
  // "9" for "汇总户", else "0".
  std::string TypeCode() const;
};

class TUnitCompare {
public:
  // The task's current period against `comparePeriod`, or against the
  // unit list when it is empty. The tables open on the engine given.
  TUnitCompare(taskmodel::TTask &task, xbase::Code4 &engine, std::string comparePeriod);

  const std::string &CurrentPeriod() const { return current_; }
  const std::string &ComparePeriod() const { return compare_; }
  bool UserListExists() const;

  // Compares anew; against a missing unit list raises NoUnitListText.
  void Refresh(TUnitCompareShow show, lib::IProgress *progress = nullptr);
  // In the order of code and type.
  const std::vector<TUnitChange> &Rows() const { return rows_; }
  int AddedCount() const { return added_; }
  int RemovedCount() const { return removed_; }
  // The change list, CR LF lines, grouped by parent.
  std::string ListText() const;

  // Inserts the gone units among the rows into the current period, each
  // from the first other period of the task that holds it; the number
  // inserted.
  int InsertRows(const std::vector<TUnitChange> &rows);
  // Inserts every gone unit: from the compare period, or, against the unit
  // list, from the first other period that holds it.
  int InsertAll();
  // Deletes the unit-list report's record of the new units among the rows
  // (their other reports' records stay); the number deleted.
  int DeleteRows(const std::vector<TUnitChange> &rows);
  int DeleteAll();

private:
  struct TPeriodUnit;
  void OpenUnitTable(taskmodel::TRpDataset &table) const;
  std::vector<TPeriodUnit> ReadPeriod(taskmodel::TRpDataset &table, const std::string &period,
                                      lib::IProgress *progress) const;
  std::string FirstPeriodHolding(taskmodel::TRpDataset &table, const std::string &code,
                                 const std::string &type) const;

  taskmodel::TTask &task_;
  xbase::Code4 &engine_;
  std::string current_;
  std::string compare_;
  int width_;
  std::vector<TUnitChange> rows_;
  int added_ = 0;
  int removed_ = 0;
};

// Adds a unit to a period: in the unit-list report's table a copy of its
// record of `sourcePeriod` (when given and found) or a blank record, with
// the period, code, parent, type and name; in every other report's table
// but the check-detail report's a blank record of the unit. Raises
// UnitAppendStartFailedText when a table refuses the new record.
void InsertUnitRecord(taskmodel::TTask &task, xbase::Code4 &engine, const std::string &period,
                      const std::string &code, const std::string &sourcePeriod,
                      const std::string &name, const std::string &type,
                      const std::string &parentCode);

} // namespace units
