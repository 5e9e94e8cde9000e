/*
 * Unpacks a report's stored initialization text into a list of entries, lets them be added, moved
 * and deleted, and packs the list again on Confirm(). An entry holds either a plan object or, when
 * the type is unknown or the text cannot be read, the stored text; the other methods tell the two
 * apart by whether Plan is set. Plans are given the report on loading and on Add(), as a
 * code-group plan needs it to describe itself.
 */
#include "analysis/initplans/init_plan_list.h"

#include "analysis/initplans/init_plan_codes.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/report_files/report_constants.h"
#include "taskmodel/reports/report.h"

namespace analysis {

namespace {

// Plans that name the report's cells in their description look them up
// in it.
void GiveReport(TinitplaDataPlan &plan, const taskmodel::TReport &report) {
  // Other plan types pass through untouched. The pointer is not owned, so the report must outlive
  // the plan.
  if (auto *codes = dynamic_cast<TinitplaDataPlan_CODEGROUP *>(&plan))
    codes->Report = &report;
}

} // namespace

std::vector<std::string> OfferedInitPlanTypes(const taskmodel::TReport &report) {
  std::vector<std::string> types;
  const TinitplaDataPlanClasses &classes = InitPlanClasses();
  // The limit counts registered types before the "basic" test, so the result can be shorter than
  // three.
  for (std::size_t i = 0; i < classes.Count() && i < 3; ++i) {
    const std::string type = classes.MakeAt(i)->TypeName();
    const bool basic = rtl::LowerCase(type.substr(0, 5)) == "basic";
    // Offers a type when exactly one side is true. For "_codegroup" the prefix is "_code", so
    // basic is false and the type passes for a planar report only.
    if (basic != (report.Kind == taskmodel::rkPlanar))
      types.push_back(type);
  }
  return types;
}

TInitPlanListModel::TInitPlanListModel(taskmodel::TReport &report) : Report(report) {
  for (const std::string &text : taskmodel::ParseInitData(report.InitData)) {
    TEntry entry;
    if (const TInitPlanMaker *maker = InitPlanClasses().FindByType(PlanValue(text, "type"))) {
      entry.Plan = (*maker)();
      try {
        entry.Plan->LoadFromText(text);
      } catch (const rtl::Exception &error) {
        // A text its type cannot read is kept as it stands.
        entry.Plan.reset();
        // The entry is not in the list yet, so size + 1 is its number counted from 1.
        notes_.push_back("第" + std::to_string(entries_.size() + 1) + PlanKeptUnreadText +
                         error.Message);
      }
    }
    if (entry.Plan)
      GiveReport(*entry.Plan, report);
    else
      entry.Text = text;
    entries_.push_back(std::move(entry));
  }
}

std::vector<std::string> TInitPlanListModel::Columns(std::size_t index) const {
  // at() throws for an index past the end, as in PlanAt(), whereas Delete() and Move() ignore one.
  const TEntry &entry = entries_.at(index);
  const std::string number = std::to_string(index + 1);
  if (!entry.Plan)
    return {number, PlanValue(entry.Text, "type"), std::string(), std::string()};
  return {number, entry.Plan->Caption(), entry.Plan->Description(), InitPlanWhenText(*entry.Plan)};
}

TinitplaDataPlan *TInitPlanListModel::PlanAt(std::size_t index) const {
  return entries_.at(index).Plan.get();
}

void TInitPlanListModel::Add(std::unique_ptr<TinitplaDataPlan> plan) {
  if (!plan)
    return;
  GiveReport(*plan, Report);
  entries_.push_back({std::move(plan), std::string()});
}

void TInitPlanListModel::Delete(std::size_t index) {
  if (index < entries_.size())
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TInitPlanListModel::Move(std::size_t from, std::size_t to) {
  if (from >= entries_.size() || to >= entries_.size() || from == to)
    return;
  // From A, B, C, D, moving 0 to 2 gives B, C, A, D, and moving 2 to 0 gives C, A, B, D. With the
  // last index as target, the insert lands at the end of the shortened list.
  TEntry moved = std::move(entries_[from]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from));
  // Erasing shifted the target up by one when it lay below: inserting at
  // its old index then lands after it, as a drop from above should.
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
}

void TInitPlanListModel::Confirm() {
  std::vector<std::string> texts;
  for (const TEntry &entry : entries_)
    texts.push_back(entry.Plan ? entry.Plan->SaveToText() : entry.Text);
  Report.InitData = taskmodel::InitDataText(texts);
  // Set on every confirm, even when the texts come out the same.
  Report.DefinitionChanged = true;
}

} // namespace analysis
