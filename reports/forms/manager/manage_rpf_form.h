// The report manager window ("报表管理") over TReportManager: the tree of
// groups and reports (or the history of opened tables), the toolbar's
// commands, the group and history menus and the property grid of an
// analysis table.
#pragma once

#include <string>

#include <QDialog>

#include "reports/manager/report_manager.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace runtime {
class ICommandHost;
}
namespace sheet::model {
class TBookModel;
}

namespace reports {

class TFormManageRpf : public QDialog {
  Q_OBJECT
public:
  // Over the main window's open task. refreshTarget -1: the full window;
  // 0 or 1: the refresh form for all units or for the units selected in
  // the main window.
  explicit TFormManageRpf(runtime::ICommandHost &host, int refreshTarget = -1);

  TReportManager &Manager() { return manager_; }
  QTreeWidget *Tree() const { return tree_; }
  QTableWidget *PropertyGrid() const { return grid_; }
  QPushButton *Button(const char *objectName) const;

  // The report or group of the selected node; empty when none.
  std::string SelectedReport() const;
  std::string SelectedGroup() const;
  void Select(const std::string &name);

  void SetShowHideMode(bool on);
  void SetNamingMode(int mode);
  // "历史": the history tree in place of the current one.
  void SetHistoryMode(bool on);
  bool HistoryMode() const { return history_; }
  void Rebuild();
  // The reports a command acts on: in the current tree the manager's
  // choice; in the history the checked report nodes (each name once),
  // else the selected one.
  std::vector<std::string> Chosen() const;
  // The window's commands.
  void Locate();
  // "刷新" and the refresh form's "确定": the chosen analysis tables are
  // recomputed in their sheets, the last one shown, the window closed.
  void RefreshChosen();
  void DeleteChosen();
  void SaveHtml();
  // "另存为EXCEL": one workbook, or one per unit or per report when several
  // units are selected in the main window.
  void SaveExcel();
  void Publish();
  void NewGroup();
  void RenameSelectedGroup(const std::string &name);
  void DeleteSelectedGroup();
  void SendTo(const std::string &group);
  // The selected analysis table dropped on a node: moved to the user group
  // the node is or stands in, when that is not its own.
  void DropSelectedOn(QTreeWidgetItem *target);
  // The status text for a node the mouse is over: a report's kind caption
  // and detail name; empty for other nodes.
  std::string HoverText(QTreeWidgetItem *item) const;
  QLabel *StatusPanel() const { return status_; }
  void CheckGroup(bool chosen);
  // "打印" and "自定义份数打印" (the number of copies asked first).
  void Print(bool askCopies);
  // "排序": the chosen open fixed analysis tables with sort areas.
  void SortChosen();
  // "恢复成浮动分析表": every chosen open table whose floating definition
  // was kept becomes that floating table again. Enabled on a floating
  // table, or on a refreshed one that kept its definition.
  void RestoreFloatChosen();
  // "报表属性" of the selected report; "分析范围设定" of its analysis option.
  void EditSelectedProperties();
  void EditSelectedRange();
  // The history's commands, each after its question.
  void DeleteHistoryEntry();
  void ClearHistory();
  void DeleteHistoryGroup();
  void DeleteHistoryReport();

protected:
  void done(int result) override;

private:
  void ItemChanged(QTreeWidgetItem *item);
  void UpdateButtons();
  void UpdateProperties();
  void BuildHistory();
  void ShowMenu(const QPoint &at);
  std::vector<std::string> OpenChosen();
  void SaveAsExcel(const std::vector<std::string> &names);
  // The opening's time text of the selected history node; empty when none.
  std::string SelectedTime() const;

  runtime::ICommandHost &host_;
  sheet::model::TBookModel &book_;
  taskmodel::TTask &task_;
  TReportManager manager_;
  QTreeWidget *tree_;
  QTableWidget *grid_;
  QLabel *status_;
  bool filling_ = false;
  bool history_ = false;
  int refreshTarget_;
};

// "报表管理": the window over the main window's task; the shown bits go
// back to the workbook's tabs when it closes.
void ShowReportManager(runtime::ICommandHost &host);
// "成批刷新分析表" (target 0) and "成批刷新当前户分析表" (target 1).
void RefreshAnalysisRpfs(runtime::ICommandHost &host, int target);

} // namespace reports
