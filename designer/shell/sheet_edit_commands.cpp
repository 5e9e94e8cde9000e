/*
 * Connects the frame's named commands to the dialogs and tools that edit the current sheet. Each
 * handler looks up the open task window or sheet when it runs and does nothing if there is none.
 * After a change the handlers repaint the sheet's viewport, and those that add or delete lines or
 * areas also mark its surface modified. The installed callbacks hold a pointer to this object, so
 * it has to exist whenever the frame runs one of them.
 */
#include "designer/shell/sheet_edit_commands.h"

#include "designer/common/design_boxes.h"
#include "designer/editor/add_del_form.h"
#include "designer/editor/cell_property_form.h"
#include "designer/editor/custom_propertys_form.h"
#include "designer/editor/sheet_menus.h"
#include "designer/editor/sheet_view.h"
#include "designer/editor/table_line_forms.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/area_commands.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

TSheetEditCommands::TSheetEditCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  frame_.InstallCommand("CustomProps", [this] { EditCustomProperties(); });
  frame_.InstallCommand("SetObjPro", [this] { EditCellProperties(); });
  frame_.InstallCommand("AddRowAT", [this] { AddOrDeleteLines(editor::adAddRows); });
  frame_.InstallCommand("DeleteRowAT", [this] { AddOrDeleteLines(editor::adDeleteRows); });
  frame_.InstallCommand("AddColAt", [this] { AddOrDeleteLines(editor::adAddCols); });
  frame_.InstallCommand("DeleteColAT", [this] { AddOrDeleteLines(editor::adDeleteCols); });
  frame_.InstallCommand("DrawCellTool", [this] { ShowTableLineTool(); });
  frame_.InstallCommand("DelFxxAT", [this] { DeleteAreas(); });
  // The sheets' popup menus run the frame's actions.
  editor::SetSheetMenuActions([this](const std::string &name) { return frame_.Action(name); });
}

TSheetEditCommands::~TSheetEditCommands() {
  // The menu callback captures this object, so it is taken back before the object goes.
  editor::SetSheetMenuActions(nullptr);
}

std::unique_ptr<TSheetEditCommands> InstallSheetEditCommands(TMainForm &frame,
                                                             TTaskCommands &tasks) {
  return std::make_unique<TSheetEditCommands>(frame, tasks);
}

void TSheetEditCommands::EditCellProperties() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  // A selected object or group has its own dialogs; else the cells'.
  if (sheet && sheet->EditSelectedObjects())
    return;
  if (sheet && editor::EditCellProperties(sheet->Sheet(), &frame_))
    sheet->viewport()->update();
}

void TSheetEditCommands::AddOrDeleteLines(int kind) {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  model::TRPdatagrid &grid = sheet->Sheet().Grid();
  // Decides whether the dialog starts from the current column or the current row.
  const bool columns = kind == editor::adAddCols || kind == editor::adDeleteCols;
  int start = columns ? grid.CurCol() : grid.CurRow();
  // The dialog writes its answer back into count: positive when lines changed, 0 when nothing was
  // done, negative when the numbers were refused.
  int count = 1;
  bool before = false;
  // One undo step; the grid records the whole sheet before it changes.
  static constexpr const char *kUndo[] = {"增加行", "删除行", "增加列", "删除列"};
  // Both text tables are indexed by kind - 1, so kind must lie between 1 and 4 in the tables'
  // order; kind 2, for example, picks "删除行" here and the matching refusal below.
  taskmodel::BeginUndoOperation(kUndo[kind - 1]);
  editor::ShowAddDelDialog(kind, start, count, grid, before, &frame_);
  // Closed ahead of the early returns below, so the operation never stays open; the flag is true
  // only when lines really changed.
  taskmodel::EndUndoOperation(count > 0);
  if (count < 0) {
    static constexpr const char *kRefused[] = {
        "增加行参数无效，不能增加行！", "删除行参数无效，不能删除行！",
        "增加列参数无效，不能增加列！", "删除列参数无效，不能删除列！"};
    designer::common::ShowErrorTopmost(kRefused[kind - 1]);
    return;
  }
  if (count == 0)
    return;
  sheet->Surface().SetModified(true);
  // The task window's header bars take the new lines.
  if (TChildForm *window = tasks_.Window(); window && window->CurrentSheetWindow() == sheet)
    window->SetCurrentSheet(sheet);
  sheet->viewport()->update();
}

void TSheetEditCommands::ShowTableLineTool() {
  TChildForm *window = tasks_.Window();
  editor::TRPForm *sheet = window ? window->CurrentSheetWindow() : nullptr;
  if (!sheet)
    return;
  // Made on first use and kept, so a later call shows the same tool window, bound again to
  // whichever sheet is current by then.
  if (!tableLines_)
    tableLines_ = std::make_unique<editor::TDrawCellForm>(&frame_);
  // The flag is true if the task lets its database structure change, or if the sheet is an
  // analysis table whatever the task says.
  tableLines_->Bind(sheet,
                    window->Task().CanChangeDbStructure(false) || sheet->Sheet().IsAnalysisTable());
  tableLines_->show();
}

void TSheetEditCommands::DeleteAreas() {
  TChildForm *window = tasks_.Window();
  editor::TRPForm *sheet = window ? window->CurrentSheetWindow() : nullptr;
  // A selection that meets no area leaves the sheet unmodified and unpainted.
  if (sheet && surface::DeleteAreasInSelection(sheet->Sheet())) {
    sheet->Surface().SetModified(true);
    sheet->viewport()->update();
  }
}

void TSheetEditCommands::EditCustomProperties() {
  if (TChildForm *window = tasks_.Window())
    editor::EditCustomPropertyDeclarations(window->Task(), &frame_);
}

} // namespace designer::shell
