// The unit-list editor "报表户清单" over the rules of unit_list_editor.h:
// the tree of summary and base units under the own unit beside the work
// panel of the current unit, the list view of every record with its
// display filters, and the submission view of the period current when
// the window opened. Units are added, saved, moved by drag and drop and
// deleted here; what is allowed is the rules'.
//
// The bulk commands of the window (import and export, extraction, tidying
// the list, emptying it, transferring the tree into the report data) are
// handlers a caller gives; without one the command says it is not
// available.
//
// Life cycle: RunUnitListEditor makes the window on the task's unit list,
// runs it modally and frees it; the table stays open while the window
// lives and every change is written at once.
#pragma once

#include <QDialog>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "units/list/unit_list_editor.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolBar;
class QTreeWidgetItem;

namespace calc {
class TTaskCalc;
}

namespace taskmodel {
class IUnitTable;
class TTask;
} // namespace taskmodel

namespace units::forms {

class TfrmUsrList;

// The tree of the window: clicks and keys go through the window's
// ChangeTo, drops through its AcceptsDropOn and DropOn.
class TUnitListTree : public QTreeWidget {
public:
  TUnitListTree(TfrmUsrList &owner, QWidget *parent);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  TfrmUsrList &owner_;
};

inline constexpr const char *NotAvailableTail = "属于报表户与报表期部分，本版本尚未提供。";

// The window's bulk commands and what the caller knows of the program.
struct TUnitListEditorHooks {
  using THandler = std::function<void(TfrmUsrList &)>;
  THandler ExportText;        // "导出到文本文件"
  THandler ExportUnsubmitted; // "导出未上报单位"
  THandler ImportText;        // "从文本文件导入"
  THandler ExtractUnits;      // "从报表数据中提取报表户"
  THandler ClearUnits;        // "清空报表户"
  THandler TransferTree;      // "整理报表树型结构"
  // Run by every refresh of the tree before it is built again; without
  // it the tree is only built again.
  THandler TidyList;
  // The other registered tasks (caption, task file) and the import from
  // one of them.
  std::function<std::vector<std::pair<std::string, std::string>>(TfrmUsrList &)> OtherTasks;
  std::function<void(TfrmUsrList &, const std::string &taskFile)> ImportFromTask;
  // The unit-code rule of the task on a code (the parent code "--").
  std::function<bool(const std::string &rule, const std::string &code)> RulePasses;
  // "config.ini" [custom] canInputHZH: without it new units are base units.
  bool CanInputSummaryUnits = true;
};

class TfrmUsrList : public QDialog {
public:
  // Opens the unit-list file (created when missing); raises the table's
  // error when it cannot be opened.
  TfrmUsrList(taskmodel::TTask &task, const std::string &fileName, TUnitListEditorHooks hooks = {},
              QWidget *parent = nullptr);
  ~TfrmUsrList() override;

  TUnitListEditor &Editor() { return editor_; }
  taskmodel::TTask &Task() { return task_; }
  const std::string &FileName() const { return fileName_; }
  // The period the submission marks and filters read.
  const std::string &Period() const { return period_; }

