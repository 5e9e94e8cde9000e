/*
 * Connects the frame's dialog commands to the current sheet or the open task. Each operation first
 * asks the task commands for its target and does nothing when there is none. It then lets a dialog
 * or a check work on that target. Changes stored here set the modified mark of the sheet or of the
 * task and leave writing the files to a later save. The colour scheme, the indicators and the
 * related tasks are edited inside an undo step, the background colour without one.
 */
#include "designer/shell/task_dialog_commands.h"

#include <QAction>
#include <QColorDialog>
#include <QStatusBar>

#include <string>
#include <utility>
#include <vector>

#include "analysis/forms/filter_forms.h"
#include "calc/compiler/formula_rewrite.h"
#include "calc/forms/formula_viewer_window.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_project.h"
#include "designer/model/model_save.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/model/sheet_formula_texts.h"
#include "designer/model/task_side_files.h"
#include "designer/model/task_undo.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/design_range_task.h"
#include "designer/shell/main_form.h"
#include "exchange/maintenance/related_task_form.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/color_values.h"
#include "platform/rtl/exception.h"
#include "sheet/properties/prop_scheme_dialogs.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/undo/undo_framework.h"
#include "totals/forms/calc_items_form.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace designer::shell {

namespace {

// Every formula of the task without its cell-id tags while the object
// lives, each given back as it was however the scope ends.
class TTaskTagsOff {
public:
  // Takes the tags off in two passes per sheet: the sheet's texts through a TTextTagsOff, then the
  // cell formulas that contain the tag. Cells are remembered by pointer, so no sheet may be closed
  // or read anew while the object lives.
  explicit TTaskTagsOff(model::TRpProject &task) {
    for (int i = 0; i < task.SheetCount(); ++i) {
      model::TRPForm *sheet = task.Sheet(i);
      if (!sheet)
        continue;
      texts_.push_back(std::make_unique<model::TTextTagsOff>(*sheet));
      for (taskmodel::TDataCell *cell : sheet->Report().DataCells)
        if (cell && cell->FormulaZz.find(calc::kCellIdTag) != std::string::npos) {
          // The tagged formula is copied before the stripped one replaces it; the destructor has
          // no other source for it.
          formulas_.emplace_back(cell, cell->FormulaZz);
          cell->FormulaZz = calc::StripFormulaCellIds(cell->FormulaZz);
        }
    }
  }
  // Cell formulas go back here, the sheets' texts afterwards when texts_ is destroyed. Whatever
  // was written to a remembered cell in between is overwritten.
  ~TTaskTagsOff() {
    for (auto &[cell, formula] : formulas_)
      cell->FormulaZz = std::move(formula);
  }
  // A copy would put the same formulas back a second time, over later changes.
  TTaskTagsOff(const TTaskTagsOff &) = delete;
  TTaskTagsOff &operator=(const TTaskTagsOff &) = delete;

private:
  std::vector<std::unique_ptr<model::TTextTagsOff>> texts_;
  std::vector<std::pair<taskmodel::TDataCell *, std::string>> formulas_;
};

// The data sheets of the task (basic, variable-length and information
// sheets) in task order, as the browser lists a runtime task's reports.
calc::TFormulaViewerSource ViewerSourceOf(const model::TRpProject &task,
                                          const taskmodel::TCode *levels) {
  // The result points into the task's reports and to the given levels, so both must outlive its
  // use. Levels may be null.
  calc::TFormulaViewerSource source;
  for (int i = 0; i < task.SheetCount(); ++i) {
    const model::TRPForm *sheet = task.Sheet(i);
    if (!sheet)
      continue;
    const int kind = sheet->SheetKind();
    if (kind != model::skBasic && kind != model::skVarLength && kind != model::skInfoTable)
      continue;
    const taskmodel::TReport &report = sheet->Report();
    // The first name that is not empty wins: DetailName, then Alias, then Name. With DetailName
    // empty and Alias "Assets" the report is listed as "Assets".
    std::string display = report.DetailName;
    if (display.empty())
      display = report.Alias;
    if (display.empty())
      display = report.Name;
    source.Reports.push_back({&report, display});
  }
  source.LevelGroup = levels;
  source.AuditTagPre = task.Options().AuditTagPre;
  return source;
}

void Repaint(TTaskCommands &tasks) {
  if (editor::TRPForm *view = CurrentSheetOfTask(tasks))
    view->viewport()->update();
}

} // namespace

