// TChildForm: the task window, the frame's central widget while a task is
// open. On its left the project tree (one folder node per sheet kind, a
// node "<code>(<title>)" per sheet; kind 3 at the top level), on its right
// the work panel: the 20-pixel column and row header bars, the corner
// button that selects the whole grid, the drawing panel holding the sheet
// windows, and under them the tab set (analysis sheets' tabs blue and
// bold) and the status bar. It publishes the task to the frame
// (IDesignTask) and asks before it closes.
//
// Ownership: the window owns the task (TRpProject), which owns the sheets;
// the sheet windows (editor::TRPForm) live in the drawing panel and are
// freed with it. A sheet window without a tab stays hidden.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/editor/sheet_view.h"
#include "designer/model/model_project.h"
#include "designer/shell/task_seam.h"

class QLabel;
class QSplitter;
class QStatusBar;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace controls {
class TRowColHeader;
}

namespace designer::shell {

class TMainForm;

inline constexpr const char *TaskWindowSaveQuestion = "是否要保存当前任务？";
inline constexpr const char *TaskWindowForceSaveQuestion =
    "当前任务未通过合法性检查，要强行保存吗？";
inline constexpr const char *NewTaskUnsavedQuestion = "新建报表任务未保存，强行退出吗？";
inline constexpr const char *LastSheetText = "最少要有一张报表打开！";
inline constexpr const char *SheetNotSavedText = "以下报表未能保存，任务窗口未关闭:";

// The tree's folder nodes in order: caption and the kind they hold (-1
// none).
struct TKindFolder {
  const char *caption;
  int kind;
};
inline constexpr TKindFolder KindFolders[] = {{"信息表", 4},     {"基本表", 0},     {"变长表", 1},
                                              {"固定分析表", 2}, {"清单查询表", 5}, {"横向列表", 6},
                                              {"浮动分析表", 7}, {"视图表", 8},     {"代码组", -1}};

class TChildForm : public QWidget, public IDesignTask {
public:
  TChildForm(std::unique_ptr<model::TRpProject> task, TMainForm *frame, QWidget *parent = nullptr);
  ~TChildForm() override;

  model::TRpProject &Task() const { return *task_; }
  // A new task the wizard made in a folder of its own: deleted when it is
  // closed before it was ever saved.
  bool FolderMadeByWizard = false;

  // --- Sheets ---
  // A window for a sheet of the task (file: where it lies); a tab unless
  // noTab. Shown when it is an information table or no task is opening.
  editor::TRPForm *AddSheetWindow(model::TRPForm &sheet, const std::string &file, bool noTab);
  // Reads a sheet file and lists the sheet in the task; nullptr (nothing
  // listed) when it cannot be read.
  editor::TRPForm *OpenSheetWindow(const std::string &file, bool noTab);
  editor::TRPForm *CurrentSheetWindow() const { return current_; }
  editor::TRPForm *WindowOf(const model::TRPForm &sheet) const;
  std::vector<editor::TRPForm *> SheetWindows() const;

  void SetCurrentSheet(editor::TRPForm *sheet);
  void ShowSheet(editor::TRPForm *sheet);
  // False (with the box) for the last open sheet.
  bool CloseSheet(editor::TRPForm *sheet);
  void RenameTab(editor::TRPForm *sheet, const std::string &text);
  void UpdateSheetCaptions(editor::TRPForm *sheet);
  QTreeWidgetItem *FindSheetNode(const editor::TRPForm *sheet) const;
  void SelectSheetNode(editor::TRPForm *sheet);
  void MoveInfoSheetFirst();
  void RefreshTree();
  void ShowSheetTab(editor::TRPForm *sheet);
  void ShowAllSheetTabs();
  void RemoveSheetNodeAndTab(editor::TRPForm *sheet);
  void ShowFirstTab();
  int TabIndexOf(const editor::TRPForm *sheet) const;
  // The tabs and the tree follow the task's order of the sheets; the first
  // sheet with a tab is returned (nullptr without one).
  editor::TRPForm *FollowSheetOrder();

  // A fixed analysis sheet with a saved floating definition
  // ("_Reports\Float\<code>.RP$").
  bool HasRestorableCopy(const editor::TRPForm *sheet) const;
  // The current sheet becomes its floating definition again: read from
  // that file into the same sheet (so an undo step recorded before finds
  // it), keeping the clerk's analysis range, and written to its own file;
  // the tree shows it under its new kind. Its window, or nullptr when
  // nothing was restored.
  editor::TRPForm *RestoreFloatSheet();

  // --- Layout and header bars ---
  void FormResize();
  void BtnClick();
  // A click or drag over items first..last of a header bar.
  void HeaderSelect(bool columnBar, int first, int last);
  // The user dragged a border of a header bar.
  void HeaderResize(bool columnBar);

  // --- Closing ---
  // The close query: true when the window may close (changes saved or
  // given up on), false when the clerk stays.
  bool CloseQuery();
  // After a close: the folder goes first in the recent list.
  void AfterClose();
  // The task's validity as it was when the window closed.
  bool ClosedValid() const { return closedValid_; }

  QTreeWidget *Tree() const { return tree_; }
  QTabBar *Tabs() const { return tabs_; }
  QWidget *DrawPanel() const { return drawPanel_; }
  QWidget *WorkPanel() const { return workPanel_; }
  QWidget *CornerButton() const { return btn_; }
  controls::TRowColHeader *ColumnBar() const { return colBar_; }
  controls::TRowColHeader *RowBar() const { return rowBar_; }

  // --- IDesignTask ---
  std::string TaskFolder() const override { return task_->TaskFolder; }
  bool HasChanges() const override { return task_->IsModified(); }
  bool CanChangeDbStructure() const override { return task_->CanChangeDbStructure(false); }
  const TSheetState *CurrentSheet() const override;
  QWidget *CurrentSheetPort() const override;
  std::string WindowCaption() const override;
  void SaveWholeTask() override;
  void EnsureRegistrationIds() override { task_->EnsureRegistrationIds(); }
  bool CloseTask() override;

protected:
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void BuildTree();
  QTreeWidgetItem *KindFolder(int kind) const;
  QTreeWidgetItem *AddSheetNode(editor::TRPForm *sheet);
  std::string NodeCaption(const editor::TRPForm *sheet) const;
  void TabChanged(int index);
  void TreeChanged(QTreeWidgetItem *item);
  void AttachHeaders();
  // Saves the sheets the close or the save asks for; the code of the
  // first that was not written, else empty.
  std::string SaveSheetsForClose();
  editor::TRPForm *SheetOfTab(int index) const;

  std::unique_ptr<model::TRpProject> task_;
  TMainForm *frame_;
  QSplitter *splitter_ = nullptr;
  QTreeWidget *tree_ = nullptr;
  QWidget *workPanel_ = nullptr;
  QWidget *drawPanel_ = nullptr;
  QWidget *btn_ = nullptr;
  QWidget *panel3_ = nullptr;
  QWidget *panel1_ = nullptr;
  QWidget *panel4_ = nullptr;
  QTabBar *tabs_ = nullptr;
  QStatusBar *status_ = nullptr;
  controls::TRowColHeader *colBar_ = nullptr;
  controls::TRowColHeader *rowBar_ = nullptr;
  std::vector<editor::TRPForm *> windows_;
  editor::TRPForm *current_ = nullptr;
  mutable TSheetState state_;
  // Rows or columns chosen on the header bars (or the corner button).
  bool barsSelected_ = false;
  bool closedValid_ = false;
};

} // namespace designer::shell
