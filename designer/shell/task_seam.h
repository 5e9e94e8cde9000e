// What the frame needs of the open task and of its current sheet, kept
// narrow so the frame stands before the designer's task (TRpProject) and
// its sheet surface arrive: whether a task is open, its folder, whether it
// has changes, whether its database structure may still change, and the
// state of the current sheet that decides which commands are enabled. The
// task window publishes an IDesignTask through TMainForm::SetOpenTask; the
// frame only reads it, never keeps it past SetOpenTask(nullptr).
#pragma once

#include <string>

class QWidget;

namespace designer::shell {

// The font and alignment the formatting tool bar shows: horizontal
// alignment 0 left, 1 centre, 2 right; vertical 4 top, 5 centre, 6 bottom;
// direction 0 horizontal, 1 vertical.
struct TToolbarLayout {
  std::string FontName = "宋体";
  int FontSize = 9;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  int HAlign = 0;
  int VAlign = 4;
  int Direction = 0;
  bool operator==(const TToolbarLayout &) const = default;
};

// The current sheet as the command states read it.
struct TSheetState {
  int SheetKind = 0;
  int EditState = 0;
  // The in-place cell editor is active, or the header text editor shown.
  bool CellEditorActive = false;
  bool LabelEditVisible = false;
  bool HasSelectedObject = false;
  bool SelectedIsHeadLabel = false;
  bool SelectedIsHeadVariable = false;
  bool MultiSelected = false;
  bool HasBlockSelection = false;
  // The current cell's selection mark (1 selected) and text-editing mark.
  int CurrentCellMark = 0;
  bool CurrentCellEditing = false;
  int CurrentEdgeFlags = 15;
  bool IsAnalysisTable = false;
  bool HasHeadObjects = false;
  // 2 when the sheet's table exists in a generated database.
  int DatabaseLock = 0;
  // The layout of the current cell, or of the selected object.
  TToolbarLayout CellLayout;
  TToolbarLayout ObjectLayout;
};

class IDesignTask {
public:
  virtual ~IDesignTask() = default;
  virtual std::string TaskFolder() const = 0;
  virtual bool HasChanges() const = 0;
  // False once the task's database has been generated.
  virtual bool CanChangeDbStructure() const = 0;
  // nullptr while the task window shows no sheet.
  virtual const TSheetState *CurrentSheet() const = 0;
  // The widget the current sheet scrolls in, for the wheel turned anywhere
  // over the frame; nullptr while no sheet is shown.
  virtual QWidget *CurrentSheetPort() const { return nullptr; }
  // The task window's caption: folder, name, period kind and whether data
  // was generated.
  virtual std::string WindowCaption() const { return std::string(); }
  // Saves the task and all its sheets; raises on failure.
  virtual void SaveWholeTask() = 0;
  // Gives registration identifiers where they are empty.
  virtual void EnsureRegistrationIds() = 0;
  // Asks what to do with the changes and closes the task window; false
  // when the clerk stays.
  virtual bool CloseTask() = 0;
};

// A sheet command that needs the task, used in the workspace: the text
// before and after the command's caption.
inline constexpr const char *WorkspaceNoTaskHead = "单表工作区中的报表不属于任何任务，“";
inline constexpr const char *WorkspaceNoTaskTail = "”只能在任务窗口中使用。";

// A window of single sheets without a task beside the task window. While
// it is the active window the frame's commands follow its current sheet as
// they follow a task sheet: those it does the work of run there, the other
// sheet commands say why they cannot, the task's commands are off.
class ISheetWorkspace {
public:
  virtual ~ISheetWorkspace() = default;
  // The clerk worked in it last (it was activated or took the focus).
  virtual bool IsActive() const = 0;
  virtual bool HasCurrentSheet() const = 0;
  // nullptr while it shows no sheet.
  virtual const TSheetState *CurrentSheet() const = 0;
  // Whether the command works on its current sheet.
  virtual bool Serves(const std::string &command) const = 0;
  // Asks about sheets not yet saved and closes; false when the clerk
  // stays.
  virtual bool CloseWorkspace() = 0;
};

} // namespace designer::shell
