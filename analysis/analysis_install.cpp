/*
 * Connects the analyses to the workbook. InstallAnalysis hands over one builder and one init-plan
 * source, and stores in the OLAP and compare classes the functions that create their sheets. On a
 * refresh the builder reaches the calculation through the task's unit report, lays out, computes
 * and sorts as the report's kind and areas ask, and answers what is left for the sheet to do. The
 * OLAP, area and list calculations receive a callback to SelectedUnitRecords instead of a finished
 * list, so the selection is read when they ask for it.
 */
#include "analysis/analysis_install.h"

#include "analysis/areas/fxq_calc.h"
#include "analysis/areas/sort_areas.h"
#include "analysis/filters/filter_library.h"
#include "analysis/filters/filter_option.h"
#include "analysis/floating/float_report.h"
#include "analysis/initplans/init_plan_rows.h"
#include "analysis/initplans/init_plan_source.h"
#include "analysis/lists/list_calc.h"
#include "analysis/olap/compare_analysis.h"
#include "analysis/olap/olap_build.h"
#include "analysis/olap/olap_definition.h"
#include "calc/task/task_calc.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

// An explicit selection wins and is returned as it stands, widened to long; the unit table is
// consulted only when nothing is selected. An empty result can mean no unit report, a closed table
// or no record for the current unit, and the caller cannot tell which.
std::vector<long> SelectedUnitRecords(taskmodel::TTask &task, calc::TTaskCalc &calc) {
  std::vector<int> selected;
  taskmodel::Messenger().GetSelectedUnits(selected);
  if (!selected.empty())
    return std::vector<long>(selected.begin(), selected.end());
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *table = units ? calc.Tables().TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return {};
  taskmodel::TRpDataset &records = table->Table();
  // Made before the tag and the position change, so its lifetime spans both. It ends only after
  // the return value is built, so RecNo still reads the record just found.
  taskmodel::TRpPositionScope keep(records);
  records.SetTag(taskmodel::MainIndexTag);
  const taskmodel::TTaskContext &context = task.Context();
  // The key is looked up in whichever index is active, so the main index must be set before this.
  if (!records.Seek(
          context.MakeRecordKey(context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype)))
    return {};
  return {records.RecNo()};
}

calc::TTaskCalc *CalcOfTask(taskmodel::TTask &task) {
  // A dynamic_cast of a null pointer gives null, so a missing unit report and one that is no
  // TCalcReport both end as nullptr.
  auto *report =
      dynamic_cast<calc::TCalcReport *>(taskmodel::FileReportOf(task, task.UnitReportName));
  return report ? report->Calc() : nullptr;
}

namespace {

// The dynamic analyses' sheets, built over the units the range and the
// workbook's selection choose.
void InstallDynamicSheetBuilders() {
  // A kind without a registered class is skipped silently.
  if (TdynamicAnalyseClass *olap = DynamicAnalyseClasses().ClassOfKind(OlapKindWord))
    olap->CreateReport = [](taskmodel::TTask &task,
                            TdynamicAnalyseObj &object) -> taskmodel::TReport * {
      calc::TTaskCalc *calc = CalcOfTask(task);
      auto *analysis = dynamic_cast<TOlapAnalyseObj *>(&object);
      if (!calc || !analysis)
        return nullptr;
      // The callback holds the task by reference and the calculation by pointer, so it must not be
      // called once either is gone.
      return AddOlapSheet(*calc, *analysis, nullptr,
                          [&task, calc] { return SelectedUnitRecords(task, *calc); });
    };
  if (TdynamicAnalyseClass *compare = DynamicAnalyseClasses().ClassOfKind(CompareKindWord))
    compare->CreateReport = [](taskmodel::TTask &task,
                               TdynamicAnalyseObj &object) -> taskmodel::TReport * {
      calc::TTaskCalc *calc = CalcOfTask(task);
      auto *analysis = dynamic_cast<TCompareAnalyse *>(&object);
      return calc && analysis ? AddCompareSheet(*calc, *analysis, nullptr) : nullptr;
    };
}

} // namespace

// Each step looks up the calculation for itself and is skipped without one, so a task with no
// calculation gets Recalculate.
sheet::model::TAnalysisRefresh TAnalysisBuilder::Refresh(taskmodel::TTask &task,
                                                         taskmodel::TReport &report,
                                                         lib::IProgress *progress) {
  // A floating table is laid out afresh as a fixed one, then computed as
  // such.
  bool rebuilt = false;
  if (report.Kind == taskmodel::rkFloatCalc)
    if (calc::TTaskCalc *calc = CalcOfTask(task))
      rebuilt = RefreshFloatReport(*calc, report);
  // The kind is read again here instead of in an else branch, so a report that the step above
  // turned into rkFormatCalc is computed in the same call.
  if (report.Kind == taskmodel::rkFormatCalc && !report.AnalysisAreas.empty())
    if (calc::TTaskCalc *calc = CalcOfTask(task))
      CalcFxqReport(
          *calc, report, [&task, calc] { return SelectedUnitRecords(task, *calc); }, progress);
  // Sorted on the values just computed.
  if (HasSortAreas(report))
    if (calc::TTaskCalc *calc = CalcOfTask(task)) {
      // Lives to the end of the block, so it covers both the calculation and the sort that reads
      // its values.
      auto cells = task.Context().WithValuesInCells(true);
      calc->CalculateReport(report);
      SortAnalyseTable(report);
    }
  // Comes after the computing and sorting, so a rebuilt table is reported only once its values are
  // in place.
  if (rebuilt)
    return sheet::model::TAnalysisRefresh::Rebuilt;
  if (report.Kind == taskmodel::rkList)
    if (calc::TTaskCalc *calc = CalcOfTask(task)) {
      CalcListAnalysis(
          *calc, report, calc->Tables().OpenListTable(report, true),
          [&task, calc] { return SelectedUnitRecords(task, *calc); }, progress);
      return sheet::model::TAnalysisRefresh::Done;
    }
  return sheet::model::TAnalysisRefresh::Recalculate;
}

bool TAnalysisBuilder::DeleteDynamicAnalysis(taskmodel::TTask &task, taskmodel::TReport &report) {
  TdynamicAnalyseObjs &objects = TaskDynamicAnalyses(task);
  // Sheets are matched by address, and the loop goes on after a match, so no object in the task's
  // list keeps pointing at this one.
  for (int i = 0; i < objects.Count(); ++i)
    if (objects.ObjAt(i).BuiltReport == &report)
      objects.ObjAt(i).BuiltReport = nullptr;
  return false;
}

void InstallAnalysis() {
  InstallFilterOptions();
  InstallFilterLibrary();
  InstallDynamicAnalyses();
  InstallCompareAnalyses();
  // Must follow the installs above, since it can only fill in classes that are already registered.
  InstallDynamicSheetBuilders();
  taskmodel::RegisterAnalysisTableKeys(ListTableKeys);
  // Static because only its address is handed over: the object has to outlive this call, as does
  // the init-plan source below.
  static TAnalysisBuilder builder;
  sheet::model::SetAnalysisBuilder(&builder);
  InstallInitPlans();
  static TInitPlanSource plans;
  sheet::model::SetInitPlanSource(&plans);
}

} // namespace analysis