// The installed commands capture this object's address, so it must live as long as the frame can
// run them.
TTaskDialogCommands::TTaskDialogCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  frame.InstallCommand("CellColor", [this] { EditColorScheme(); });
  frame.InstallCommand("SetRPBKColor", [this] { EditBackground(); });
  frame.InstallCommand("viewformula", [this] { ViewFormulas(); });
  frame.InstallCommand("jszb", [this] { EditCalcItems(); });
  frame.InstallCommand("defrelpro", [this] { EditRelatedTasks(); });
  frame.InstallCommand("afiltermanage", [this] { ManageFilters(); });
  frame.InstallCommand("CheckRpExps", [this] { CheckSheetFormulas(); });
  // The task window shows its status line from the start.
  if (QAction *status = frame.Action("StateBar"))
    status->setChecked(true);
  frame.InstallCommand("StateBar", [this] { ShowStatusLine(); });
}

// The dialog edits a copy of the sheet's colour plan; the report takes it over only on acceptance,
// so a cancelled dialog leaves the sheet's colours alone.
bool TTaskDialogCommands::EditColorScheme() {
  editor::TRPForm *view = CurrentSheetOfTask(tasks_);
  if (!view)
    return false;
  // Closing the in-place editor comes before the undo record, so what it does to the cell lies
  // outside this step.
  view->CloseCellEditor();
  model::TRPForm &sheet = view->Sheet();
  ::sheet::TColorPlan plan = ::sheet::ColorPlanOf(sheet.Report());
  taskmodel::BeginUndoOperation("配色方案");
  // Recorded before the plan is stored, while the sheet still has its old colours.
  model::RecordSheetUndo(sheet);
  const bool accepted = ::sheet::ShowCellColors(plan, &frame_);
  if (accepted) {
    ::sheet::StoreColorPlan(sheet.Report(), plan);
    // The stored plan has to be applied to the grid before the repaint below can show it.
    sheet.Grid().ApplySchemeAll();
    view->Surface().SetModified(true);
  }
  // Reached on both paths, because a step left open would take in later changes.
  taskmodel::EndUndoOperation(accepted);
  view->viewport()->update();
  return accepted;
}

bool TTaskDialogCommands::EditBackground() {
  editor::TRPForm *view = CurrentSheetOfTask(tasks_);
  if (!view)
    return false;
  taskmodel::TReport &report = view->Sheet().Report();
  QColorDialog dialog(gui::ToQColor(static_cast<gui::TColor>(report.Color)), &frame_);
  dialog.setWindowTitle(gbk::ToQString("报表背景颜色"));
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  const std::int32_t colour = static_cast<std::int32_t>(gui::ToColorValue(dialog.currentColor()));
  // Choosing the present colour again is no change: the sheet is not marked modified and the
  // caller gets false.
  if (colour == report.Color)
    return false;
  report.Color = colour;
  view->Surface().SetModified(true);
  view->ShowBackground();
  return true;
}

void TTaskDialogCommands::ViewFormulas() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return;
  model::TRpProject &task = window->Task();
  // The browser groups the checks by the task's levels when it has them.
  taskmodel::TCode levels;
  // Turns true only after the whole file has loaded, so a group that fails halfway through is not
  // handed to the browser.
  bool haveLevels = false;
  try {
    const std::string path = model::AuditLevelCodeGroupPath(task);
    if (fs::FileExists(path)) {
      levels.LoadFromFile(path, false);
      haveLevels = true;
    }
  } catch (const rtl::Exception &) {
    haveLevels = false;
  }
  const TTaskTagsOff tagsOff(task);
  try {
    calc::forms::ShowFormulaViewer(
        [&task, &levels, haveLevels] {
          // Each call builds the list afresh from the sheets as they are then. The lambda refers
          // to locals of this method and must not be called after it returns.
          return ViewerSourceOf(task, haveLevels ? &levels : nullptr);
        },
        &frame_);
  } catch (const rtl::Exception &) {
    // The browser only shows; what fails in it leaves the task as it was.
  }
}

