/*
 * Installs the commands that define formulas, analysis areas and filter rules, and carries them
 * out on the task that is open when they run. Most start by fetching the current sheet window and
 * end quietly when there is none, then build a compiler over the task, hand it to a dialog, and
 * mark the sheet modified only if the dialog or paste reports a change. Two members guard against
 * reentry: definition_ for the formula dialog and definingArea_ for the area dialog. The area
 * clipboard lives in the command object, so it outlasts a single command.
 */
#include "designer/shell/formula_commands.h"

#include "designer/model/forms/design_runs.h"

#include "common/system/system_info.h"
#include "common/system/user_folders.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_folders.h"
#include "designer/editor/fill_dialogs.h"
#include "designer/formula/design_compiler.h"
#include "designer/formula/forms/def_exp_form.h"
#include "designer/formula/forms/deffiltercondition.h"
#include "designer/formula/forms/design_formula_wizard.h"
#include "designer/formula/forms/formula_text_editor.h"
#include "designer/formula/forms/fxq_def_form.h"
#include "designer/formula/forms/locate_fxq_form.h"
#include "designer/formula/formula_definition.h"
#include "designer/formula/project_sheets.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/model/task_side_files.h"
#include "designer/shell/design_range_task.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/head_object_list.h"
#include "designer/surface/mouse_editing.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/undo/undo_framework.h"
#include "totals/formula_wizard_model.h"

#include <QDialog>

#include <vector>

namespace designer::shell {

namespace {

// The compiler of one command over the open task's sheets, its messages
// in the program's boxes.
struct TTaskCompiler {
  // Compiler is built from Sheets and a pointer to Messages, so the two must stay declared before
  // it: members are constructed in declaration order and destroyed in reverse.
  explicit TTaskCompiler(model::TRpProject &task) : Sheets(task), Compiler(Sheets, &Messages) {}
  formula::TProjectSheets Sheets;
  formula::TProjectMessages Messages;
  formula::TDesignCompiler Compiler;
};

editor::TRPForm *CurrentSheetOf(const TTaskCommands &tasks) {
  TChildForm *window = tasks.Window();
  return window ? window->CurrentSheetWindow() : nullptr;
}

// The names of the main cells of the selection (its block, else the
// current cell's) that are not fixed; `fixed` tells whether one was.
std::vector<std::string> SelectedFormulaCells(const model::TRPdatagrid &grid, bool &fixed) {
  // Cells covered by a merge are skipped, so a merged block contributes one name, and only if its
  // main cell lies within the selection.
  const model::TSel sel = grid.SelectionOrBlock();
  std::vector<std::string> names;
  fixed = false;
  for (int row = sel.Top; row <= sel.Bottom; ++row)
    for (int col = sel.Left; col <= sel.Right; ++col)
      if (const model::TRPCell *cell = grid.Cell(row, col); cell && cell->IsMainCell()) {
        // A fixed cell sets the flag but does not stop the scan. With three main cells of which
        // one is fixed, the result is two names and fixed == true; the caller decides what that
        // means.
        if (cell->IsFixed())
          fixed = true;
        else
          names.push_back(grid.CellNameAt(row, col));
      }
  return names;
}

} // namespace

TFormulaCommands::TFormulaCommands(TMainForm &frame, TTaskCommands &tasks)
    : FunctionList(::common::system::GetProgramDir() + totals::FunctionListFileName),
      AreaTemplates(designer::common::InstallDir() + "Model\\",
                    ::common::system::UserConfigDir() + "Model\\"),
      frame_(frame), tasks_(tasks) {
  AreaTemplates.LoadAll();
  // The lower units' codes come from the child-code tool the settings name,
  // given the unit list's table inside the task folder.
  ChildCodeLister = [](const std::string &taskFolder, const std::string &table) {
    // The table name is relative to the task folder and is appended without a separator, so
    // taskFolder has to end in one.
    std::vector<std::string> lines;
    model::forms::RunChildCodeTool(taskFolder, taskFolder + table, lines);
    return lines;
  };
  frame_.InstallCommand("DefineExp", [this] { DefineFormula(formula::fkFormula); });
  frame_.InstallCommand("DefDefaultValue", [this] { DefineFormula(formula::fkDefaultValue); });
  frame_.InstallCommand("DefCaclcondition", [this] { DefineFormula(formula::fkCalcCondition); });
  frame_.InstallCommand("EditSheetExps", [this] { EditFormulasAsText(); });
  frame_.InstallCommand("SetStringFilter", [this] { EditFilterRules(); });
  // The menu item "新增/编辑" and the tool-bar button are one command.
  for (const char *name : {"DefFtRP", "DefFxxAT"})
    frame_.InstallCommand(name, [this] { DefineArea(); });
  frame_.InstallCommand("LocateFxq", [this] { RelocateArea(); });
  frame_.InstallCommand("copyfxq", [this] { CopyAreas(); });
  frame_.InstallCommand("pastefxq", [this] { PasteAreas(); });
  // The dialogs' formula fields check with a compiler over the open task.
  formula::forms::InstallDesignFormulaWizard(
      [this]() -> std::shared_ptr<formula::TDesignCompiler> {
        TChildForm *window = tasks_.Window();
        if (!window)
          return nullptr;
        auto owned = std::make_shared<TTaskCompiler>(window->Task());
        // The aliasing constructor returns a pointer to the inner compiler while sharing ownership
        // of the whole TTaskCompiler, so the sheets and messages the compiler uses live as long as
        // the caller keeps it.
        return std::shared_ptr<formula::TDesignCompiler>(owned, &owned->Compiler);
      },
      [this](const std::string &name) -> std::unique_ptr<taskmodel::TCode> {
        TChildForm *window = tasks_.Window();
        return window ? model::LoadCodeGroup(window->Task(), name) : nullptr;
      });
}

TFormulaCommands::~TFormulaCommands() {
  // The installed callbacks capture this, so they must be withdrawn before the object goes.
  formula::forms::InstallDesignFormulaWizard(nullptr);
}

std::unique_ptr<TFormulaCommands> InstallFormulaCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TFormulaCommands>(frame, tasks);
}

