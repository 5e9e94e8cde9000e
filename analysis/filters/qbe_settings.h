// The two windows of query by example (示例查询) without a display: the
// settings ("示例查询设置": an overall condition, how it joins the examples
// typed into the cells, whether summary units take part) and the
// confirmation before a query runs ("是否开始查询?": each collected item
// shown, switched off or joined by AND or OR).
//
// The task keeps the settings in its context's check query
// (`TTaskContext::CheckQbe`): the condition text as caption and formula,
// its join as the join byte, summary units as WidenToTotals. The
// confirmation works on a copy of the task's items; only "开始" writes
// them back, without the items switched off.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/context/task_context_qbe.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TTask;
}

namespace analysis {

inline constexpr const char *QbeOptionCaption = "示例查询设置";
inline constexpr const char *QbeConditionTitle = "示例查询条件";
inline constexpr const char *QbeConditionNotLogicalText = "示例查询条件必须为逻辑型表达式!";
inline constexpr const char *QbeConfirmCaption = "是否开始查询?";
inline constexpr const char *QbeFormulaIndicator = "公式";
inline constexpr const char *NoUnitReportText = "imposiable!";

class TQbeSettings {
public:
  TQbeSettings(taskmodel::TTask &task, calc::TTaskCalc &calc);

  // The boxes, loaded from the task's settings.
  std::string Condition;
  bool AndMode = true;
  bool IncludeSummary = false;

  // Empty when the condition may be stored: an empty one passes; else it
  // must compile on the unit report to a logical result. The refusal
  // otherwise (a compiler's own message, or the type rule).
  std::string CheckCondition() const;
  // The boxes into the task's settings (the condition trimmed). False,
  // nothing stored, when the check fails.
  bool Store(std::string &refusal);
  // "退出查询状态": the condition goes.
  void Leave();

private:
  taskmodel::TTask &task_;
  calc::TTaskCalc &calc_;
};

class TQbeConfirmation {
public:
  explicit TQbeConfirmation(taskmodel::TTask &task);

  struct TRow {
    std::string Serial;
    bool Execute = true;
    std::string Indicator;
    std::string DetailName;
    std::string Formula;
    bool And = true; // the OR column shows the opposite
  };
  std::vector<TRow> Rows() const;
  int Count() const { return items_.Count(); }
  bool IncludeSummary = false;
  // A double-click on the 是否执行 cell, or on the AND or the OR cell.
  void ToggleExecute(int row);
  void ToggleJoin(int row);
  // "开始": the include flag and the items switched on go back to the task.
  void Start();

private:
  taskmodel::TTask &task_;
  taskmodel::TQBECollections items_;
};

} // namespace analysis
