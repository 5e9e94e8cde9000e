/*
 * Keeps a report's initialisation plans and moves them to and from text. A plan is a list of
 * name=value lines: the base class writes and reads the common ones, then calls WriteOwnKeys or
 * ReadOwnKeys for those of the plan's type. When reading, the "type" line is looked up in the one
 * registry behind InitPlanClasses, whose maker builds an empty plan that then loads itself. Types
 * must therefore be registered before any text is read.
 */
#include "analysis/initplans/init_plans.h"

#include <algorithm>

#include "calc/task/task_calc.h"
#include "common/text/name_value_text.h"
#include "common/text/quoted_text.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/report_files/report_constants.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"

namespace analysis {

namespace {

constexpr const char *kPlanLineBreak = "\r\n";
// These arrays are indexed by the enumeration values, so their order must follow TInitPlanWhen.
// The words stand in saved plans: renaming one makes LoadFromText miss that occasion.
const char *const kWhenWords[] = {"wNewUser", "wrptChange", "WManual"};
const char *const kWhenTexts[] = {"新增报表户时", "切换到本表时", "手工添加"};
const char *const kUnitWords[] = {"whenBasic", "whenHuizong", "whenAll"};

} // namespace

// The line break goes before a line, and only when text already holds something, so the first line
// has none in front.
void AddPlanValue(std::string &text, std::string_view name, std::string_view value) {
  // "/" joins the plans of a report and "'" opens a quote for that join:
  // either one left bare would cut the plan apart when it is read back.
  const bool quoted = value.find_first_of("\r\n=/'") != std::string_view::npos ||
                      (!value.empty() && value.front() == '"');
  if (!text.empty())
    text += kPlanLineBreak;
  text.append(name);
  text += '=';
  text += quoted ? common::QuoteText(value) : std::string(value);
}

std::string PlanValue(std::string_view text, std::string_view name) {
  std::string value;
  common::GetTextValue(text, name, value, kPlanLineBreak, "=");
  return value;
}

// --- The base ------------------------------------------------------------------------------

std::string TinitplaDataPlan::SaveToText() const {
  std::string text;
  AddPlanValue(text, "type", TypeName());
  std::string when;
  // The list starts with a comma, as in ",wNewUser,WManual"; on reading, an empty piece matches no
  // word and does no harm.
  for (int w = wNewUser; w <= WManual; ++w)
    if (RunsOn(static_cast<TInitPlanWhen>(w)))
      when += std::string(",") + kWhenWords[w];
  AddPlanValue(text, "when", when);
  AddPlanValue(text, "whenbbh", kUnitWords[std::min<int>(WhenBbh, whenAll)]);
  AddPlanValue(text, "rptchangedataexists", RptChangeDataExists ? "true" : "false");
  WriteOwnKeys(text);
  return text;
}

void TinitplaDataPlan::LoadFromText(std::string_view text) {
  if (PlanValue(text, "type") != TypeName())
    throw rtl::Exception(ClassName() + "can not load type!");
  // Each occasion is one bit: "wNewUser,WManual" sets bits 0 and 2, giving 5. Unknown words are
  // ignored, but a plan left with no occasion at all raises below.
  std::uint8_t when = 0;
  for (const std::string &piece : common::SplitToArray(PlanValue(text, "when"), ","))
    for (int w = wNewUser; w <= WManual; ++w)
      if (gbk::SameText(rtl::Trim(piece), kWhenWords[w]))
        when = static_cast<std::uint8_t>(when | (1u << w));
  // A word other than the three serves every unit, as a missing one does.
  const std::string units = PlanValue(text, "whenbbh");
  std::uint8_t whenBbh = whenAll;
  for (std::uint8_t u = whenBasic; u <= whenAll; ++u)
    if (gbk::SameText(units, kUnitWords[u]))
      whenBbh = u;
  When = when;
  WhenBbh = whenBbh;
  if (When == 0)
    throw rtl::Exception(ClassName() + " has no whentype!");
  RptChangeDataExists = PlanValue(text, "rptchangedataexists") == "true";
  ReadOwnKeys(text);
}

// Type "0" fits whenBasic and "9" fits whenHuizong; any other type is served only by whenAll.
// SaveToText and LoadFromText do not apply this test, so a plan's FillRows has to ask for it, as
// the one for typed rows does.
bool TinitplaDataPlan::AppliesToUnitType(std::string_view unitType) const {
  return WhenBbh == whenAll || (unitType == "0" && WhenBbh == whenBasic) ||
         (unitType == "9" && WhenBbh == whenHuizong);
}

void TinitplaDataPlan::NotifyRowAdded(TInitPlanRun &run) const {
  if (!run.RowAdded)
    return;
  taskmodel::TReportTable *table = run.Calc.Tables().TableOf(run.Report);
  if (!table || !table->IsOpen()) {
    run.RowAdded();
    return;
  }
  taskmodel::TRpDataset &records = table->Table();
  // The callback may move the table's cursor, so the record number is taken before and restored
  // after, also when the callback raises. With no open table there is no place to keep.
  const long recNo = records.RecordNumber();
  try {
    run.RowAdded();
  } catch (...) {
    records.GotoRecNo(recNo);
    throw;
  }
  records.GotoRecNo(recNo);
}

void AssignInitPlan(TinitplaDataPlan &target, const TinitplaDataPlan &source) {
  if (target.TypeName() != source.TypeName())
    throw rtl::Exception("can not assign to " + target.ClassName());
  // Copying by way of the text carries the type's own keys along without a copy routine for each
  // type. It also applies the checks of loading, so a source without an occasion raises.
  target.LoadFromText(source.SaveToText());
}

std::string InitPlanWhenText(const TinitplaDataPlan &plan) {
  std::string text;
  for (int w = wNewUser; w <= WManual; ++w)
    if (plan.RunsOn(static_cast<TInitPlanWhen>(w)))
      text += (text.empty() ? "" : ",") + std::string(kWhenTexts[w]);
  return text;
}

// --- The registry --------------------------------------------------------------------------

void TinitplaDataPlanClasses::Register(TInitPlanMaker maker) {
  // The sample is made only to learn its type word and class name, and is dropped on return.
  const std::unique_ptr<TinitplaDataPlan> sample = maker();
  if (FindByType(sample->TypeName()))
    throw rtl::Exception(sample->ClassName() + " already exists!");
  makers_.emplace_back(sample->TypeName(), std::move(maker));
}

const TInitPlanMaker *TinitplaDataPlanClasses::FindByType(std::string_view type) const {
  // The result points into makers_, so it should be used before another Register changes the list.
  for (const auto &[word, maker] : makers_)
    if (gbk::SameText(word, type))
      return &maker;
  return nullptr;
}

TinitplaDataPlanClasses &InitPlanClasses() {
  static TinitplaDataPlanClasses classes;
  return classes;
}

// --- The plans of a report -----------------------------------------------------------------

TinitplaDataPlan &TinitplaDataPlans::Add(std::unique_ptr<TinitplaDataPlan> plan) {
  plans_.push_back(std::move(plan));
  return *plans_.back();
}

TinitplaDataPlan *TinitplaDataPlans::AddFromText(std::string_view text) {
  const TInitPlanMaker *maker = InitPlanClasses().FindByType(PlanValue(text, "type"));
  if (!maker)
    return nullptr;
  // The plan joins the list only after its text has loaded, so a raise leaves the list as it was.
  std::unique_ptr<TinitplaDataPlan> plan = (*maker)();
  plan->LoadFromText(text);
  return &Add(std::move(plan));
}

void TinitplaDataPlans::Delete(std::size_t index) {
  if (index < plans_.size())
    plans_.erase(plans_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TinitplaDataPlans::Assign(const TinitplaDataPlans &other) {
  // The copies are built aside and swapped in at the end: if one raises, the old plans remain, and
  // assigning a list to itself works. Plans of unregistered types are left out.
  std::vector<std::unique_ptr<TinitplaDataPlan>> copies;
  for (const auto &plan : other.plans_) {
    const TInitPlanMaker *maker = InitPlanClasses().FindByType(plan->TypeName());
    if (!maker)
      continue;
    std::unique_ptr<TinitplaDataPlan> copy = (*maker)();
    AssignInitPlan(*copy, *plan);
    copies.push_back(std::move(copy));
  }
  plans_ = std::move(copies);
}

void TinitplaDataPlans::LoadFromInitData(std::string_view initData) {
  // The old plans go first, so a text that raises leaves only the plans read before it.
  plans_.clear();
  for (const std::string &text : taskmodel::ParseInitData(initData))
    AddFromText(text);
}

std::string TinitplaDataPlans::InitDataText() const {
  std::vector<std::string> texts;
  for (const auto &plan : plans_)
    texts.push_back(plan->SaveToText());
  return taskmodel::InitDataText(texts);
}

std::vector<TinitplaDataPlan *> TinitplaDataPlans::PlansOf(TInitPlanWhen occasion) const {
  std::vector<TinitplaDataPlan *> plans;
  // Occasions are kept as bits of an 8-bit set, so a number above 7 has no bit to test. The
  // pointers returned stay owned by this list and last only as long as their plans in it.
  if (occasion > 7)
    return plans;
  for (const auto &plan : plans_)
    if (plan->RunsOn(occasion))
      plans.push_back(plan.get());
  return plans;
}

// --- URL plans -----------------------------------------------------------------------------

void TinitplaDataPlan_URL::WriteOwnKeys(std::string &text) const {
  AddPlanValue(text, "datasource", Datasource);
  AddPlanValue(text, "options", Options);
  AddPlanValue(text, "mapping", Mapping);
  AddPlanValue(text, "IsBiSource", IsBiSource ? "true" : "false");
}

void TinitplaDataPlan_URL::ReadOwnKeys(std::string_view text) {
  Datasource = PlanValue(text, "datasource");
  Options = PlanValue(text, "options");
  Mapping = PlanValue(text, "mapping");
  // Anything but the exact word "true", a missing line included, reads as false.
  IsBiSource = PlanValue(text, "IsBiSource") == "true";
}

void TinitBasicDataPlan_URL::WriteOwnKeys(std::string &text) const {
  AddPlanValue(text, "datasource", Datasource);
  AddPlanValue(text, "options", Options);
  AddPlanValue(text, "mapping", Mapping);
  // "rect" stands between the base type's lines, which is why they are written out here instead of
  // calling the base. Reading goes by name, so there the base can take its four and leave "rect"
  // to this class.
  AddPlanValue(text, "rect", Rect);
  AddPlanValue(text, "IsBiSource", IsBiSource ? "true" : "false");
}

void TinitBasicDataPlan_URL::ReadOwnKeys(std::string_view text) {
  TinitplaDataPlan_URL::ReadOwnKeys(text);
  Rect = PlanValue(text, "rect");
}

} // namespace analysis