// Runs the formula dialog for one kind of formula, either on a selected header or footer data item
// or on the grid selection. The dialog is modeless, so the user can still work in the sheet; for
// that time the surface is in its formula-pick state and definition_ points at the form.
void TFormulaCommands::DefineFormula(int kind) {
  editor::TRPForm *current = CurrentSheetOf(tasks_);
  // A non-null definition_ means this object's formula dialog is already running, and the new
  // request is dropped.
  if (!current || definition_)
    return;
  model::TRpProject &task = tasks_.Window()->Task();
  const model::TRPdatagrid &grid = current->Sheet().Grid();
  // A selected header or footer data item takes the formula; else the
  // grid's selection, where a fixed cell takes none and the command does
  // nothing.
  surface::THeadObject *object = current->Mouse().SelectedObject();
  if (object && !object->IsDataItem())
    object = nullptr;
  bool fixed = false;
  // One fixed cell anywhere in the selection ends the command, even if other cells could take a
  // formula.
  if (!object && (SelectedFormulaCells(grid, fixed).empty() || fixed))
    return;
  TTaskCompiler compiler(task);
  formula::forms::TDefExpForm form(compiler.Compiler, FunctionList, &frame_);
  // A registered task's cells keep their types.
  const bool locked = !task.CanChangeDbStructure(false);
  if (object) {
    if (!form.BeginHeadFormula(current->Sheet().Report(), object->Data()->Head(), kind, locked))
      return;
  } else {
    const model::TSel sel = grid.SelectionOrBlock();
    // The range is zero-based and ordered left, top, row count, column count. A selection with
    // Left 2, Top 3, Right 5, Bottom 4 becomes {1, 2, 2, 4}.
    const taskmodel::TCellRange range{sel.Left - 1, sel.Top - 1, sel.Bottom - sel.Top + 1,
                                      sel.Right - sel.Left + 1};
    if (!form.BeginCellFormula(current->Sheet().Report(), range, kind, locked))
      return;
  }
  // The first click on the cell being defined only tells the dialog so.
  form.SkipSelfClick = false;
  surface::TSheetSurface &surface = current->Surface();
  // The previous state is kept and put back later, rather than a default, so whatever mode the
  // surface was in returns.
  const std::uint8_t state = surface.EditState;
  surface.EditState = surface::esFormulaPick;
  const surface::TPickDialogScope picking(surface::TPickDialogScope::Formula);
  // The task holds the dialog's marks; the sheets paint them.
  form.OnMarksChanged = [current, &form, &task] {
    task.PointedCell = form.PointedCell;
    task.MarkedCells = form.MarkedCells;
    current->viewport()->update();
  };
  definition_ = &form;
  // The sheet is left as it was however the dialog ends.
  struct TRestore {
    // This guard is declared after the form, so it is destroyed first: definition_ is cleared and
    // the marks are emptied while the form still exists, also when an exception passes through.
    TFormulaCommands &commands;
    surface::TSheetSurface &surface;
    model::TRpProject &task;
    std::uint8_t state;
    ~TRestore() {
      commands.definition_ = nullptr;
      surface.EditState = state;
      task.PointedCell.clear();
      task.MarkedCells.clear();
    }
  } restore{*this, surface, task, state};
  if (::common::widgets::RunModelessDialog(form) == QDialog::Accepted)
    surface.SetModified(true);
  current->viewport()->update();
}

void TFormulaCommands::EditFormulasAsText() {
  editor::TRPForm *current = CurrentSheetOf(tasks_);
  if (!current)
    return;
  bool fixed = false;
  // Unlike DefineFormula, a fixed cell does not end this command; the flag is ignored and the
  // remaining names are edited.
  const std::vector<std::string> names = SelectedFormulaCells(current->Sheet().Grid(), fixed);
  if (names.empty())
    return;
  TTaskCompiler compiler(tasks_.Window()->Task());
  if (formula::forms::EditSheetFormulasAsText(compiler.Compiler, current->Sheet().Report(), names,
                                              &frame_))
    current->Surface().SetModified(true);
  current->viewport()->update();
}

