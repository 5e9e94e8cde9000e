/*
 * Turns a list of named filter options into nested name=value text and back, and carries out the
 * plan dialog's actions on it. Saving nests each option's text in its plan's text and that in the
 * list's; loading unpacks them in the same order. Each plan keeps a reference to the list that
 * owns it, so it can remove itself. The dialog model changes its list in memory, and Selected is
 * an index into that list that each action checks or resets.
 */
#include "analysis/filters/analysis_plans.h"

#include <algorithm>

#include "common/files/file_texts.h"
#include "common/text/name_value_text.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"

namespace analysis {

// Finds itself by address, as two loaded plans may bear the same name. Delete destroys this
// object, so the method returns at once and the caller's reference is dead afterwards.
void TAnalysisPlan::Remove() {
  for (int i = 0; i < Plans.Count(); ++i)
    if (&Plans.Items(i) == this) {
      Plans.Delete(i);
      return;
    }
}

void TAnalysisPlan::LoadFromText(const std::string &text) {
  name = common::FetchParamValue(text, "name");
  Option.LoadFromText(common::FetchParamValue(text, "FilterOption"));
}

void TAnalysisPlan::SaveToText(std::string &text) const {
  common::SetParamValue(text, "name", name);
  common::SetParamValue(text, "FilterOption", Option.SaveToText());
}

TAnalysisPlan &TAnalysisPlans::Add() {
  // Each plan is a separate heap object, so references given out earlier stay valid when the
  // vector grows.
  plans_.push_back(std::make_unique<TAnalysisPlan>(*this));
  return *plans_.back();
}

void TAnalysisPlans::Delete(int index) {
  if (index >= 0 && index < Count())
    plans_.erase(plans_.begin() + index);
}

int TAnalysisPlans::IndexOfName(const std::string &name) const {
  for (std::size_t i = 0; i < plans_.size(); ++i)
    if (plans_[i]->name == name)
      return static_cast<int>(i);
  return -1;
}

TAnalysisPlans::TAnalysisPlans(const taskmodel::TTask &task)
    : TAnalysisPlans(task.Paths().ResourcePath()) {}

std::string TAnalysisPlans::FileName() const {
  return folder_ + "\\AnalysisPlans.SYS";
}

std::string TAnalysisPlans::SaveToText() const {
  std::string text;
  common::SetParamValue(text, "count", std::to_string(plans_.size()));
  for (std::size_t i = 0; i < plans_.size(); ++i) {
    std::string plan;
    plans_[i]->SaveToText(plan);
    common::SetParamValue(text, "Plan" + std::to_string(i), plan);
  }
  return text;
}

void TAnalysisPlans::LoadFromText(const std::string &text) {
  Clear();
  // The entries split once and read in their order: linear in the text.
  const common::TTextEntryIndex entries(text, ";", "=");
  int count = 0;
  if (!rtl::TryStrToInt(rtl::Trim(entries.Fetch("count")), count))
    count = 0;
  // Every plan item takes at least "PlanN=" in the text: a damaged count
  // cannot make more plans than the text could hold.
  count = static_cast<int>(std::min<long long>(count, static_cast<long long>(text.size() / 6)));
  // A text of 60 bytes allows at most 10 plans, whatever its count says; a negative count passes
  // the limit but runs no round.
  for (int i = 0; i < count; ++i)
    Add().LoadFromText(entries.Fetch("Plan" + std::to_string(i)));
}

void TAnalysisPlans::LoadFromFile() {
  if (fs::FileExists(FileName()))
    LoadFromText(common::LoadFileText(FileName()));
}

void TAnalysisPlans::SaveToFile() const {
  fs::ForceDirectories(folder_);
  common::SaveFileText(SaveToText(), FileName());
}

TAnalysisPlanListModel::TAnalysisPlanListModel(taskmodel::TTask &task) : plans_(task) {
  plans_.LoadFromFile();
}

std::vector<std::string> TAnalysisPlanListModel::Names() const {
  std::vector<std::string> names;
  for (int i = 0; i < plans_.Count(); ++i)
    names.push_back(plans_.Items(i).name);
  return names;
}

void TAnalysisPlanListModel::CheckName(const std::string &name, int own) const {
  const int index = plans_.IndexOfName(name);
  if (index >= 0 && index != own)
    throw rtl::Exception("\"" + name + "\"" + PlanExistsText);
}

bool TAnalysisPlanListModel::Add(const std::string &name) {
  if (rtl::Trim(name).empty())
    return false;
  CheckName(name);
  // The plan joins the list before its options are edited; a refused edit, or no EditOption at
  // all, takes it out again below.
  TAnalysisPlan &plan = plans_.Add();
  plan.SetName(name);
  if (EditOption && EditOption(plan.Option)) {
    Selected = plans_.Count() - 1;
    return true;
  }
  plan.Remove();
  return false;
}

bool TAnalysisPlanListModel::Delete() {
  if (Selected < 0 || Selected >= plans_.Count())
    return false;
  const std::string question = "确定要删除\"" + plans_.Items(Selected).name + "\"吗?";
  if (AskYesNo && !AskYesNo(question))
    return false;
  plans_.Delete(Selected);
  // Keeps the index in range: after deleting the last of three plans, min(2, 1) selects index 1;
  // after deleting the only plan, min(0, -1) gives -1, no selection.
  Selected = std::min(Selected, plans_.Count() - 1);
  return true;
}

bool TAnalysisPlanListModel::Edit() {
  if (Selected < 0 || Selected >= plans_.Count() || !EditOption)
    return false;
  return EditOption(plans_.Items(Selected).Option);
}

bool TAnalysisPlanListModel::Rename(const std::string &name) {
  if (Selected < 0 || Selected >= plans_.Count() || rtl::Trim(name).empty())
    return false;
  // Passing its own index lets a plan keep its present name without clashing with itself.
  CheckName(name, Selected);
  plans_.Items(Selected).SetName(name);
  return true;
}

} // namespace analysis
