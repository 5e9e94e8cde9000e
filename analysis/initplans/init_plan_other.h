// The other-table plan: rows of a unit copied from a variable-length table
// of this task or of a related task, for a period and a unit that formulas
// give, optionally filtered, by a list of cell pairs ("*C3>A3": C3 of the
// source into A3, part of the row key). A source row whose key matches a
// row of the unit already in the table updates it; others are appended.
//
// The source table is only ever a report the task (or the related task)
// lists, read inside that task's folder: a stored report name never makes
// a path. The unit's code stands for ID() in the filter as a quoted
// constant.
#pragma once

#include <string>
#include <vector>

#include "analysis/initplans/init_plan_rows.h"
#include "analysis/initplans/init_plans.h"

namespace analysis {

// The source rows of one run, keyed: rows with equal key fields are merged
// by adding their numeric fields.
struct TOuterRows {
  std::vector<std::string> Keys;
  TCopyCellsCalcFactory::TSourceRows Rows;
};

// Reads the rows of another variable-length table for one period, unit
// and unit type. `fields` are the source cell names (or field names), a
// leading "*" marking a key field; rows whose OPTION flag is on are left
// out; with a condition (compiled on the source report; this task only)
// a row is taken only where it holds. A table the task does not list, or
// a related task that is not installed, gives no rows.
class TRpGetplanaroutCells {
public:
  void GetRows(calc::TTaskCalc &calc, const std::string &otherTask, const std::string &condition,
               const std::vector<std::string> &fields, TOuterRows &rows,
               const std::string &unitType, const std::string &unitId, const std::string &period,
               const std::string &tableName);
};

// "下<n>期" for digits, "上<n>期" for "-" and digits, else "报表期:" + text.
std::string RelativeBbqText(const std::string &text);

class TinitplaDataPlan_othertable : public TinitplaDataPlan {
public:
  std::string TypeName() const override { return "outtable"; }
  std::string ClassName() const override { return "TinitplaDataPlan_othertable"; }
  std::string Caption() const override { return "跨任务初始化数据行"; }
  std::string Hint() const override {
    return "这是最灵活的一种取数方式,可以从任意任务,任意报表期,任意报表户的任意变长表来取数!";
  }
  std::string Description() const override;
  int FillRows(TInitPlanRun &run) override;

  // The period the rows are read from: the current one without a formula;
  // a number n (or a non-text result, or one beginning with "-") the
  // period n periods on; a text the period it names, cut or filled with
  // "-" to 8 characters.
  std::string SourceBbq(TInitPlanRun &run) const;
  void FetchSourceRows(TInitPlanRun &run, TOuterRows &rows) const;

  std::string OtherTask; // related task's alias; empty: this task
  std::string OtherRpt;
  std::string SrcId;   // "*" (+ code): a summary unit
  std::string FromBbq; // period formula
  std::string SltExp;  // filter formula
  std::vector<std::string> Cells;

protected:
  void WriteOwnKeys(std::string &text) const override;
  void ReadOwnKeys(std::string_view text) override;
};

} // namespace analysis
