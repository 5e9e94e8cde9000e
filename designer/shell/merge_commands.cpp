/*
 * Runs the block commands of the current sheet through one shared routine. The constructor
 * registers one command per row of a table, and each command calls Merge with its kind. Merge
 * finds the sheet, asks where the row holds a question, lets the grid do the change inside an undo
 * operation and then refreshes the view.
 */
#include "designer/shell/merge_commands.h"

#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "lib/class/message_box_kinds.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

namespace {

struct TMergeStep {
  const char *command;
  const char *question; // nullptr: splitting asks nothing
  const char *undo;
};

// The rows are indexed by TMergeKind, so their order must follow the enum: mkSplit is 3 and picks
// the "SplitBk" row with its null question.
constexpr TMergeStep kSteps[] = {
    {"AllCombi", MergeAllQuestion, "合并表元"},
    {"RowCombi", MergeRowsQuestion, "行合并"},
    {"ColCombi", MergeColsQuestion, "列合并"},
    {"SplitBk", nullptr, "拆分表元"},
};

} // namespace

TMergeCommands::TMergeCommands(TMainForm &frame, TTaskCommands &tasks) : tasks_(tasks) {
  // The handlers capture this, so the object must live as long as the frame can still run them.
  for (int kind = mkAll; kind <= mkSplit; ++kind)
    frame.InstallCommand(kSteps[kind].command,
                         [this, kind] { Merge(static_cast<TMergeKind>(kind)); });
}

bool TMergeCommands::Merge(TMergeKind kind) {
  editor::TRPForm *view = CurrentSheetOfTask(tasks_);
  if (!view)
    return false;
  const TMergeStep &step = kSteps[kind];
  view->CloseCellEditor();
  if (step.question && designer::common::AskTopmost(
                           step.question, "", lib::MB_YESNO | lib::MB_ICONQUESTION) != lib::IDYES)
    return false;
  model::TRPdatagrid &grid = view->Sheet().Grid();
  // The grid records the whole sheet before it changes the blocks.
  taskmodel::BeginUndoOperation(step.undo);
  bool changed = false;
  switch (kind) {
  case mkAll:
    changed = grid.CombineAll();
    break;
  case mkRows:
    changed = grid.CombineRows();
    break;
  case mkCols:
    changed = grid.CombineCols();
    break;
  case mkSplit:
    changed = grid.SplitBlock();
    break;
  }
  // The grid's answer decides how the operation ends and whether the sheet is marked modified; the
  // selection is collapsed and the view repainted either way.
  taskmodel::EndUndoOperation(changed);
  grid.CollapseSelection();
  if (changed)
    view->Surface().SetModified(true);
  view->viewport()->update();
  return changed;
}

std::unique_ptr<TMergeCommands> InstallMergeCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TMergeCommands>(frame, tasks);
}

} // namespace designer::shell
