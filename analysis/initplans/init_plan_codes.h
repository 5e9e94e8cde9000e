// The code-group plan: one row of the unit per code of the group bound to
// one of the report's cells, for the codes the unit's rows do not hold yet.
// The codes are a chosen list, or every code that passes a filter formula
// in which %code% stands for the code (given to the formula as a quoted
// constant, never pasted into a literal), optionally leaves only.
#pragma once

#include <string>
#include <vector>

#include "analysis/initplans/init_plans.h"

namespace taskmodel {
class TCode;
class TDataCell;
class TReport;
} // namespace taskmodel

namespace analysis {

// Every "%code%" (any case) of the text replaced by `with`.
std::string ReplaceCodeWord(const std::string &text, const std::string &with);

inline constexpr const char *NoCodeCellText = "没有指定代码组表元,或者代码组表元不合法";

class TinitplaDataPlan_CODEGROUP : public TinitplaDataPlan {
public:
  TinitplaDataPlan_CODEGROUP() { When = (1 << wNewUser) | (1 << WManual); }
  std::string TypeName() const override { return "_codegroup"; }
  std::string ClassName() const override { return "TinitplaDataPlan_CODEGROUP"; }
  std::string Caption() const override { return "代码组初始化数据行"; }
  std::string Hint() const override {
    return "定义从代码组中取数据,本表必须要有使用代码组输入的表元(并不一定要是代码表元)。";
  }
  std::string Description() const override;
  // Rows appended, in ascending code order.
  int FillRows(TInitPlanRun &run) override;

  // The report's data cell of the id; nullptr when none.
  taskmodel::TDataCell *CodeCell(const taskmodel::TReport &report) const;
  const taskmodel::TCode *CodeGroup(const taskmodel::TReport &report) const;
  // The codes a run may add, sorted (ASCII case ignored), each once.
  std::vector<std::string> CodesToAdd(const taskmodel::TReport &report) const;

  std::int32_t CellId = -1;
  bool SltByExp = false;
  std::string Filter;
  bool LeafOnly = false;
  std::vector<std::string> Codes;
  // The report the description names cells of; not stored.
  const taskmodel::TReport *Report = nullptr;

protected:
  void WriteOwnKeys(std::string &text) const override;
  void ReadOwnKeys(std::string_view text) override;
};

} // namespace analysis
