/*
 * Connects the analysis library's plan windows to the design program's task.
 * InstallDesignerPlanEditors registers the plan types, their editors and a factory that wraps a
 * report's task in a TDesignPlanTask, through which the editors reach formulas, code groups and
 * related tasks. It belongs before the first EditSheetInitPlans, which loads a sheet's plans, runs
 * the list window over them and stores them on OK.
 */
#include "designer/formula/forms/sheet_init_plans_form.h"

#include <map>
#include <memory>
#include <string>

#include "analysis/forms/code_group_plan_form.h"
#include "analysis/forms/fix_rows_plan_form.h"
#include "analysis/forms/init_plan_list_form.h"
#include "analysis/forms/other_table_plan_form.h"
#include "analysis/initplans/init_plans.h"
#include "analysis/initplans/plan_edit_task.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/sheet_init_plans.h"
#include "designer/model/task_side_files.h"
#include "lib/class/message_box_kinds.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_files/task_prj.h"

namespace designer::formula::forms {

namespace {

// The design program's task for the plan editors: formulas through its
// formula service, code groups from the task's code folder, the related
// tasks its task file lists (their files found by the installed tasks'
// registry), and its listed variable-length tables.
class TDesignPlanTask : public analysis::IPlanEditTask {
public:
  // Keeps a reference to the task and a bare pointer to the registry, so both must outlive this
  // object. The registry and the formula service may be null, and the methods below test for that.
  TDesignPlanTask(model::TRpProject &task, const taskmodel::ITaskRegistry *installed)
      : task_(task), installed_(installed), formulas_(model::MakeFormulaService(task)) {}
  std::string CompileQuiet(taskmodel::TReport &report, const std::string &text,
                           const std::string &title) override {
    if (!formulas_)
      return std::string();
    // The named object lasts until the return, so it covers the compile on the next line; an
    // unnamed temporary would be gone before it.
    model::TQuietFormulas quiet(*formulas_);
    return formulas_->CompileFormula(report, title, text);
  }
  const taskmodel::TCode *CodeGroup(taskmodel::TReport &, const std::string &name) override {
    // Groups are cached by name and owned by the map, so a returned pointer is good only as long
    // as this object. A load that gives null leaves an empty entry, and the next request tries
    // again.
    auto &group = groups_[name];
    if (!group)
      group = model::LoadCodeGroup(task_, name);
    return group.get();
  }
  std::vector<taskmodel::TRelTask> RelatedTasks() const override {
    return task_.Header.RelatedTasks.Items;
  }
  std::string RelatedTaskFile(const std::string &alias) const override {
    const taskmodel::TRelTask *related = task_.Header.RelatedTasks.Find(alias);
    // An unknown alias and a missing registry both give an empty path.
    return related && installed_ ? installed_->TaskFileOfGuid(related->Guid) : std::string();
  }
  std::vector<TTable> VarLenTables() const override {
    std::vector<TTable> tables;
    // The kind alone is not enough: a variable-length sheet that is also an analysis table is left
    // out.
    for (int i = 0; i < task_.SheetCount(); ++i)
      if (const model::TRPForm *sheet = task_.Sheet(i);
          sheet && sheet->SheetKind() == model::skVarLength && !sheet->IsAnalysisTable())
        tables.push_back({sheet->SheetCode(), sheet->Report().Alias});
    return tables;
  }

private:
  model::TRpProject &task_;
  const taskmodel::ITaskRegistry *installed_;
  std::unique_ptr<model::IFormulaService> formulas_;
  std::map<std::string, std::unique_ptr<taskmodel::TCode>> groups_;
};

} // namespace

bool EditSheetInitPlans(model::TRPForm &sheet, QWidget *parent) {
  if (!model::SheetTakesInitPlans(sheet))
    return false;
  std::unique_ptr<analysis::TInitPlanListModel> plans = model::LoadSheetPlans(sheet);
  for (const std::string &note : plans->LoadNotes())
    ::common::widgets::ShowMessageBox(note, analysis::PlanNoticeCaption,
                                      lib::MB_OK | lib::MB_ICONWARNING, parent);
  analysis::forms::Tfrminitplanardata form(*plans, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // Cancel has returned by now, so the sheet's plans are replaced only after OK.
  model::StoreSheetPlans(sheet, *plans);
  return true;
}

void InstallDesignerPlanEditors(const taskmodel::ITaskRegistry *installed) {
  analysis::InstallInitPlans();
  analysis::forms::InstallFixRowsPlanEditor();
  analysis::forms::InstallCodeGroupPlanEditor();
  analysis::forms::InstallOtherTablePlanEditor();
  // The factory outlives this call and holds the registry pointer by value, so the registry must
  // live as long as the factory is in use. Each call makes a new object with an empty code group
  // cache.
  analysis::forms::SetPlanEditTaskSource(
      [installed](taskmodel::TReport &report) -> std::unique_ptr<analysis::IPlanEditTask> {
        // A report whose task is not a design project, or that has none, gets no edit task.
        auto *task = dynamic_cast<model::TRpProject *>(report.Task);
        if (!task)
          return nullptr;
        return std::make_unique<TDesignPlanTask>(*task, installed);
      });
}

} // namespace designer::formula::forms
