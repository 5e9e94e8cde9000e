/*
 * Gives the runtime's filter and range dialogs their view of a design task and opens the range
 * dialog on a sheet or an area. Both entry functions find the filter option of an analysis object
 * and pass it to RunRangeDialog, which builds a TDesignRangeTask for the length of the dialog.
 * That adapter holds a TDesignFilterSource, and both read the same task by reference, so the task
 * must outlive them.
 */
#include "designer/shell/design_range_task.h"

#include "analysis/filters/filter_option.h"
#include "analysis/forms/range_forms.h"
#include "designer/common/design_boxes.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/task_side_files.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"

namespace designer::shell {

namespace {

// Gives null for a missing owner, a missing option and an option of another class alike, so
// callers need a single test.
analysis::TFilterOption *FilterOptionOf(taskmodel::TanalyseObj *owner) {
  return owner ? dynamic_cast<analysis::TFilterOption *>(owner->FilterOption()) : nullptr;
}

} // namespace

std::string CompileWithoutMessages(model::IFormulaService *formulas, taskmodel::TReport &report,
                                   const std::string &title, const std::string &text) {
  if (!formulas)
    return std::string();
  // A local guard, so it ends on every way out of the function, the rethrow included.
  const model::TQuietFormulas quiet(*formulas);
  try {
    return formulas->CompileFormula(report, title, text);
  } catch (const rtl::ECancelException &) {
    // Caught ahead of rtl::Exception so that a cancel reaches the caller instead of turning into
    // an empty formula.
    throw;
  } catch (const rtl::Exception &) {
    return std::string();
  }
}

TDesignFilterSource::TDesignFilterSource(model::TRpProject &task)
    : task_(task), formulas_(model::MakeFormulaService(task)) {}

TDesignFilterSource::~TDesignFilterSource() = default;

std::vector<analysis::TFilterOwner> TDesignFilterSource::Owners() {
  std::vector<analysis::TFilterOwner> owners;
  const model::TRPForm *info = task_.InfoSheet();
  for (int i = 0; i < task_.SheetCount(); ++i) {
    model::TRPForm *sheet = task_.Sheet(i);
    // The information sheet is taken whatever its kind, and the flag given to FilterOwnerOf tells
    // it from the others.
    if (sheet && (sheet == info || sheet->SheetKind() == model::skVarLength))
      owners.push_back(analysis::FilterOwnerOf(sheet->Report(), sheet == info));
  }
  return owners;
}

taskmodel::TReport *TDesignFilterSource::ReportNamed(const std::string &name) {
  model::TRPForm *sheet = task_.SheetByName(name);
  return sheet ? &sheet->Report() : nullptr;
}

taskmodel::TReport *TDesignFilterSource::UnitReport() {
  model::TRPForm *info = task_.InfoSheet();
  return info ? &info->Report() : nullptr;
}

std::string TDesignFilterSource::CompileQuiet(taskmodel::TReport &report, const std::string &text) {
  return CompileWithoutMessages(formulas_.get(), report, analysis::FilterEditorCaption, text);
}

analysis::TFilters2 &TDesignFilterSource::Library() {
  return task_.Filters;
}

void TDesignFilterSource::SaveLibrary() {
  model::SaveFilter2(task_);
}

analysis::TPeriodEnv TDesignRangeTask::Periods() {
  // The list is loaded before it is read. Its last entry becomes the current period, so of three
  // periods the one at index 2 is taken; with an empty list Current keeps its initial value.
  model::LoadPeriodList(task_);
  analysis::TPeriodEnv env;
  env.Kind = task_.PeriodType();
  for (int i = 0; i < task_.PeriodList.Count(); ++i)
    env.List.push_back(task_.PeriodList[i]);
  if (!env.List.empty())
    env.Current = env.List.back();
  return env;
}

std::string TDesignRangeTask::ResourceFolder() {
  return task_.TaskFolder + "_Resource";
}

std::vector<taskmodel::TReport *> TDesignRangeTask::AnalysisReports() {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task_.SheetCount(); ++i)
    if (model::TRPForm *sheet = task_.Sheet(i); sheet && sheet->IsAnalysisTable())
      reports.push_back(&sheet->Report());
  return reports;
}

void TDesignRangeTask::RangeChanged(taskmodel::TReport &report) {
  // Sheets are matched by the address of their report, so a copy of a report would mark nothing.
  for (int i = 0; i < task_.SheetCount(); ++i)
    if (model::TRPForm *sheet = task_.Sheet(i); sheet && &sheet->Report() == &report)
      sheet->SetModified(true);
}

namespace {

// "确定" of the range dialog may add a named filter to the task's library
// or change one: the library is written then, as the filter manager writes
// it, since nothing else of the design program would, and the filter the
// range names would be gone with the task's next opening.
bool RunRangeDialog(model::TRpProject &task, analysis::TFilterOption &option, QWidget *owner) {
  TDesignRangeTask range(task);
  // Taken before the dialog runs, since the dialog works on the task's own library; comparing the
  // texts afterwards avoids writing a file that did not change.
  const std::string library = task.Filters.FiltersText(true);
  const bool confirmed = analysis::forms::EditAnalyseRange(range, option, owner);
  if (confirmed && task.Filters.FiltersText(true) != library) {
    // A failed save is shown but does not undo the confirmation: the caller still gets true for
    // the range.
    try {
      model::SaveFilter2(task);
    } catch (const rtl::Exception &error) {
      designer::common::ShowErrorTopmost(error.Message);
    }
  }
  return confirmed;
}

} // namespace

bool EditSheetAnalyseRange(model::TRPForm &sheet, QWidget *owner) {
  analysis::TFilterOption *option = FilterOptionOf(sheet.Report().AnalyseObj.get());
  if (!option || !sheet.Project())
    return false;
  return RunRangeDialog(*sheet.Project(), *option, owner);
}

bool EditAreaAnalyseRange(model::TRpProject &task, taskmodel::TFXQ &area, QWidget *owner) {
  analysis::TFilterOption *option = FilterOptionOf(&area);
  if (!option)
    return false;
  return RunRangeDialog(task, *option, owner);
}

} // namespace designer::shell
