/*
 * Builds an analysis's sheet in one pass: the indicators are expanded, a layout factory is picked
 * from the axes and run, and the finished sheet is returned or handed to the task. The expansion
 * is a local object of the build, so the factory works on the derived indicators and the defined
 * list comes back when the build function ends. AddOlapSheet runs the same build through
 * AddDynamicSheet, which checks the name first.
 */
#include "analysis/olap/olap_build.h"

#include <array>

#include "analysis/olap/olap_cross_layout.h"
#include "analysis/olap/olap_definition.h"
#include "analysis/olap/olap_list_layout.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_head_texts.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"

namespace analysis {

namespace {

bool AxisIsIndicatorAlone(const std::vector<std::string> &axis) {
  return axis.size() == 1 && rtl::UpperCase(axis[0]) == "ZB";
}

// Lays the derived comparisons out for one build and puts the defined
// indicators back on every way out.
class TOlapIndicatorExpansion {
public:
  // Each defined indicator is copied, and the copy is followed by one derived indicator per set
  // flag, in the order of `bits`. With the first two flags set, one indicator becomes three:
  // itself, a cmSum one and a cmPercent one. With Hide set as well, only the two derived ones are
  // listed.
  TOlapIndicatorExpansion(calc::TTaskCalc &calc, TOlapAnalyseObj &olap) : olap_(olap) {
    saved_ = std::move(olap.Indicators);
    olap.Indicators.clear();
    static constexpr std::array<std::uint8_t, 4> bits = {
        Olap_Greatness_LastYear, OLAP_GreateRate_LastYear, OLAP_Greateness_PreBBq,
        OLAP_GreateRate_PreBBq};
    for (const auto &defined : saved_) {
      auto first = std::make_unique<TolapZb>();
      first->Assign(*defined);
      TolapZb &base = *first;
      // A hidden base is kept alive in hidden_ because its derived indicators point to it through
      // Other. Hide without flags does not take an indicator off the list.
      if (base.Flags && base.Hide)
        hidden_.push_back(std::move(first));
      else
        olap.Indicators.push_back(std::move(first));
      for (int i = 0; i < 4; ++i) {
        if (!(base.Flags & bits[static_cast<std::size_t>(i)]))
          continue;
        auto derived = std::make_unique<TolapZb>();
        derived->Assign(base);
        derived->Other = &base;
        derived->Flags = bits[static_cast<std::size_t>(i)];
        olap.MakeDerivedIndicator(calc, *derived, i);
        derived->CalcMethod = i % 2 ? taskmodel::cmPercent : taskmodel::cmSum;
        olap.Indicators.push_back(std::move(derived));
      }
      // Cleared only after the loop, which still reads the flags; the original in saved_ keeps its
      // own.
      base.Flags = 0;
    }
  }
  // The assignment destroys the expanded list, while hidden_ goes only after this body, so hidden
  // bases outlive the indicators pointing to them.
  ~TOlapIndicatorExpansion() { olap_.Indicators = std::move(saved_); }
  TOlapIndicatorExpansion(const TOlapIndicatorExpansion &) = delete;
  TOlapIndicatorExpansion &operator=(const TOlapIndicatorExpansion &) = delete;

private:
  TOlapAnalyseObj &olap_;
  std::vector<std::unique_ptr<TolapZb>> saved_;
  std::vector<std::unique_ptr<TolapZb>> hidden_;
};

} // namespace

TOlapLayoutKind OlapLayoutKindOf(const TOlapAnalyseObj &olap) {
  if (olap.Dimensions.size() < 2)
    return TOlapLayoutKind::SingleList;
  // With "ZB" and a dimension on top and another dimension on the left, neither axis is "ZB"
  // alone, which gives Cross; with just "ZB" on top the result is NestedList.
  if (!AxisIsIndicatorAlone(olap.TopAxis) && !AxisIsIndicatorAlone(olap.LeftAxis))
    return TOlapLayoutKind::Cross;
  return TOlapLayoutKind::NestedList;
}

namespace {

std::unique_ptr<calc::TCalcReport>
BuildOlapSheet(calc::TTaskCalc &calc, TOlapAnalyseObj &olap, const taskmodel::ITextMeasure *measure,
               const std::function<std::vector<long>()> &selected) {
  const TOlapRotation rotation(olap);
  for (const auto &dimension : olap.Dimensions)
    dimension->NormalizeExpression();
  // Has to stay in scope until BuildCells is done. Being declared after the rotation, it is undone
  // before it.
  TOlapIndicatorExpansion expansion(calc, olap);
  const TOlapLayoutKind kind = OlapLayoutKindOf(olap);
  std::unique_ptr<TRpfFactory> factory;
  if (kind == TOlapLayoutKind::Cross) {
    auto cross = std::make_unique<TOlapCrossFactory>(calc, olap);
    cross->Selected = selected;
    factory = std::move(cross);
  } else {
    auto list = std::make_unique<TOlapListFactory>(calc, olap, kind == TOlapLayoutKind::NestedList);
    list->Selected = selected;
    factory = std::move(list);
  }
  factory->Measure = measure;
  factory->NewReport();
  factory->BuildCells();
  std::unique_ptr<calc::TCalcReport> sheet = factory->TakeReport();
  if (!sheet)
    return sheet;
  // A non-owning pointer to the sheet the caller receives; when no sheet was made, the previous
  // value stays.
  olap.BuiltReport = sheet.get();
  // Data cells are named by their headings: the indicator's and the
  // values' (charts and pickers show these names).
  taskmodel::NameDataCellsFromHeads(*sheet, !olap.RowIsZb);
  if (kind != TOlapLayoutKind::Cross && measure)
    AddAnalysisTitles(*olap.Task(), *sheet, olap.Title, std::string(), *measure);
  const int dims = static_cast<int>(olap.Dimensions.size());
  // Three dimensions give three fixed columns and one fixed row, or the reverse when RowIsZb is
  // set.
  sheet->FixCols = olap.RowIsZb ? 1 : dims;
  sheet->FixRows = olap.RowIsZb ? dims : 1;
  sheet->PrintOption.MultiPage = true;
  int width = 0, height = 0;
  for (int w : sheet->ColWidths)
    width += w;
  for (int h : sheet->RowHeights)
    height += h;
  sheet->PrintOption.Landscape = width > height;
  return sheet;
}

} // namespace

std::unique_ptr<calc::TCalcReport>
BuildOlapReport(calc::TTaskCalc &calc, TOlapAnalyseObj &olap,
                const taskmodel::ITextMeasure *measure,
                const std::function<std::vector<long>()> &selected) {
  return BuildOlapSheet(calc, olap, measure, selected);
}

taskmodel::TReport *
AddDynamicSheet(calc::TTaskCalc &calc, TdynamicAnalyseObj &object,
                const std::function<std::unique_ptr<calc::TCalcReport>()> &build) {
  taskmodel::TTask &task = *object.Task();
  // Tested before `build` runs, so a taken name raises while the analysis still points to its
  // earlier report.
  if (task.Reports().ReportByName(object.Name))
    throw rtl::Exception(OlapSheetNameTakenText + object.Name);
  std::unique_ptr<calc::TCalcReport> sheet = build();
  if (!sheet)
    return nullptr;
  sheet->AttachCalc(&calc);
  return &taskmodel::AddBuiltReport(task, std::move(sheet));
}

taskmodel::TReport *AddOlapSheet(calc::TTaskCalc &calc, TOlapAnalyseObj &olap,
                                 const taskmodel::ITextMeasure *measure,
                                 const std::function<std::vector<long>()> &selected) {
  return AddDynamicSheet(calc, olap, [&] { return BuildOlapSheet(calc, olap, measure, selected); });
}

} // namespace analysis
