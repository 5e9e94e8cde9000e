// Changing unit codes in every data set of the task at once, from a list
// of old and new codes (the credit codes the unit list holds among them)
// or by formulas over chosen periods.
//
// One change is all or nothing over every report table of every data set:
// the records of every set are found and locked first, the new code is
// checked against every set, and the values are written under the task
// folder's journal (RecodeUnitInTables), so that a failure puts back what
// was written and a program stopped half-way is rolled back when the task
// opens again. Children's parent codes follow their unit's new code.
//
// Every change refuses, before anything is written, a protected task, a
// read-only login and a read-only (same-unit) current data set.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "taskmodel/units/unit_records.h"
#include "units/codes/batch_unit_recode.h"

namespace calc {
class TTaskCalc;
}
namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
}
namespace xbase {
class Code4;
}

namespace datatools {

inline constexpr const char *RecodeEverySetQuestion =
    "修改单位代码是非常危险的操作,修改后将不可恢复!\r\n"
    "你是否要将所有数据集、所有报表期下的下列单位的代码修改为新代码?";
inline constexpr const char *NoBaseUnitsText = "报表户列表生成异常或当前报表期无报表户";
inline constexpr const char *RecodeUnitMissingText = "所有数据集中都找不到报表户";
inline constexpr const char *CreditCodeUpdateCaption = "批量更新为统一社会信用代码";

// Raises the refusal of a write into the units' codes or records: a
// protected task, a read-only login, a read-only current data set.
void CheckUnitCodeWriteAllowed(const taskmodel::TTask &task);

// The report tables of every data set of the task, held for one run of
// changes: the current set's are the task's own open tables, the other
// sets' are opened here and closed with the object.
class TEverySetRecode {
public:
  explicit TEverySetRecode(calc::TTaskCalc &calc);
  ~TEverySetRecode();
  TEverySetRecode(const TEverySetRecode &) = delete;
  TEverySetRecode &operator=(const TEverySetRecode &) = delete;

  // The data sets, in name order.
  const std::vector<std::string> &SetNames() const { return sets_; }
  taskmodel::TTask &Task() const;
  // The unit-list table of the current set; nullptr without one.
  taskmodel::TRpDataset *CurrentUnitTable() const { return currentUnits_; }

  // Gives the unit its new code in every set (the change's periods, or
  // every period each table holds), with the change's fields of the unit
  // records. Refuses first (CheckUnitCodeWriteAllowed); raises, changing
  // nothing, when a record is locked or the new code has a record in any
  // set. The number of values written.
  int Recode(taskmodel::TUnitRecode change);

private:
  calc::TTaskCalc &calc_;
  std::vector<std::string> sets_;
  // The other sets' engine when the task gives none; outlives their tables.
  std::unique_ptr<xbase::Code4> ownEngine_;
  std::vector<std::unique_ptr<units::TDataSetTables>> opened_;
  std::vector<taskmodel::TRpDataset *> tables_, unitTables_;
  taskmodel::TRpDataset *currentUnits_ = nullptr;
  // Every period of the tables, read on the first change that asks.
  std::vector<std::string> periods_;
  bool periodsRead_ = false;
};

// Visits the unit table's records of the period of the unit type, the
// table standing on each, in key order; its tag and record are kept.
void ForEachUnitOfPeriod(taskmodel::TRpDataset &unitTable, const std::string &period,
                         const std::string &btype, const std::function<void()> &visit);

// The field of the unit list that holds the units' names: the name cell's,
// else "USERNAME"; empty when the table has neither.
std::string UnitNameFieldOf(const taskmodel::TTask &task, const taskmodel::TRpDataset &unitTable);

// The unit-record fields a listed change writes beside the code: the new
// code as the unit's credit code when it is a valid one.
std::vector<std::pair<std::string, std::string>> CreditCodeFieldsOf(const taskmodel::TTask &task,
                                                                    const std::string &newId);

// The changes to the credit codes of the base units of the period in the
// current set: each base unit whose credit-code cell ("TYSHXYDM", by title
// or name) holds a code other than its own gives "code()>credit code".
// The number of base units met.
int CollectCreditCodeChanges(taskmodel::TTask &task, taskmodel::TRpDataset &unitTable,
                             const std::string &period, units::TUpdateUserinfos &list);

// Runs the list in order over every set, skipping the changes already
// done: each change is logged per set ("old@set-->new"), then made all or
// nothing; a failure marks it failed with the reason in red, and the run
// goes on. Raises NoChangesText for an empty list; a stop passes on.
void RunListRecode(units::TUpdateUserinfos &list, TEverySetRecode &recode,
                   const units::TBatchRecodeLog &log,
                   const std::function<void(int row)> &stateChanged = {});

} // namespace datatools
