/*
 * Switches the sheet's mouse handling between placing header objects and normal work, and aligns
 * objects that are already there. A table describes the placing tools, and RunTool starts or stops
 * the chosen one on the current sheet while keeping the other tools' actions unchecked. The mouse
 * object reports the end of a placement through a callback, which resets the actions and the
 * cursor. AlignObjects works separately, as one recorded change.
 */
#include "designer/shell/object_tool_commands.h"

#include <QAction>

#include <array>

#include "designer/common/design_boxes.h"
#include "designer/editor/align_dialog.h"
#include "designer/editor/sheet_view.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/object_align.h"
#include "designer/surface/undo_kinds.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

namespace {

struct TTool {
  const char *name;
  std::uint8_t state;
  const char *caption;
  bool data;
  bool isVirtual;
};

// The last two rows share state and caption; isVirtual alone tells them apart.
constexpr std::array<TTool, 5> Tools{
    {{"AddText", surface::esPlaceText, "文本表头", false, false},
     {"AddLine", surface::esPlaceLine, "横竖线表头", false, false},
     {"AddPicAT", surface::esPlacePicture, "图像表头", false, false},
     {"AddDataHD", surface::esPlaceDataItem, "数据表头", true, false},
     {"AddVlDH", surface::esPlaceDataItem, "数据表头", true, true}}};

void UncheckTools(TMainForm &frame, const char *except) {
  for (const TTool &tool : Tools)
    if (QAction *action = frame.Action(tool.name); action && std::string_view(tool.name) != except)
      action->setChecked(false);
}

void RunTool(TMainForm &frame, TTaskCommands &tasks, const TTool &tool) {
  TChildForm *window = tasks.Window();
  editor::TRPForm *sheet = window ? window->CurrentSheetWindow() : nullptr;
  QAction *action = frame.Action(tool.name);
  if (!sheet) {
    if (action)
      action->setChecked(false);
    return;
  }
  // Tools that place data items need a task whose database structure may change, except on an
  // analysis table. A refused tool gets its check mark removed, so the button does not look
  // active.
  if (tool.data && !window->Task().CanChangeDbStructure(false) &&
      !sheet->Surface().IsAnalysisTable()) {
    if (action)
      action->setChecked(false);
    designer::common::ShowDbStructureLocked();
    return;
  }
  UncheckTools(frame, tool.name);
  surface::TSurfaceMouse &mouse = sheet->Mouse();
  // The check mark is read as the state wanted now: checked starts the tool, unchecked stops it.
  // An action that is missing or not checkable has no off state, so it starts the tool on each
  // call.
  const bool on = !action || !action->isCheckable() || action->isChecked();
  if (!on) {
    mouse.StopTool();
    sheet->viewport()->unsetCursor();
    return;
  }
  mouse.StartTool(tool.state, tool.caption);
  // Written on every start, so the plain data item tool clears a true left by the virtual one.
  mouse.Frame.VirtualDataItem = tool.isVirtual;
  sheet->viewport()->setCursor(Qt::CrossCursor);
  mouse.ToolSwitchedOff = [&frame, sheet] {
    UncheckTools(frame, "");
    sheet->viewport()->unsetCursor();
  };
}

} // namespace

namespace {

// "对象排列(&A)": the objects of the group lined up or spread as the dialog
// chooses, one undo step "对象排列".
void AlignObjects(TTaskCommands &tasks) {
  TChildForm *window = tasks.Window();
  editor::TRPForm *sheet = window ? window->CurrentSheetWindow() : nullptr;
  if (!sheet)
    return;
  int horizontal = surface::alHorzNone, vertical = surface::alVertNone;
  if (!editor::AskAlignment(horizontal, vertical))
    return;
  surface::THeadObjects &objects = sheet->Mouse().Objects();
  std::vector<surface::TDrawObject> drawn;
  // Each object adds one entry: its data item if it has one, else its line, else its frame.
  for (int i = 0; i < objects.Count(); ++i) {
    surface::THeadObject &object = objects.At(i);
    if (object.Data())
      drawn.emplace_back(object.Data());
    else if (object.Line())
      drawn.emplace_back(object.Line());
    else
      drawn.emplace_back(object.Frame());
  }
  taskmodel::BeginUndoOperation(surface::UndoAlignObjects);
  // Recorded before the alignment moves anything, so that undo has the earlier state to return to.
  surface::RecordSheetObjects(sheet->Sheet());
  surface::AlignSheetObjects(drawn, horizontal, vertical);
  taskmodel::EndUndoOperation(true);
  sheet->Surface().SetModified(true);
  sheet->viewport()->update();
}

} // namespace

void InstallObjectToolCommands(TMainForm &frame, TTaskCommands &tasks) {
  frame.InstallCommand("SetRPAlign", [&tasks] { AlignObjects(tasks); });
  // The handlers keep a reference to the table row itself, which stays valid after the loop
  // because Tools has static storage. The frame and tasks are also held by reference and must
  // outlive the handlers.
  for (const TTool &tool : Tools)
    frame.InstallCommand(tool.name, [&frame, &tasks, &tool] { RunTool(frame, tasks, tool); });
}

} // namespace designer::shell