void TFormulaCommands::DefineArea() {
  editor::TRPForm *current = CurrentSheetOf(tasks_);
  if (!current)
    return;
  if (definingArea_) {
    designer::common::ShowErrorTopmost(AreaBeingDefinedText);
    return;
  }
  definingArea_ = true;
  // The flag is reset by a destructor, so an exception from the dialog cannot leave later calls
  // answering that an area is already being defined.
  struct TDone {
    bool &flag;
    ~TDone() { flag = false; }
  } done{definingArea_};
  model::TRpProject &task = tasks_.Window()->Task();
  TTaskCompiler compiler(task);
  formula::forms::TFxqDefOptions options;
  options.Templates = &AreaTemplates;
  options.DbStructureFixed = !task.CanChangeDbStructure(false);
  if (ChildCodeLister)
    options.LowerUnits = [this, &task] {
      // The table is the information sheet's: for a sheet code "AB" the path inside the task
      // folder is data\main\AB.dbf.
      return ChildCodeLister(task.TaskFolder, "data\\main\\" + task.InfoSheetCode() + ".dbf");
    };
  options.ColumnFill = [this](std::vector<std::string> &column, int row, const std::string &text,
                              const std::string &caption) {
    return editor::ShowFormulaFillDialog(column, row, text, caption, &frame_);
  };
  options.RangeEditor = [&task](taskmodel::TFXQ &area, QWidget *owner) {
    return EditAreaAnalyseRange(task, area, owner);
  };
  if (formula::forms::ShowFxqDefForm(compiler.Compiler, current->Sheet(), options, &frame_))
    current->Surface().SetModified(true);
  current->viewport()->update();
}

void TFormulaCommands::RelocateArea() {
  editor::TRPForm *current = CurrentSheetOf(tasks_);
  if (!current)
    return;
  const model::TRPdatagrid &grid = current->Sheet().Grid();
  taskmodel::TReport &report = current->Sheet().Report();
  // The lookup uses the current cell alone, not the selected block, and the pointer refers to an
  // area inside the report, which the dialog then changes in place.
  taskmodel::TFXQ *area = formula::AreaAt(report, grid.CurRow(), grid.CurCol());
  if (!area) {
    designer::common::ShowErrorTopmost(formula::NoAreaAtCellText);
    return;
  }
  if (formula::forms::RelocateFxq(report, *area, &frame_))
    current->Surface().SetModified(true);
  current->viewport()->update();
}

void TFormulaCommands::CopyAreas() {
  editor::TRPForm *current = CurrentSheetOf(tasks_);
  if (!current)
    return;
  // The clipboard is emptied before the search, so copying a selection that touches no area leaves
  // nothing to paste.
  AreaClipboard.Clear();
  const model::TSel sel = current->Sheet().Grid().SelectionOrBlock();
  for (const auto &area : current->Sheet().Report().AnalysisAreas) {
    const taskmodel::TRect &r = area->FxqRect;
    // Two rectangles overlap when each one starts no later than the other ends, edges included. An
    // area in columns 2 to 4 is taken by a selection in columns 4 to 6, but not by one in columns
    // 5 to 6.
    if (r.Left <= sel.Right && sel.Left <= r.Right && r.Top <= sel.Bottom && sel.Top <= r.Bottom)
      AreaClipboard.Add(*area);
  }
}

void TFormulaCommands::PasteAreas() {
  editor::TRPForm *current = CurrentSheetOf(tasks_);
  // A block selection is refused, since the paste position is the single current cell.
  if (!current || current->Sheet().Grid().HasBlockSelection())
    return;
  const model::TRPdatagrid &grid = current->Sheet().Grid();
  // One undo step: the sheet as it was, areas included, comes back whole.
  taskmodel::BeginUndoOperation(PasteAreasUndoText);
  // The sheet must be recorded before PasteTo alters its report.
  model::RecordSheetUndo(current->Sheet());
  // PasteTo returns a count; zero closes the undo operation with false and leaves the modified
  // mark untouched.
  const bool pasted = AreaClipboard.PasteTo(current->Sheet().Report(), current->Sheet().SheetKind(),
                                            grid.CurRow(), grid.CurCol()) > 0;
  taskmodel::EndUndoOperation(pasted);
  if (pasted)
    current->Surface().SetModified(true);
  current->viewport()->update();
}

void TFormulaCommands::EditFilterRules() {
  // The rules belong to the task, so this needs only an open task window, not a current sheet.
  if (TChildForm *window = tasks_.Window())
    formula::forms::ShowFilterRulesDialog(window->Task());
}

} // namespace designer::shell
