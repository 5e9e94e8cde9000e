// The plan list of one report as its editor works on it: the report's plans
// in running order, made into plans where their type is known. A plan of a
// type this program does not know is kept as its stored text, listed by its
// type word, and written back unchanged; it can be moved or deleted, not
// edited. Nothing reaches the report before Confirm.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "analysis/initplans/init_plans.h"

namespace taskmodel {
class TReport;
}

namespace analysis {

inline constexpr const char *InitPlanListCaption = "报表初始化数据方案";
inline constexpr const char *InitPlanTypeCaption = "选择定义的方案";
inline constexpr const char *NoNewRoutineText = "找不到新建方法!";
inline constexpr const char *NoEditRoutineText = "找不到编辑的项目!";
inline constexpr const char *ChooseEditItemText = "请先选择要修改的项目!";
inline constexpr const char *ChooseDeleteItemText = "请先选择要删除的项目!";
inline constexpr const char *PlanNoticeCaption = "注意";
inline constexpr const char *PlanErrorCaption = "出错啦！";
inline constexpr const char *PlanKeptUnreadText = "个初始化方案不能读出,已原样保留:";

// The plan types a report is offered, in registry order: of the first
// three registered types, for a variable-length table those whose type
// word does not begin with "basic", for other tables those that do.
std::vector<std::string> OfferedInitPlanTypes(const taskmodel::TReport &report);

class TInitPlanListModel {
public:
  explicit TInitPlanListModel(taskmodel::TReport &report);

  std::size_t Count() const { return entries_.size(); }
  // 序号, 类型, 描述, 初始化时机.
  std::vector<std::string> Columns(std::size_t index) const;
  // nullptr for a plan kept as text.
  TinitplaDataPlan *PlanAt(std::size_t index) const;
  void Add(std::unique_ptr<TinitplaDataPlan> plan);
  void Delete(std::size_t index);
  // The entry dropped on `to`: after it when it came from above, before it
  // when it came from below.
  void Move(std::size_t from, std::size_t to);
  // The report's plans become the list's, in its order; the report's
  // definition is marked changed.
  void Confirm();

  taskmodel::TReport &Report;
  // One line for each stored plan of a known type that could not be read
  // (a plan without an occasion): it is kept as its text, and the line
  // names it for the user.
  const std::vector<std::string> &LoadNotes() const { return notes_; }

private:
  struct TEntry {
    std::unique_ptr<TinitplaDataPlan> Plan;
    std::string Text; // the stored text of a plan of an unknown type
  };
  std::vector<TEntry> entries_;
  std::vector<std::string> notes_;
};

} // namespace analysis
