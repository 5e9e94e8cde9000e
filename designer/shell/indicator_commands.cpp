/*
 * Lets the user choose indicators for a list sheet from the sheet that supplies its data, and
 * opens the template manager. The source is found by the list's kind, its window is brought
 * forward if it has one, and then a block goes to the batch dialog while a single cell goes to
 * PickCellIndicator. All edits share one undo operation, and the list sheet is shown again at the
 * end.
 */
#include "designer/shell/indicator_commands.h"

#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/block_indicators.h"
#include "designer/formula/forms/block_zb_form.h"
#include "designer/formula/forms/edit_zb_form.h"
#include "designer/formula/forms/indicator_template_form.h"
#include "designer/formula/project_sheets.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_cell.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

TIndicatorCommands::TIndicatorCommands(TMainForm &frame, TTaskCommands &tasks,
                                       formula::TFxqmodelfactory &templates)
    : frame_(frame), tasks_(tasks), templates_(templates) {
  frame_.InstallCommand(PickZbCommand, [this] { PickSheetIndicators(); });
  frame_.InstallCommand("managezbmodel",
                        [this] { formula::forms::ManageIndicatorTemplates(templates_, &frame_); });
}

std::unique_ptr<TIndicatorCommands> InstallIndicatorCommands(TMainForm &frame, TTaskCommands &tasks,
                                                             formula::TFxqmodelfactory &templates) {
  return std::make_unique<TIndicatorCommands>(frame, tasks, templates);
}

namespace {

// The one data cell's indicator in "编辑指标"; true when it changed.
bool PickCellIndicator(formula::TDesignCompiler &compiler, model::TRPCell &cell,
                       taskmodel::TReport &source, QWidget *owner) {
  taskmodel::TDataCell &data = *cell.Data().Def();
  // The dialog works on this separate object, so a cancelled dialog leaves the cell as it was.
  // Name and method come from the cell's present indicator, if it has one; the caption is always
  // derived from the cell.
  taskmodel::TZb working;
  if (const auto *own = dynamic_cast<const taskmodel::TZb *>(data.LinkedObject.get())) {
    working.Name = own->Name;
    working.Method = own->Method;
  }
  working.Caption = model::CellCaptionOf(data);
  if (!formula::forms::EditZbFormula(compiler, source, working, owner))
    return false;
  // The undo record is taken after acceptance but before the first write to the cell.
  cell.RecordUndo();
  auto *zb = dynamic_cast<taskmodel::TZb *>(data.LinkedObject.get());
  // The linked object may be absent or of another type; in both cases it is replaced by a new TZb,
  // which drops the former object.
  if (!zb) {
    data.LinkedObject = std::make_unique<taskmodel::TZb>();
    zb = static_cast<taskmodel::TZb *>(data.LinkedObject.get());
  }
  zb->Name = working.Name;
  zb->Caption = working.Caption;
  zb->Method = working.Method;
  // The indicator's name serves here as the expression from which the cell's type is set.
  formula::TypeCellByExpression(compiler, source, cell, working.Name);
  return true;
}

} // namespace

void TIndicatorCommands::PickSheetIndicators() {
  TChildForm *window = tasks_.Window();
  editor::TRPForm *current = window ? window->CurrentSheetWindow() : nullptr;
  if (!current)
    return;
  model::TRpProject &task = window->Task();
  model::TRPForm &sheet = current->Sheet();
  const int kind = sheet.Report().Kind;
  if (kind != taskmodel::rkList && kind != taskmodel::rkHoriList)
    return;
  model::TRPForm *source = nullptr;
  // A list names its source sheet in its analysis object; a horizontal list draws on the task's
  // information sheet. A missing analysis object or name match gives null and leads to the message
  // below.
  if (kind == taskmodel::rkList) {
    const auto *list =
        dynamic_cast<const taskmodel::TanalyseListObj *>(sheet.Report().AnalyseObj.get());
    source = list ? task.SheetByName(list->PlanarRpf) : nullptr;
  } else {
    source = task.InfoSheet();
  }
  if (!source) {
    designer::common::ShowErrorTopmost(ListSourceMissingText);
    return;
  }
  const bool list = kind == taskmodel::rkList;
  formula::TProjectSheets sheets(task);
  formula::TProjectMessages messages;
  formula::TDesignCompiler compiler(sheets, &messages);
  model::TRPdatagrid &grid = sheet.Grid();
  const int row = grid.CurRow();
  const int col = grid.CurCol();
  // The window is switched only if the source has one and is not the list sheet itself.
  if (editor::TRPForm *shown = window->WindowOf(*source); shown && source != &sheet)
    window->ShowSheet(shown);
  taskmodel::BeginUndoOperation(PickZbUndoCaption);
  // The block dialog reports through this flag and the single-cell path assigns it, so both decide
  // alike how the undo operation is closed.
  bool changed = false;
  try {
    if (grid.HasBlockSelection()) {
      formula::forms::PickBlockIndicators(
          compiler, list ? formula::ListPickCaption : formula::HoriListPickCaption, sheet,
          source->Report(), list ? formula::ListPickTypes : formula::HoriListPickTypes, &changed,
          &frame_);
    } else if (model::TRPCell *cell = grid.Cell(row, col);
               cell && cell->MainCell() && !cell->MainCell()->IsFixed()) {
      // The current cell may be part of a merged block; its main cell holds the definition and
      // must not be fixed.
      changed = PickCellIndicator(compiler, *cell->MainCell(), source->Report(), &frame_);
    }
  } catch (...) {
    taskmodel::EndUndoOperation(false);
    throw;
  }
  taskmodel::EndUndoOperation(changed);
  // The switch back comes before the repaint and is made whether or not anything changed.
  if (editor::TRPForm *back = window->WindowOf(sheet))
    window->ShowSheet(back);
  if (changed)
    current->Surface().SetModified(true);
  current->viewport()->update();
}

} // namespace designer::shell
