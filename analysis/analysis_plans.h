// Analysis plans: named, saved filter options a clerk takes over into any
// analysis. The task's plans live in "_resource\AnalysisPlans.SYS", one ";"
// name=value text: count, then Plan0, Plan1, ... each a nested text of name
// and FilterOption (the option's own text). Each dialog that uses plans
// reads the file into its own list when it opens; the file is written only
// when a plan dialog is confirmed or a plan is saved from the range dialog.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/filter_option.h"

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
  explicit TAnalysisPlans(taskmodel::TTask &task) : task_(task) {}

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
  taskmodel::TTask &task_;
  std::vector<std::unique_ptr<TAnalysisPlan>> plans_;
};

} // namespace analysis
