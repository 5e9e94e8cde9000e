// The batch change of unit codes: a list of old-code to new-code changes,
// its text form, the rules of editing it and its run over every data set
// of the task.
//
// Text form, one change a line: old code, "(", unit name, ")", ">", new
// code. A line without the bracketed name gives an empty name; one with
// "(" but no ")" keeps the whole text before ">" as the old code. The name
// may hold ">": the new code follows the last ">" that no ")" follows.
// Blank lines of a file give no change.
//
// A run takes the changes in list order, skipping those already done
// ("修改成功"), and gives each to every data set in turn. A data set's
// change is all or nothing (ChangeUnitCodes): a failure in it leaves that
// set's tables as they were, marks the change failed and is logged, and
// the run goes on. Problems the change reports for the first data set
// mark it failed too; those of later sets are only logged.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "taskmodel/units/unit_code_changes.h"

namespace units {

inline constexpr const char *OldCodeEmptyText = "旧代码不能为空!";
inline constexpr const char *NewCodeEmptyText = "新代码不能为空!";
inline constexpr const char *CodesEqualText = "新旧代码不能相同!";
inline constexpr const char *NoRowToModifyText = "请从下列列表先选择要替换的项目!";
inline constexpr const char *NoRowToDeleteText = "请从下列列表先选择要删除的项目!";
inline constexpr const char *NoChangesText = "请先定义新旧代码对应关系!";

enum TUpdateState { usWaiting = 0, usRunning = 1, usDone = 2, usFailed = 3 };
// "等待开始", "正在修改...", "修改成功", "失败".
std::string UpdateStateText(int state);

struct TUpdateUserinfo {
  std::string srcid, dstid, username;
  int state = usWaiting;
};

class TUpdateUserinfos {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TUpdateUserinfo &At(int i) { return items_.at(static_cast<std::size_t>(i)); }
  const TUpdateUserinfo &At(int i) const { return items_.at(static_cast<std::size_t>(i)); }
  void Add(const std::string &srcid, const std::string &dstid, const std::string &username);
  void Delete(int i);
  void Clear() { items_.clear(); }
  // The first change whose old code, new code or name equals the value
  // (any ASCII case); -1 when none.
  int IndexOf(const std::string &value) const;
  // Appends the changes of the file; raises when it cannot be read.
  void LoadFromFile(const std::string &fileName);
  void SaveToFile(const std::string &fileName) const;

private:
  std::vector<TUpdateUserinfo> items_;
};

TUpdateUserinfo ParseUnitCodeChangeLine(const std::string &line);
std::string UnitCodeChangeLine(const TUpdateUserinfo &change);

// "新增" with the typed texts; raises the refusal (the list unchanged).
void AddUnitCodeChange(TUpdateUserinfos &list, const std::string &oldCode,
                       const std::string &newCode, const std::string &name);
// "修改" of the selected row (-1: none); the old code stays.
void ModifyUnitCodeChange(TUpdateUserinfos &list, int row, const std::string &newCode,
                          const std::string &name);

// The run's log: a line, red for failures.
using TBatchRecodeLog = std::function<void(const std::string &line, bool failure)>;
// Applies one change to one data set; lines of the unit-update log go to
// `report`. Raises on failure (the set's tables then as they were).
using TBatchRecodeApply =
    std::function<void(const std::string &set, const taskmodel::TUnitCodeChange &change,
                       const std::function<void(const std::string &)> &report)>;
// The change a list entry stands for: in mode 1 the unit's stored name
// must be the entry's, and a valid new code becomes its credit code.
taskmodel::TUnitCodeChange UnitCodeChangeOf(const TUpdateUserinfo &entry, int mode);
// Runs the list over the data sets; `stateChanged` sees each entry's row
// when its state changes.
void RunUnitCodeChanges(TUpdateUserinfos &list, int mode, const std::vector<std::string> &sets,
                        const TBatchRecodeApply &apply, const TBatchRecodeLog &log,
                        const std::function<void(int row)> &stateChanged = {});

// The report tables of one data-set folder opened for a change: each
// report's "<folder><name>.dbf" that exists, "MainIndex" selected.
class TDataSetTables {
public:
  TDataSetTables(xbase::Code4 &engine, const std::string &setFolder,
                 const std::vector<const taskmodel::TReport *> &reports,
                 const taskmodel::TReport &unitReport);
  ~TDataSetTables();
  TDataSetTables(const TDataSetTables &) = delete;
  TDataSetTables &operator=(const TDataSetTables &) = delete;
  // Without a unit table the set has nothing to change.
  taskmodel::TUnitCodeTables Tables(int unitCodeWidth, int bbqKind) const;

private:
  const taskmodel::TReport &unitReport_;
  std::vector<std::unique_ptr<taskmodel::TRpDataset>> tables_;
  taskmodel::TRpDataset *unitTable_ = nullptr;
};

// The change in every period the unit table holds.
void ApplyUnitCodeChangeEverywhere(const taskmodel::TUnitCodeTables &tables,
                                   const taskmodel::TUnitCodeChange &change);

} // namespace units
