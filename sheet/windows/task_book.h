// TTaskBook: the window of the open task's workbook. Along the bottom edge
// the unit-pane, report and fill-instructions buttons and the tab strip of
// the current group; above and left of the sheet the column and row rulers
// with the select-all button in their corner; the current tab's sheet
// fills the rest. Frozen rows and columns are kept in place by the sheet
// itself, so a report that has them shows no rulers. The check-all pane
// (a child, hidden until a batch audit fills it) takes the right third;
// the audit pane is a tool window of its own. Every rule is TBookModel's;
// refusals raised there are shown here.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sheet/model/book/book_model.h"
#include "sheet/model/print/book_print_task.h"

class QMenu;
class QTabBar;
class QToolButton;

namespace controls {
class TRowColHeader;
}

namespace sheet {

namespace model {
class INotesExportPrompts;
}
class TRpSheet;

class TTaskBook : public QWidget {
public:
  static constexpr int ButtonSize = 20;
  static constexpr int RulerSize = 20;

  TTaskBook(sheet::model::TBookModel &model, QWidget *parent = nullptr);
  ~TTaskBook() override;

  sheet::model::TBookModel &Model() { return model_; }
  // What printing reads of this workbook; its sheet windows paint the rows
  // of linked reports through it.
  sheet::model::TBookPrintTask &PrintTask() { return printTask_; }
  // Builds the sheets of the task and shows the first tab.
  void ShowTask();
  // The sheet window of the current tab (nullptr when none).
  TRpSheet *CurrentView() const;
  TRpSheet *ViewOf(sheet::model::TBookSheet *sheet);
  QTabBar *Tabs() const { return tabs_; }
  controls::TRowColHeader *ColumnRuler() const { return columnRuler_; }
  controls::TRowColHeader *RowRuler() const { return rowRuler_; }
  QToolButton *SelectAllButton() const { return selectAllButton_; }
  QToolButton *UnitPaneButton() const { return unitPaneButton_; }
  QToolButton *ReportButton() const { return reportButton_; }
  QToolButton *NoteButton() const { return noteButton_; }

  void SetRulersShown(bool columns, bool rows);
  // The audit pane's widget (the workbook owns it; shown as a tool window).
  void SetAuditPane(QWidget *pane);
  QWidget *AuditPane() const { return auditPane_; }
  // The check-all pane (owned; hidden until ShowCheckAllPane).
  void SetCheckAllPane(QWidget *pane);
  QWidget *CheckAllPane() const { return checkAllPane_; }
  void ShowCheckAllPane(bool shown);

  // Runs a command of the model; a refusal is shown and answers false.
  bool Guarded(const std::function<void()> &command);
  void Relayout();
  // Opens the fill-instructions file when it is a plain document.
  void OpenNoteFile();
  // Hands a native path to the desktop; tests put their own in.
  std::function<bool(const std::string &nativePath)> OpenDocument;
  // Shows a refusal or a message (a box titled "提示"); tests put their
  // own in.
  std::function<void(const std::string &text)> ShowMessage;
  // The select-all button while query input lasts: shows or hides the
  // query's settings window (the runtime session gives it).
  std::function<void()> ToggleQueryWindow;

  // The fill-instructions export: posts what was typed, then exports the
  // task's instructions. Reached from the tab strip's menu until the main
  // form takes the commands over.
  void SaveNotesAsText();
  void SaveNotesAsWord();
  QMenu *TabMenu() const { return tabMenu_; }
  // The export's dialogs; nullptr: the window's own (tests put theirs in).
  sheet::model::INotesExportPrompts *NotesPrompts = nullptr;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void TabsChanged();
  void SheetSwitched(sheet::model::TBookSheet *sheet);
  void UpdateChildVisibility();
  void FillRulers();
  void SyncRulers();
  // The report's selection changed: the shown rulers mark its columns and
  // rows.
  void SheetSelectionChanged(taskmodel::TReport &report, const taskmodel::TCellRange &range);
  // Lays the variable-length grid over its sheet's data row.
  void PlaceGrid();
  void SelectAllClicked();
  QToolButton *MakeButton(const char *hint, int picture);

  sheet::model::TBookModel &model_;
  sheet::model::TBookPrintTask printTask_{model_};
  QTabBar *tabs_;
  controls::TRowColHeader *columnRuler_;
  controls::TRowColHeader *rowRuler_;
  QToolButton *selectAllButton_;
  QToolButton *unitPaneButton_;
  QToolButton *reportButton_;
  QToolButton *noteButton_;
  QMenu *tabMenu_;
  QPointer<QWidget> auditPane_;
  QPointer<QWidget> checkAllPane_;
  std::map<sheet::model::TBookSheet *, std::unique_ptr<TRpSheet>> views_;
  std::map<sheet::model::TBookSheet *, QPointer<QWidget>> grids_;
  TRpSheet *shown_ = nullptr;
  bool columnRulerShown_ = true;
  bool rowRulerShown_ = true;
  bool syncingTabs_ = false;
  std::string noteFile_;
};

} // namespace sheet
