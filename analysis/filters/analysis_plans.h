// Analysis plans: named, saved filter options a clerk takes over into any
// analysis. The task's plans live in "_resource\AnalysisPlans.SYS", one ";"
// name=value text: count, then Plan0, Plan1, ... each a nested text of name
// and FilterOption (the option's own text). Each dialog that uses plans
// reads the file into its own list when it opens; the file is written only
// when a plan dialog is confirmed or a plan is saved from the range dialog.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/filters/filter_option.h"

namespace taskmodel {
class TTask;
}

namespace analysis {

class TAnalysisPlans;

class TAnalysisPlan {
public:
  explicit TAnalysisPlan(TAnalysisPlans &plans) : Plans(plans) {}
  std::string name;
  TAnalysisPlans &Plans;
  // No owning analysis object: its source is the unit-list report.
  TFilterOption Option;

  void SetName(const std::string &text) { name = text; }
  // Takes the plan out of its list and frees it.
  void Remove();
  void LoadFromText(const std::string &text);
  void SaveToText(std::string &text) const;
};

class TAnalysisPlans {
public:
  explicit TAnalysisPlans(const taskmodel::TTask &task);
  // The plans kept in another program's task: its resource folder.
  explicit TAnalysisPlans(std::string resourceFolder) : folder_(std::move(resourceFolder)) {}

  TAnalysisPlan &Add();
  void Clear() { plans_.clear(); }
  int Count() const { return static_cast<int>(plans_.size()); }
  TAnalysisPlan &Items(int index) const { return *plans_.at(static_cast<std::size_t>(index)); }
  void Delete(int index);
  // Exact comparison; -1 when none.
  int IndexOfName(const std::string &name) const;
  std::string FileName() const;
  // A missing file leaves the list as it is.
  void LoadFromFile();
  // Replaces the file (temporary file, then rename).
  void SaveToFile() const;
  std::string SaveToText() const;
  void LoadFromText(const std::string &text);

private:
  std::string folder_;
  std::vector<std::unique_ptr<TAnalysisPlan>> plans_;
};

inline constexpr const char *PlanListCaption = "分析模板";
inline constexpr const char *PlanInputCaption = "分析方案";
inline constexpr const char *PlanInputPrompt = "分析方案名称";
inline constexpr const char *PlanExistsText = "已存在!";

// The rules of the plan dialog without a window: its own copy of the
// task's plans, read when it opens and written only by Confirm.
class TAnalysisPlanListModel {
public:
  explicit TAnalysisPlanListModel(taskmodel::TTask &task);

  TAnalysisPlans &Plans() { return plans_; }
  std::vector<std::string> Names() const;
  int Selected = -1;
  // The range dialog without its extra buttons; true when confirmed.
  std::function<bool(TFilterOption &option)> EditOption;
  std::function<bool(const std::string &question)> AskYesNo;

  // The input box's check: raises the name in double quotes and
  // PlanExistsText when a plan other than `own` (-1: none) bears it.
  void CheckName(const std::string &name, int own = -1) const;
  // "增加" after the input box: an empty trimmed name does nothing; the
  // plan stays only when its range dialog is confirmed.
  bool Add(const std::string &name);
  // "删除", "编辑" and "重命名" on the selected plan.
  bool Delete();
  bool Edit();
  bool Rename(const std::string &name);
  // "确定": the plans file replaced.
  void Confirm() const { plans_.SaveToFile(); }

private:
  TAnalysisPlans plans_;
};

} // namespace analysis