// The dialog works on a copy of the indicators; the header's list is replaced only when the dialog
// is accepted and the model reports a change.
bool TTaskDialogCommands::EditCalcItems() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return false;
  model::TRpProject &task = window->Task();
  model::TRPForm *info = task.InfoSheet();
  std::vector<taskmodel::TCalcItem> items(task.Header.CalcItems.begin(),
                                          task.Header.CalcItems.end());
  // Tags are stripped in the copy alone, so cancelling leaves the header's formulas with theirs.
  for (taskmodel::TCalcItem &item : items)
    item.Formula = calc::StripFormulaCellIds(item.Formula);
  // The indicators compile against the information sheet, with the
  // design program's compiler.
  const std::unique_ptr<model::IFormulaService> formulas = model::MakeFormulaService(task);
  totals::TCalcItemsModel model(
      std::move(items),
      [&formulas, info](const std::string &caption, const std::string &formula, bool quiet) {
        // Without a formula service or an information sheet there is nothing to compile against,
        // and the answer is an empty text.
        if (!formulas || !info)
          return std::string();
        if (!quiet)
          return formulas->CompileFormula(info->Report(), caption, formula);
        // Quiet calls take the route without message boxes; the others may show what the compiler
        // finds.
        return CompileWithoutMessages(formulas.get(), info->Report(), caption, formula);
      });
  totals::TfrmCalcitems form(model, info ? &info->Report() : nullptr, &frame_);
  // One undo step keeps the indicators as they were.
  const bool stored = model::RunTaskUndoable(task, model::CalcItemsUndoText, [&] {
    // Accepting without a change counts as nothing stored, so the task is not marked modified.
    if (::common::widgets::RunDialog(form) != QDialog::Accepted || !model.Changed())
      return false;
    task.Header.CalcItems = model.Items();
    task.Modified = true;
    return true;
  });
  if (stored)
    Repaint(tasks_);
  return stored;
}

// An open cell editor is closed first, so the manager does not start while a cell is still being
// edited.
bool TTaskDialogCommands::ManageFilters() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return false;
  if (editor::TRPForm *view = window->CurrentSheetWindow())
    view->CloseCellEditor();
  TDesignFilterSource source(window->Task());
  return analysis::forms::ManageFilters(source, &frame_);
}

bool TTaskDialogCommands::CheckSheetFormulas() {
  editor::TRPForm *view = CurrentSheetOfTask(tasks_);
  // A sheet can be without a task; it then ends here like a missing view, since the formula
  // service is made from the task.
  model::TRpProject *task = view ? view->Sheet().Project() : nullptr;
  if (!task)
    return false;
  view->CloseCellEditor();
  const std::unique_ptr<model::IFormulaService> formulas = model::MakeFormulaService(*task);
  if (!formulas) {
    designer::common::ShowErrorTopmost(model::FormulasMissingText);
    return false;
  }
  // The compiler names the first formula that fails; a sheet that passes
  // says so, else the command would seem to do nothing.
  if (!view->Sheet().CheckValidity(*formulas))
    return false;
  designer::common::ShowInfoTopmost(SheetFormulasPassedText, "提示");
  return true;
}

void TTaskDialogCommands::ShowStatusLine() {
  TChildForm *window = tasks_.Window();
  QAction *action = frame_.Action("StateBar");
  // The bar is found by the object name that TChildForm's constructor gives it; with another name
  // there, this command would do nothing.
  auto *status = window ? window->findChild<QStatusBar *>(QStringLiteral("StatusBar1")) : nullptr;
  if (status && action)
    status->setVisible(action->isChecked());
}

// The dialog gets the header's list itself, not a copy, together with the task's own identifier
// and main version.
bool TTaskDialogCommands::EditRelatedTasks() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return false;
  model::TRpProject &task = window->Task();
  exchange::maintenance::TRelatedTaskHost host;
  host.registry = &units::GetTaskRegMgr();
  host.ownGuid = task.RegInfo.Guid;
  host.ownMainVersion = task.RegInfo.MainVersion;
  // The list lives in the task file, written with the task's next save;
  // one undo step keeps it as it was.
  return model::RunTaskUndoable(task, model::RelatedTasksUndoText, [&] {
    // The host is moved into the dialog call, so this function is good for a single run.
    if (!exchange::maintenance::EditRelatedTasks(task.Header.RelatedTasks, std::move(host),
                                                 &frame_))
      return false;
    task.Modified = true;
    return true;
  });
}

// The caller must keep the returned object while the commands are in use.
std::unique_ptr<TTaskDialogCommands> InstallTaskDialogCommands(TMainForm &frame,
                                                               TTaskCommands &tasks) {
  return std::make_unique<TTaskDialogCommands>(frame, tasks);
}

} // namespace designer::shell