  // --- Tree view ---------------------------------------------------------------------
  TUnitListTree *TrvUserList;
  void BuildTree();
  // Built again (after the tidy handler), the first node current.
  void RefreshTree();
  // The same without the tidy handler, after a command that tidied.
  void RebuildTree();
  void LoadChildren(QTreeWidgetItem *node);
  QTreeWidgetItem *RootNode() const;
  QTreeWidgetItem *CurrentNode() const;
  // The loaded node of the code and type; nullptr when none.
  QTreeWidgetItem *FindNode(const std::string &code, const std::string &type) const;
  static long NodeRecNo(const QTreeWidgetItem *node);
  static std::string NodeCode(const QTreeWidgetItem *node);
  static std::string NodeType(const QTreeWidgetItem *node);
  // Makes the node current as a click with the modifiers does; false when
  // the change is refused.
  bool ChangeTo(QTreeWidgetItem *node, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  const std::vector<QTreeWidgetItem *> &Selection() const { return selection_; }
  std::vector<long> SelectedRecNos() const;

  // Drag and drop of the selection onto a node.
  bool AcceptsDropOn(QTreeWidgetItem *target);
  void DropOn(QTreeWidgetItem *target);

  // --- Work panel ----------------------------------------------------------------------
  QWidget *palWork;
  QLineEdit *edtUpid;
  QComboBox *cbbInputType;
  QLineEdit *edtUserId, *edtUserIdnew, *edtUserIdOther;
  QLineEdit *edtUserName;
  QComboBox *cbbBtype;
  QLabel *lblBtype, *Memo_userNote;
  QLineEdit *edtEmail, *edtTel1, *edtTel2, *edtFax, *edtYSBHS;
  QLabel *labelyb;
  QPushButton *btnAddContinue, *btnOk, *btnCancel;
  int EditState() const { return editState_; }
  void LoadPanel();
  void ClearPanel();
  void ShowUnitCounts(const std::string &text);
  void UpdateButtons();
  bool CommitPendingEdit();
  void Save();
  void CancelEdit();

  // --- Commands ------------------------------------------------------------------------
  QToolBar *ToolBar1;
  QLabel *Panel1, *StatusText;
  QAction *ToolButton2, *ToolButton4, *ToolButton1, *cmdTreeList, *cmdviewSubmit, *ReflectXXB,
      *ToolButton14;
  QAction *addBrother, *addChild, *extractUser, *clearuser, *delSingle, *delAll, *exportText,
      *exportUnsubmit, *importText, *cmdViewInfo, *cmdRefresh;
  QMenu *PopupMenu1, *otherTasks, *showMenu;
  QAction *showFilter[4];
  void AddChildUnit();
  void AddBrotherUnit();
  void AddAndContinue();
  void AddFromToolBar();
  void DeleteSingle();
  void DeleteAll();
  void DeleteFromToolBar();
  void UpdateActionStates();
  void ToggleSubmitView();
  bool SubmitView() const { return submitView_; }
  void ShowWorkPanel(bool on);

  // --- List view -----------------------------------------------------------------------
  QStackedWidget *NtbMain;
  QTableWidget *DBGrid1;
  bool ListView() const { return listView_; }
  void SwitchToList();
  void SwitchToTree();
  int DisplayFilter() const { return displayFilter_; }
  void SetDisplayFilter(int filter);
  // The record numbers the grid shows, in its order.
  const std::vector<long> &GridRecNos() const { return gridRecNos_; }
  // The record of the grid's current row; 0 for none.
  long GridRecNo() const;
  void SaveColumnWidths();
  void LoadColumnWidths();

  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void done(int result) override;

private:
  QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, const TUnitRow &row);
  void FillNode(QTreeWidgetItem *node, const TUnitRow &row);
  void ApplySubmitMark(QTreeWidgetItem *node);
  void MarkSelection();
  void SetSelection(std::vector<QTreeWidgetItem *> nodes);
  void CurrentChanged();
  void FieldChanged();
  void TypeChanged();
  void InputTypeChanged();
  TUnitFields PanelFields() const;
  // The rules' checks of the panel for the node; errors are shown.
  bool CheckPanel(const TUnitFields &fields, QTreeWidgetItem *node);
  bool SaveNewUnit();
  bool SaveChangedUnit();
  void StartNewUnit(QTreeWidgetItem *parent, const std::string &parentCode);
  void RemoveNode(QTreeWidgetItem *node);
  // Deletes each selected node but the root through `deleteOne`.
  void DeleteSelected(const std::function<void(QTreeWidgetItem *)> &deleteOne);
  void FillGrid();
  void DeleteGridRecord(bool *aborted);
  void BuildTaskMenu();
  void RunHook(const TUnitListEditorHooks::THandler &handler, const QAction *action);
  void BuildPanel();
  void BuildCommands();
  void ShowCodeControl();

  taskmodel::TTask &task_;
  std::string fileName_;
  TUnitListEditorHooks hooks_;
  TUnitListEditor editor_;
  taskmodel::IUnitTable *directory_ = nullptr;
  std::string period_;
  int codeWidth_;
  int editState_ = 0;
  bool loading_ = false;
  bool tracking_ = true;
  bool submitView_ = false;
  bool listView_ = false;
  bool listChanged_ = false;
  int displayFilter_ = lfAll;
  std::vector<QTreeWidgetItem *> selection_;
  std::vector<long> gridRecNos_;
};

// The formula engine of the open task, reached through its unit report;
// nullptr without one.
calc::TTaskCalc *TaskCalcOf(taskmodel::TTask &task);

// The task's unit-code rule through its formula engine, the codes bound
// as text values; false without an engine.
std::function<bool(const std::string &rule, const std::string &code)>
TaskUnitCodeRule(taskmodel::TTask &task);

// "报表户管理": the editor on the task's unit list. 0 when the own unit is
// no summary unit ("非汇总报表户没有用户列表！" shown), else 2 once the
// window closed. Errors of the table are raised.
int RunUnitListEditor(QWidget *parent, taskmodel::TTask &task,
                      const TUnitListEditorHooks &hooks = {});

} // namespace units::forms
