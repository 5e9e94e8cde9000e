// What the editor of an other-table plan works on: the task to read from
// (this one or a related task), its variable-length tables, the period,
// filter and unit formulas, the cell pairs one per line, and the options.
// Saving writes into the plan being edited, or a new one; nothing before
// the checks pass.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/initplans/init_plan_other.h"
#include "analysis/initplans/plan_edit_task.h"
#include "analysis/initplans/plan_occasions.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
}

namespace analysis {

inline constexpr const char *OtherTableEditorCaption =
    "初始化变长表--从其他任务、其他报表期、其他表取数据";
inline constexpr const char *ThisTaskEntry = "本任务";
inline constexpr const char *NoOtherOccasionText = "选项2至少指定一个!";
inline constexpr const char *NoSourceTaskText = "必须要选择取数任务!";
inline constexpr const char *NoSourceReportText = "必须要选择取数报表!";
inline constexpr const char *BadPeriodFormulaText =
    "报表期公式不合法或者返回值不正确,返回值必须为字符型或者整型!";
inline constexpr const char *BadUnitFormulaText =
    "报表户公式不合法或者返回值不正确,返回值必须为字符型";
inline constexpr const char *NoCellPairsText = "没有定义表元对应关系!";

class TOtherTableEditModel {
public:
  struct TEntry {
    std::string Name; // alias or report name; empty for this task
    std::string Text; // as the list shows it
  };

  // A new plan (nullptr) or the plan to edit.
  TOtherTableEditModel(calc::TTaskCalc &calc, taskmodel::TReport &report,
                       const TinitplaDataPlan_othertable *plan);
  // Over any task that answers the editors (plan_edit_task.h).
  TOtherTableEditModel(std::unique_ptr<IPlanEditTask> task, taskmodel::TReport &report,
                       const TinitplaDataPlan_othertable *plan);

  // The variable-length data tables of the chosen task: this task's, or
  // those the related task's file lists (none when it is not installed
  // or its task file is missing).
  std::vector<TEntry> Reports() const;
  std::string CheckInput() const;
  void SaveTo(TinitplaDataPlan_othertable &plan) const;
  taskmodel::TReport &Report() const { return report_; }

  std::vector<TEntry> Tasks; // "本任务" first, then the related tasks
  int Task = 0;              // index into Tasks; -1 none
  std::string SourceReport;  // as typed or chosen
  std::string FromBbq;
  std::string SltExp;
  std::string SrcId;
  std::string Pairs; // one pair a line
  TInitPlanOccasions Occasions;

private:
  std::unique_ptr<IPlanEditTask> task_;
  taskmodel::TReport &report_;
};

} // namespace analysis
