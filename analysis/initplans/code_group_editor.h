// What the editor of a code-group plan works on: the report's cells bound
// to a code group, the codes chosen by hand or a filter formula (%code%
// standing for the code), leaves only, and the options. Saving writes into
// the plan being edited, or a new one; nothing before the checks pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/initplans/init_plan_codes.h"
#include "analysis/initplans/plan_edit_task.h"
#include "analysis/initplans/plan_occasions.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TCode;
class TReport;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *CodeGroupEditorCaption = "初始化变长表--从代码组添加";
inline constexpr const char *NoCodeGroupCellsText = "没找到任何代码组表元!";
inline constexpr const char *NoCellChosenText = "必须要指定代码组表元!";
inline constexpr const char *BadCodeFilterText = "过滤条件不合法!";
inline constexpr const char *NoCodeChosenText = "至少要选择一个代码!";

class TCodeGroupEditModel {
public:
  struct TCellEntry {
    std::int32_t Id = 0;
    std::string Cell;
    std::string Group;
    std::string Text; // "group(cell):detail name"
  };
  struct TCodeItem {
    std::string Code;
    std::string Text; // code, a blank, its caption
    int Parent = -1;  // index among the items; -1 at the top
  };

  // A new plan (nullptr) or the plan to edit. Raises NoCodeGroupCellsText
  // for a report without code-group cells, and "找不到id=<id>对应的表元!"
  // for a plan whose cell has left the report.
  TCodeGroupEditModel(calc::TTaskCalc &calc, taskmodel::TReport &report,
                      const TinitplaDataPlan_CODEGROUP *plan);
  // Over any task that answers the editors (plan_edit_task.h).
  TCodeGroupEditModel(std::unique_ptr<IPlanEditTask> task, taskmodel::TReport &report,
                      const TinitplaDataPlan_CODEGROUP *plan);

  // The codes of the chosen cell's group that pass the group's condition,
  // in group order.
  std::vector<TCodeItem> Codes() const;
  std::string CheckInput() const;
  void SaveTo(TinitplaDataPlan_CODEGROUP &plan) const;
  taskmodel::TReport &Report() const { return report_; }

  std::vector<TCellEntry> Cells;
  int Cell = 0; // index into Cells
  bool SltByExp = true;
  std::string Filter;
  bool LeafOnly = false;
  std::vector<std::string> Chosen;
  TInitPlanOccasions Occasions;

private:
  const taskmodel::TCode *GroupOf(int cell) const;

  std::unique_ptr<IPlanEditTask> task_;
  taskmodel::TReport &report_;
};

} // namespace analysis
