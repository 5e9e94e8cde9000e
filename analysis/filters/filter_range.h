// The rules of the analysis range dialog ("分析范围设定") without a window:
// the option shown as the dialog's pages, the click rules, the checks of
// "确定" with the named-filter bookkeeping, "应用到..." and the plans saved
// and taken. The window (analysis/forms) only shows this model.
//
// The edited option changes only through Accept (or WriteTo); the other
// reports change at once through ApplyTo, the plans file through SaveAsPlan.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/filters/analysis_plans.h"
#include "analysis/filters/filter_option.h"
#include "analysis/filters/range_task.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *AnalysisRangeCaption = "分析范围设定";
inline constexpr const char *AnalysisRangeCommandCaption = "分析范围设置";
inline constexpr const char *RangeFromAfterToText = "起始报表期不能超过截止报表期!";
inline constexpr const char *PlanNameTakenText = "已存在,请重新命名!";
inline constexpr const char *PlanCaption = "分析模板";

// The report an option's condition reads: a list analysis's variable-length
// source or an area's source report, else the unit-list report; nullptr
// when the task has none of them.
taskmodel::TReport *OptionSourceReport(IFilterSource &filters, const TFilterOption &option);

class TAnalyseRangeModel {
public:
  enum TMode { rmFull = 0, rmPlan = 1 };
  // Page captions, in the order of the list.
  static const std::vector<std::string> &PageCaptions();
  // "当前报表期" .. "自由设定": bsAlwaysCurrent .. bsCustomBBQ.
  static const std::vector<std::string> &PeriodWords();
  // Range display words in the dialog's order, and the range each stands for.
  static const std::vector<std::uint8_t> &RangeOrder();

  TAnalyseRangeModel(IRangeTask &task, TFilterOption &option, TMode mode = rmFull);
  // Over a runtime task.
  TAnalyseRangeModel(taskmodel::TTask &task, calc::TTaskCalc &calc, TFilterOption &option,
                     TMode mode = rmFull);
  ~TAnalyseRangeModel();

  TMode Mode() const { return mode_; }
  IRangeTask &Task() const { return task_; }
  taskmodel::TReport *SourceReport() const { return OptionSourceReport(task_.Filters(), option_); }
  const TPeriodEnv &Env() const { return env_; }
  // The variable-length page is shown for a list analysis or an area whose
  // source is a variable-length table.
  bool ShowsPlanarPage() const { return showsPlanar_; }
  std::vector<std::string> Pages() const;

  // Period page. Select: index among PeriodWords(), -1 for none.
  int Select = 0;
  std::vector<bool> Fixed; // per Env().List
  // The spans that give at least one period of the task's kind.
  std::vector<std::uint8_t> Spans() const;
  int Special = -1; // a span, -1 none
  std::uint8_t Custom = cbFromtoCurent;
  int PreBBQi = 0;
  std::string FromBase, ToBase;
  int FromShift = 0, ToShift = 0;
  std::string FromCode() const;
  std::string ToCode() const;
  std::string PeriodCaption(const std::string &code) const;
  void CheckAllPeriods(bool checked);
  // Picking a span chooses "常用项目".
  void ChooseSpan(std::uint8_t span);

  // Filter page.
  std::vector<std::string> FilterNames() const;
  std::string FilterName;
  std::string Condition;
  // The filter's condition (found by exact name) into the box.
  void ChooseFilter(const std::string &name);

  std::uint8_t Range = brAllBBH;
  std::uint8_t Btype = boBasicUser;
  std::uint8_t Planar = poSingle;
  bool IncludeMultiRow = false;
  // A click on a range (not its selection on loading): the first range
  // reads basic units, the root's direct subnodes every type.
  void ClickRange(std::uint8_t range);

  void Load(const TFilterOption &option);
  void WriteTo(TFilterOption &option) const;
  // "确定": empty when the checks passed, the library was kept in step and
  // the option written; otherwise the message, and nothing changed.
  std::string Accept();

  // "应用到...": the targets and the writing (mode 0 only).
  std::vector<taskmodel::TReport *> SameGroupReports() const;
  std::vector<taskmodel::TReport *> AllAnalysisReports() const;
  void ApplyTo(const std::vector<taskmodel::TReport *> &reports) const;

  // "分析模板". SaveAsPlan: empty when saved or nothing to do (empty name),
  // the message when the name is taken.
  TAnalysisPlans &Plans() { return *plans_; }
  std::string SaveAsPlan(const std::string &name);
  void TakePlan(int index);

private:
  TAnalyseRangeModel(std::unique_ptr<IRangeTask> own, TFilterOption &option, TMode mode);
  void KeepLibraryInStep();

  std::unique_ptr<IRangeTask> own_; // over a runtime task
  IRangeTask &task_;
  TFilterOption &option_;
  TMode mode_;
  TPeriodEnv env_;
  bool showsPlanar_ = false;
  std::unique_ptr<TAnalysisPlans> plans_;
};

} // namespace analysis
