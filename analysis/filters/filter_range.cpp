/*
 * Keeps an analysis option as loose dialog fields and writes it back once its checks pass. The
 * constructor takes the task's periods, loads the plans and lets Load fill the fields; the pages
 * then change those fields directly. Accept tests the condition and the period ends first, then
 * updates the named filter and calls WriteTo on the edited option. ApplyTo and SaveAsPlan send the
 * same fields through WriteTo to other reports and to a plan, while TakePlan goes the other way
 * through Load. The condition is compiled against the report that OptionSourceReport finds from
 * the option's owner.
 */
#include "analysis/filters/filter_range.h"

#include <algorithm>

#include "analysis/filters/filter_library.h"
#include "analysis/filters/filter_walk.h"
#include "analysis/lists/list_objects.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/text/period_relations.h"

namespace analysis {

namespace {

const taskmodel::TanalyseListObj *ListOwnerOf(const TFilterOption &option) {
  return dynamic_cast<const taskmodel::TanalyseListObj *>(option.Owner);
}

// Null when the report has no analysis object or its option is of another type; ApplyTo passes
// over such reports.
TFilterOption *ReportFilterOption(taskmodel::TReport &report) {
  return report.AnalyseObj ? dynamic_cast<TFilterOption *>(report.AnalyseObj->FilterOption())
                           : nullptr;
}

// The code moved by the count; the base itself when the move leaves the
// codes the kind can hold.
std::string ShiftedPeriod(const std::string &base, int kind, int shift) {
  if (shift == 0)
    return base;
  std::string code = taskmodel::ShiftBbq(base, kind, shift);
  return code.empty() ? base : code;
}

} // namespace

// A null owner, an owner of another kind or an empty source name leads to the unit report. A name
// that is set goes to ReportNamed and its answer is final, with no second try at the unit report.
taskmodel::TReport *OptionSourceReport(IFilterSource &filters, const TFilterOption &option) {
  std::string source;
  if (const auto *list = ListOwnerOf(option))
    source = list->PlanarRpf;
  else if (const auto *area = dynamic_cast<const taskmodel::TFXQ *>(option.Owner))
    source = area->exprpf;
  return source.empty() ? filters.UnitReport() : filters.ReportNamed(source);
}

// The variable-length caption has to stay last, because Pages drops the last entry when that page
// is hidden.
const std::vector<std::string> &TAnalyseRangeModel::PageCaptions() {
  static const std::vector<std::string> pages = {"报表期设定", "过滤条件", "作用范围", "报表户类型",
                                                 "变长表数据选择"};
  return pages;
}

const std::vector<std::string> &TAnalyseRangeModel::PeriodWords() {
  static const std::vector<std::string> words = {"当前报表期", "全部报表期", "选择若干期",
                                                 "自由设定"};
  return words;
}

const std::vector<std::uint8_t> &TAnalyseRangeModel::RangeOrder() {
  static const std::vector<std::uint8_t> order = {brAllBBH, brDirectNodeofRoot, brSelected,
                                                  brAllsubNodesofCurrentNode,
                                                  brSubNodesOfCurrentNode};
  return order;
}

// The order matters: SourceReport reads task_ and option_, and Load sizes Fixed by env_.List, so
// these members must be set before the body runs.
TAnalyseRangeModel::TAnalyseRangeModel(IRangeTask &task, TFilterOption &option, TMode mode)
    : task_(task), option_(option), mode_(mode), env_(task.Periods()),
      plans_(std::make_unique<TAnalysisPlans>(task.ResourceFolder())) {
  // The unit-list report is never a variable-length table.
  const taskmodel::TReport *source = SourceReport();
  showsPlanar_ = source && source->IsPlanar();
  plans_->LoadFromFile();
  Load(option);
}

// The reference is bound to *own before the pointer moves into own_. The move leaves the task
// object where it is, so task_ stays valid. As own_ is declared first it is destroyed last, after
// the members built from the task.
TAnalyseRangeModel::TAnalyseRangeModel(std::unique_ptr<IRangeTask> own, TFilterOption &option,
                                       TMode mode)
    : TAnalyseRangeModel(*own, option, mode) {
  own_ = std::move(own);
}

TAnalyseRangeModel::TAnalyseRangeModel(taskmodel::TTask &task, calc::TTaskCalc &calc,
                                       TFilterOption &option, TMode mode)
    : TAnalyseRangeModel(std::make_unique<TTaskRangeSource>(task, calc), option, mode) {}

TAnalyseRangeModel::~TAnalyseRangeModel() = default;

std::vector<std::string> TAnalyseRangeModel::Pages() const {
  std::vector<std::string> pages = PageCaptions();
  if (!showsPlanar_)
    pages.pop_back();
  return pages;
}

// Tests each span up to, but not including, sbNone against the current period. Load uses the same
// list, so a stored span that gives no period shows as none.
std::vector<std::uint8_t> TAnalyseRangeModel::Spans() const {
  std::vector<std::uint8_t> spans;
  for (std::uint8_t span = sbThisYear; span < sbNone; ++span)
    if (!SpecialSpanPeriods(env_.Kind, env_.Current, span).empty())
      spans.push_back(span);
  return spans;
}

// The shift is applied at each call and FromBase keeps its value, so repeated calls don't move the
// period further.
std::string TAnalyseRangeModel::FromCode() const {
  return ShiftedPeriod(FromBase, env_.Kind, FromShift);
}

std::string TAnalyseRangeModel::ToCode() const {
  return ShiftedPeriod(ToBase, env_.Kind, ToShift);
}

std::string TAnalyseRangeModel::PeriodCaption(const std::string &code) const {
  return taskmodel::BbqCaption(code, env_.Kind);
}

void TAnalyseRangeModel::CheckAllPeriods(bool checked) {
  std::fill(Fixed.begin(), Fixed.end(), checked);
}

void TAnalyseRangeModel::ChooseSpan(std::uint8_t span) {
  Special = span;
  Custom = cbSpecial;
}

std::vector<std::string> TAnalyseRangeModel::FilterNames() const {
  const TFilters2 &library = task_.Filters().Library();
  std::vector<std::string> names;
  for (int i = 0; i < library.Count(); ++i)
    names.push_back(library.Items(i).name);
  return names;
}

// An unknown name is kept and Condition stays as it was. That is how a new filter is made: type a
// condition, give it a new name, and Accept adds the pair to the library.
void TAnalyseRangeModel::ChooseFilter(const std::string &name) {
  FilterName = name;
  const TFilters2 &library = task_.Filters().Library();
  if (const int i = library.IndexOfName(name); i >= 0)
    Condition = library.Items(i).zzexp;
}

// The other ranges leave Btype alone. Load assigns Range directly, so a stored unit type isn't
// replaced by these defaults.
void TAnalyseRangeModel::ClickRange(std::uint8_t range) {
  Range = range;
  if (range == brAllBBH)
    Btype = boBasicUser;
  else if (range == brDirectNodeofRoot)
    Btype = BoAllUser;
}

void TAnalyseRangeModel::Load(const TFilterOption &option) {
  const TBBQOption &b = option.BBQOption;
  // A stored value above bsCustomBBQ becomes -1, no choice; WriteTo turns -1 back into 0.
  Select = b.SelectOption <= bsCustomBBQ ? b.SelectOption : -1;
  // One flag for each period of the task. A stored period that isn't in env_.List gets no flag and
  // so drops out at the next WriteTo.
  Fixed.assign(env_.List.size(), false);
  for (std::size_t i = 0; i < env_.List.size(); ++i)
    Fixed[i] = std::find(b.FixedPeriods.begin(), b.FixedPeriods.end(), env_.List[i]) !=
               b.FixedPeriods.end();
  const std::vector<std::uint8_t> spans = Spans();
  Special =
      std::find(spans.begin(), spans.end(), b.SpecialOption) != spans.end() ? b.SpecialOption : -1;
  Custom = b.CustomOption <= cbSameBBQ ? b.CustomOption : std::uint8_t{cbFromto};
  PreBBQi = b.PreBBQi;
  FromBase = b.FromBBQ;
  ToBase = b.ToBBQ;
  // One missing end replaces both, so a half-filled range becomes the current period alone.
  if (FromBase.empty() || ToBase.empty())
    FromBase = ToBase = env_.Current;
  // Stored codes already contain earlier shifts, so counting starts at zero again.
  FromShift = ToShift = 0;
  FilterName = option.FilterName;
  Condition = option.FilterExp.zzexp;
  Range = option.BBhRange;
  Btype = option.BtypeOption;
  Planar = option.PlanarOption;
  IncludeMultiRow = option.IncludeMultiRow;
}

// Writes just the fields the dialog edits; the target's Owner and the rest of FilterExp are not
// touched. With no span chosen, sbThisYear is stored.
void TAnalyseRangeModel::WriteTo(TFilterOption &option) const {
  TBBQOption &b = option.BBQOption;
  b.SelectOption = static_cast<std::uint8_t>(Select >= 0 && Select <= bsCustomBBQ ? Select : 0);
  b.FixedPeriods.clear();
  // Fixed is public and may differ in length from the period list, hence both bounds.
  for (std::size_t i = 0; i < env_.List.size() && i < Fixed.size(); ++i)
    if (Fixed[i])
      b.FixedPeriods.push_back(env_.List[i]);
  b.CustomOption = Custom <= cbSameBBQ ? Custom : std::uint8_t{cbFromto};
  b.PreBBQi = PreBBQi;
  b.SpecialOption = static_cast<std::uint8_t>(Special >= 0 ? Special : sbThisYear);
  b.FromBBQ = FromCode();
  b.ToBBQ = ToCode();
  option.FilterName = FilterName;
  option.FilterExp.zzexp = rtl::Trim(Condition);
  option.BBhRange = Range;
  option.BtypeOption = Btype;
  option.PlanarOption = Planar;
  option.IncludeMultiRow = IncludeMultiRow;
}

std::string TAnalyseRangeModel::Accept() {
  const std::string condition = rtl::Trim(Condition);
  if (!condition.empty()) {
    taskmodel::TReport *source = SourceReport();
    if (!source)
      return "imposiable!";
    // Any result but a logical is refused with the condition, so the clerk
    // sees why the dialog stays open.
    const std::string compiled = task_.Filters().CompileQuiet(*source, condition);
    if (compiled.empty() || compiled[0] != 'L')
      return std::string(FilterInvalidText) + "\r\n" + condition;
  }
  // The ends are compared as text after their shifts, and equal ends pass. With another period
  // choice the check is skipped, even if the two ends cross.
  if (Select == bsCustomBBQ && Custom == cbFromto && FromCode() > ToCode())
    return RangeFromAfterToText;
  KeepLibraryInStep();
  WriteTo(option_);
  return std::string();
}

// An empty name or condition leaves the library as it is, so clearing the box doesn't erase the
// named filter's text.
void TAnalyseRangeModel::KeepLibraryInStep() {
  const std::string condition = rtl::Trim(Condition);
  if (FilterName.empty() || condition.empty())
    return;
  IFilterSource &filters = task_.Filters();
  TFilters2 &library = filters.Library();
  // A missing report or a failed compile gives an empty compiled text; the filter still keeps its
  // source condition.
  auto compiledOn = [&filters, &condition](taskmodel::TReport *report) {
    if (!report)
      return std::string();
    const std::string code = filters.CompileQuiet(*report, condition);
    return calc::IsFailedCompile(code) ? std::string() : code;
  };
  const int index = library.IndexOfName(FilterName);
  if (index < 0) {
    taskmodel::TReport *source = SourceReport();
    TFilter2 &filter = library.AddNew(FilterName, condition);
    filter.rpf = source ? source->Name : std::string();
    filter.hzexp = compiledOn(source);
    return;
  }
  // An existing filter is compiled on its own report, rpf, which may differ from the source Accept
  // has just tested. Equal text returns early and keeps the compiled form already held.
  TFilter2 &filter = library.Items(index);
  if (rtl::Trim(filter.zzexp) == condition)
    return;
  filter.zzexp = condition;
  filter.hzexp = compiledOn(filters.ReportNamed(filter.rpf));
}

std::vector<taskmodel::TReport *> TAnalyseRangeModel::AllAnalysisReports() const {
  return task_.AnalysisReports();
}

// The owner's own report is left out by address. Without an owner, or an owner's report, the list
// is empty.
std::vector<taskmodel::TReport *> TAnalyseRangeModel::SameGroupReports() const {
  std::vector<taskmodel::TReport *> reports;
  const taskmodel::TReport *own = option_.Owner ? option_.Owner->Report() : nullptr;
  if (!own)
    return reports;
  for (taskmodel::TReport *report : AllAnalysisReports())
    if (report != own && report->GroupName() == own->GroupName())
      reports.push_back(report);
  return reports;
}

// Writes the fields as they stand, without the checks of Accept, and reports a change just for
// reports that have an option to write.
void TAnalyseRangeModel::ApplyTo(const std::vector<taskmodel::TReport *> &reports) const {
  for (taskmodel::TReport *report : reports)
    if (TFilterOption *option = ReportFilterOption(*report)) {
      WriteTo(*option);
      task_.RangeChanged(*report);
    }
}

std::string TAnalyseRangeModel::SaveAsPlan(const std::string &name) {
  // The taken-name test uses the name as typed and comes before the blank test. A blank name that
  // isn't taken returns empty, as success does, with nothing saved.
  if (plans_->IndexOfName(name) >= 0)
    return "\"" + name + "\"" + PlanNameTakenText;
  if (rtl::Trim(name).empty())
    return std::string();
  TAnalysisPlan &plan = plans_->Add();
  plan.SetName(name);
  WriteTo(plan.Option);
  plans_->SaveToFile();
  return std::string();
}

// An index out of range changes nothing. A valid one refills the dialog fields; option_ itself
// waits for Accept.
void TAnalyseRangeModel::TakePlan(int index) {
  if (index < 0 || index >= plans_->Count())
    return;
  const TFilterOption &option = plans_->Items(index).Option;
  // The plan's own option has no owner: keep the source of this one.
  TFilterOption copy(option_.Owner);
  copy.Assign(option);
  Load(copy);
}

} // namespace analysis

namespace analysis {

std::string TTaskRangeSource::ResourceFolder() {
  return task_.Paths().ResourcePath();
}

// A listed report that has no file report, or isn't an analysis report, is left out, so the result
// holds no null pointers.
std::vector<taskmodel::TReport *> TTaskRangeSource::AnalysisReports() {
  std::vector<taskmodel::TReport *> reports;
  for (const taskmodel::TListedReport &listed : task_.Reports().ListReports(0x7C, 0))
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task_, listed.Report->Name());
        report && report->IsAnalysisReport())
      reports.push_back(report);
  return reports;
}

void TTaskRangeSource::RangeChanged(taskmodel::TReport &report) {
  report.DefinitionChanged = true;
}

} // namespace analysis
