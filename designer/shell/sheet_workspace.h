// TSheetWorkspace, "单表工作区": a window beside the task window holding
// sheets that belong to no task — a blank sheet made by "新建单表(&N)" in
// the size TSetNewRPForm asks for, or a worksheet read from a workbook by
// "读入Book中的一个Sheet" (chosen in TSltSheetForm). A tab per sheet under
// the drawing panel; the sheets are edited on the sheet itself and by the
// frame's editing commands (cell properties, formatting, rows and columns,
// merges, sizes, undo), kept as files of their own through "另存表样为(&A)"
// (the file's name becomes the sheet's code) or written as a workbook, and
// freed with the window. While the clerk works in it the frame's task
// commands are off and its other sheet commands say why they need a task
// (ISheetWorkspace), so none of them reaches the task's sheet unseen; undo
// takes only the workspace's own steps, and the steps of its sheets go with
// them.
//
// One workspace at a time: the frame holds at most the task window and
// this one. Closing it asks about sheets not saved since they were made.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/shell/task_seam.h"

class QTabBar;

namespace taskmodel {
class TReport;
}
namespace designer::model {
class TRPForm;
}
namespace designer::editor {
class TRPForm;
}

namespace designer::shell {

class TMainForm;

inline constexpr const char *WorkspaceCaption = "单表工作区";
inline constexpr const char *WorkspaceUnsavedText =
    "单表工作区内有报表尚未保存，关闭后将丢失，要先保存吗？";
// Undo or redo whose next step was made in the other window.
inline constexpr const char *StepOutsideWorkspaceText =
    "这一步修改不在单表工作区的报表上，请回到任务窗口中撤销或重做。";
inline constexpr const char *StepInWorkspaceText =
    "这一步修改在单表工作区的报表上，请到单表工作区中撤销或重做。";

class TSheetWorkspace : public QWidget, public ISheetWorkspace {
public:
  explicit TSheetWorkspace(TMainForm &frame);
  ~TSheetWorkspace() override;

  // The sheet gets a window and a tab and becomes current.
  editor::TRPForm *AddSheet(std::unique_ptr<model::TRPForm> sheet);
  editor::TRPForm *CurrentSheetWindow() const { return current_; }
  const std::vector<editor::TRPForm *> &SheetWindows() const { return windows_; }
  void ShowSheet(editor::TRPForm *sheet);
  // The sheet's tab shows its code again (after a save under a new name).
  void RenameTab(editor::TRPForm *sheet);
  QTabBar *Tabs() const { return tabs_; }
  QWidget *DrawPanel() const { return drawPanel_; }
  // Brought forward as the window the clerk works in.
  void Activate();
  // One of its sheets has this report.
  bool Holds(const taskmodel::TReport *report) const;
  // Told once the window has closed (its sheets are freed with it).
  std::function<void()> Closed;

  // --- ISheetWorkspace ---
  bool IsActive() const override { return active_; }
  bool HasCurrentSheet() const override { return current_ != nullptr; }
  const TSheetState *CurrentSheet() const override;
  bool Serves(const std::string &command) const override;
  bool CloseWorkspace() override;

protected:
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // The frame, nullptr once it is being destroyed.
  TMainForm *Frame() const;
  void SetActive(bool active);
  void TabChanged(int index);
  // Unsaved sheets: saved, given up on, or the clerk stays (false).
  bool CloseQuery();

  TMainForm &frame_;
  QWidget *drawPanel_ = nullptr;
  QTabBar *tabs_ = nullptr;
  std::vector<editor::TRPForm *> windows_;
  editor::TRPForm *current_ = nullptr;
  bool active_ = false;
  bool closing_ = false;
  mutable TSheetState state_;
};

// The commands that make and fill the workspace.
class TWorkspaceCommands {
public:
  explicit TWorkspaceCommands(TMainForm &frame);
  ~TWorkspaceCommands();
  TWorkspaceCommands(const TWorkspaceCommands &) = delete;
  TWorkspaceCommands &operator=(const TWorkspaceCommands &) = delete;

  TSheetWorkspace *Workspace() const { return workspace_; }
  // The window a sheet without a task goes to: the workspace when it is
  // the active window; else a new one when only the task window (or no
  // window) is open; else the workspace beside the task window, activated.
  // `made` tells whether it was made now.
  TSheetWorkspace &TargetWindow(bool &made);
  // Frees the workspace at once, without a question (an import that made
  // it and then failed).
  void DropWorkspace();

  // "新建单表(&N)": a blank basic sheet of the size asked for.
  editor::TRPForm *NewSingleSheet();
  // "读入Book中的一个Sheet": one worksheet of a workbook as a sheet of the
  // workspace, never of the task. True when a sheet was made.
  bool ImportExcelSheet();

  // The size of the next new sheet; the dialog writes back what the clerk
  // chose.
  int NewRows = 24, NewCols = 10, NewRowHeight = 22, NewColWidth = 72;

private:
  TMainForm &frame_;
  // Cleared should the frame take the window with it first.
  QPointer<TSheetWorkspace> workspace_;
  // Numbers the new sheets without a task: B1, B2, ...
  int sheetCounter_ = 0;
};

// The workspace while the clerk works in it, else nullptr.
TSheetWorkspace *ActiveSheetWorkspace();
// The workspace while it is open, active or not; nullptr.
TSheetWorkspace *OpenSheetWorkspace();

std::unique_ptr<TWorkspaceCommands> InstallWorkspaceCommands(TMainForm &frame);

} // namespace designer::shell
