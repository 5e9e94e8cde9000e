/*
 * Connects the frame's naming commands to the surface routines that make or clear names. A handler
 * first finds the current sheet or the task window and returns quietly when there is none, then
 * passes its work to RunStep, which wraps it in an undo operation and turns an rtl::Exception into
 * an error box. After that the handler repaints. The three indicator naming commands also report
 * success, but only if RunStep returned true.
 */
#include "designer/shell/naming_commands.h"

#include <QGuiApplication>

#include <functional>
#include <string>

#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/surface/auto_naming.h"
#include "designer/surface/sheet_field_names.h"
#include "platform/rtl/exception.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

namespace dc = designer::common;

namespace {

constexpr const char *DoneCaption = "提示";

// One undo step around the work. What changed before a failure stays
// recorded, so it can be undone; the failure is shown and false returned.
bool RunStep(const char *description, const std::function<void()> &work) {
  taskmodel::BeginUndoOperation(description);
  try {
    work();
  } catch (const rtl::Exception &error) {
    taskmodel::EndUndoOperation(true);
    dc::ShowCommandError(error.Message);
    return false;
  }
  taskmodel::EndUndoOperation(true);
  return true;
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
// supplies it even when an exception passes through, and copying is deleted because a copy would
// restore a second time.
struct TWaitCursor {
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Null is accepted because a task window may have no current sheet.
void Repaint(editor::TRPForm *sheet) {
  if (sheet)
    sheet->viewport()->update();
}

} // namespace

TNamingCommands::TNamingCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  // The handlers capture this, so the object must outlive their use by the frame.
  frame.InstallCommand("AutoNameRpf", [this] { NameSheet(); });
  frame.InstallCommand("AutoNameCells", [this] { NameBlock(); });
  frame.InstallCommand("autonamepro", [this] { NameTask(); });
  frame.InstallCommand("clearnames", [this] { ClearBlockNames(); });
  frame.InstallCommand("clearAllNames", [this] { ClearTaskNames(); });
  frame.InstallCommand("autonamedbfield", [this] { NameFields(); });
  frame.InstallCommand("clearCellFieldName", [this] { ClearSheetFieldNames(); });
  frame.InstallCommand("clearallReportFieldName", [this] { ClearTaskFieldNames(); });
}

void TNamingCommands::NameSheet() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  // The result decides only about the success message. The sheet is marked modified and repainted
  // after a failure too, since part of the names may already have changed.
  const bool done =
      RunStep("自动命名当前表", [&] { surface::AutoNameSheetCommand(sheet->Sheet()); });
  sheet->Surface().SetModified(true);
  Repaint(sheet);
  if (done)
    dc::ShowInfoTopmost(AutoNameSheetDoneText, DoneCaption);
}

void TNamingCommands::NameBlock() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  // The naming call below is the same as in NameSheet; what differs is this guard, which demands a
  // block selection, and the texts.
  if (!sheet || !sheet->Sheet().Grid().HasBlockSelection())
    return;
  const bool done =
      RunStep("自动命名表元块", [&] { surface::AutoNameSheetCommand(sheet->Sheet()); });
  sheet->Surface().SetModified(true);
  Repaint(sheet);
  if (done)
    dc::ShowInfoTopmost(AutoNameBlockDoneText, DoneCaption);
}

void TNamingCommands::NameTask() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return;
  bool done = false;
  {
    // The inner scope restores the normal cursor before the completion message opens.
    TWaitCursor wait;
    done = RunStep(surface::AutoNameTaskUndo,
                   [&] { surface::NameAllDataSheets(window->Task(), true); });
  }
  Repaint(window->CurrentSheetWindow());
  if (done)
    dc::ShowInfoTopmost(surface::AutoNameTaskDoneText, DoneCaption);
}

void TNamingCommands::ClearBlockNames() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  model::TRPForm &model = sheet->Sheet();
  // Unlike NameBlock this does not demand a block: the rectangle is whatever SelectionOrBlock
  // returns, read once before the undo step begins.
  const model::TSel sel = model.Grid().SelectionOrBlock();
  RunStep("清除表元命名", [&] {
    surface::ClearNamesInRect(model, {sel.Left, sel.Top, sel.Right, sel.Bottom});
  });
  sheet->Surface().SetModified(true);
  Repaint(sheet);
}

void TNamingCommands::ClearTaskNames() {
  TChildForm *window = tasks_.Window();
  // The question comes before RunStep, so a refusal opens no undo operation.
  if (!window || !dc::AskYesNoTopmost(surface::ClearTaskNamesQuestion))
    return;
  RunStep(surface::ClearTaskNamesUndo, [&] { surface::ClearTaskNames(window->Task()); });
  frame_.InvalidateStates();
  Repaint(window->CurrentSheetWindow());
}

void TNamingCommands::NameFields() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return;
  model::TRpProject &task = window->Task();
  // A locked task is refused before the undo step begins, so nothing is recorded for it.
  if (!task.CanChangeDbStructure(false)) {
    dc::ShowErrorTopmost(FieldNamesLockedText);
    return;
  }
  // One undo step covers all the sheets. Null entries, the info sheet and analysis tables are
  // passed over.
  RunStep("自动命名字段名", [&] {
    const model::TRPForm *info = task.InfoSheet();
    for (int i = 0; i < task.SheetCount(); ++i)
      if (model::TRPForm *sheet = task.Sheet(i);
          sheet && sheet != info && !sheet->IsAnalysisTable())
        surface::GenerateFieldNames(*sheet);
  });
  if (editor::TRPForm *current = window->CurrentSheetWindow()) {
    current->Sheet().Grid().CollapseSelection();
    Repaint(current);
  }
  frame_.InvalidateStates();
}

void TNamingCommands::ClearSheetFieldNames() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  RunStep("清除表元字段名", [&] { surface::ClearFieldNames(sheet->Sheet()); });
  sheet->Surface().SetModified(true);
  Repaint(sheet);
}

void TNamingCommands::ClearTaskFieldNames() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return;
  model::TRpProject &task = window->Task();
  // Here null entries alone are skipped: the info sheet and the analysis tables, which NameFields
  // passes over, are cleared as well. The loop runs inside a single RunStep, so one undo covers
  // the whole task.
  RunStep("清除表元字段名", [&] {
    for (int i = 0; i < task.SheetCount(); ++i)
      if (model::TRPForm *sheet = task.Sheet(i))
        surface::ClearFieldNames(*sheet);
  });
  Repaint(window->CurrentSheetWindow());
}

std::unique_ptr<TNamingCommands> InstallNamingCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TNamingCommands>(frame, tasks);
}

} // namespace designer::shell
