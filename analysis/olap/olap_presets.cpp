/*
 * Builds ready-made analysis definitions for a task. Each preset obtains its definition from
 * NewOlapAnalysis or from another preset, adds dimensions, and then sets the range through the
 * filter option that OlapRange exposes. Range fields a preset does not assign keep what the new
 * object came with. The caller receives sole ownership of the result.
 */
#include "analysis/olap/olap_presets.h"

#include "analysis/areas/indicator_rules.h"
#include "analysis/filters/filter_option.h"
#include "analysis/olap/olap_definition.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"
#include "taskmodel/text/period_codes.h"

namespace analysis {

namespace {

// The selection's summary kinds as the analysis's methods.
std::uint8_t OlapMethodOfSummary(std::uint8_t summary) {
  // Codes without a case, such as 0 or 5, fall back to the sum, so every input yields a method.
  switch (summary) {
  case 1:
    return taskmodel::cmAverage;
  case 2:
    return taskmodel::cmCount;
  case 3:
    return taskmodel::cmMax;
  case 4:
    return taskmodel::cmMin;
  case 8:
    return taskmodel::cmPercent;
  default:
    return taskmodel::cmSum;
  }
}

// The cast to a reference throws std::bad_cast on a mismatch, so the presets need an analysis
// whose filter option is a TFilterOption.
TFilterOption &OlapRange(TOlapAnalyseObj &olap) {
  return dynamic_cast<TFilterOption &>(*olap.FilterOption());
}

} // namespace

std::unique_ptr<TOlapAnalyseObj> NewOlapAnalysis(taskmodel::TTask &task) {
  auto olap = std::make_unique<TOlapAnalyseObj>(task);
  olap->Name = task.Reports().UniqueRptName("OLAP_");
  std::vector<std::unique_ptr<taskmodel::TZb>> selected;
  SelectedCellsAsIndicators(task, selected, MakeRuleSet("%IN"));
  // The first cell of a name wins: if one name comes first as a sum and again as a maximum, only
  // the sum stays. An empty selection leaves the analysis without indicators and raises no error
  // here.
  for (const auto &zb : selected) {
    bool listed = false;
    for (const auto &known : olap->Indicators)
      listed = listed || known->zbname == zb->Name;
    if (!listed)
      olap->AddIndicator(zb->Name, zb->Caption, OlapMethodOfSummary(zb->Method));
  }
  return olap;
}

std::unique_ptr<TOlapAnalyseObj> DefineLowerUnitOlap(taskmodel::TTask &task) {
  auto olap = NewOlapAnalysis(task);
  olap->AddSpecialDimension(2);
  OlapRange(*olap).BBhRange = brDirectNodeofRoot;
  OlapRange(*olap).BtypeOption = BoAllUser;
  return olap;
}

std::unique_ptr<TOlapAnalyseObj> DefinePeriodOlap(taskmodel::TTask &task) {
  auto olap = NewOlapAnalysis(task);
  olap->AddSpecialDimension(3);
  TFilterOption &range = OlapRange(*olap);
  range.BBhRange = brSelected;
  range.BtypeOption = BoAllUser;
  const int kind = task.BbqKind;
  if (kind == taskmodel::Pro_Type_year || kind == taskmodel::Pro_Type_Week ||
      kind == taskmodel::Pro_Type_YWeek) {
    range.BBQOption.SelectOption = bsAllBBQ;
  } else {
    // These settings form a chain: SelectOption defers to CustomOption, which defers to
    // SpecialOption, so all three are set together.
    range.BBQOption.SelectOption = bsCustomBBQ;
    range.BBQOption.CustomOption = cbSpecial;
    range.BBQOption.SpecialOption =
        kind == taskmodel::Pro_Type_10Days || kind == taskmodel::Pro_Type_Day ? sbThisMonth
                                                                              : sbThisYear;
  }
  return olap;
}

std::unique_ptr<TOlapAnalyseObj> DefinePastYearsOlap(taskmodel::TTask &task) {
  // Tested before NewOlapAnalysis runs, so only one definition is built for a yearly task.
  if (task.BbqKind == taskmodel::Pro_Type_year)
    return DefinePeriodOlap(task);
  auto olap = NewOlapAnalysis(task);
  olap->AddSpecialDimension(5);
  OlapRange(*olap).BBQOption.SelectOption = bsAllBBQ;
  OlapRange(*olap).BtypeOption = boBasicUser;
  return olap;
}

std::unique_ptr<TOlapAnalyseObj> DefineBbqOlap(taskmodel::TTask &task) {
  auto olap = NewOlapAnalysis(task);
  for (int part = 1; part <= 3; ++part) {
    const std::string title = taskmodel::BbqPartTitle(task.BbqKind, part);
    // A part without a title is skipped but numbering does not close up: with titles for 1 and 3
    // only, the dimensions are t(1) and t(3).
    if (!title.empty())
      olap->AddDimension("t(" + std::to_string(part) + ")", title);
  }
  TFilterOption &range = OlapRange(*olap);
  range.BBQOption.SelectOption = bsAllBBQ;
  range.BBhRange = brSelected;
  range.BtypeOption = BoAllUser;
  return olap;
}

} // namespace analysis
