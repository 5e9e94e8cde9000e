// What the editor of a typed-rows plan works on: the report's data cells as
// columns (ticked ones become the plan's cells), the rows of values, and
// the options. Saving writes into the plan being edited, or makes a new
// one; nothing is written before the checks pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/initplans/init_plan_rows.h"
#include "analysis/initplans/plan_occasions.h"

namespace taskmodel {
class TReport;
}

namespace analysis {

inline constexpr const char *FixRowsEditorCaption = "初始化变长表--自定义手工添加";
inline constexpr const char *NoColumnText = "至少选择一列插入!";
inline constexpr const char *NoRowText = "至少选择填写一行数据!";

class TFixRowsEditModel {
public:
  struct TColumn {
    std::string Cell;    // the cell name, "A3"
    std::string Caption; // its detail name, else the text of the cell above
    bool Ticked = true;
  };

  // A new plan (nullptr) or the plan to edit, on the report's data cells.
  TFixRowsEditModel(const taskmodel::TReport &report, const TinitplaDataPlan_FixRows *plan);

  // The first failing check's message; empty when the values may be saved.
  std::string CheckInput() const;
  // Into the plan (left alone when the checks fail): the edited one is
  // updated where it stands.
  void SaveTo(TinitplaDataPlan_FixRows &plan) const;

  std::vector<TColumn> Columns;
  // Rows of values, one per column (ticked or not); at least 18 rows.
  std::vector<std::vector<std::string>> Rows;
  TInitPlanOccasions Occasions;
};

} // namespace analysis
