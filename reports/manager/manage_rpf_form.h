// The report manager window ("报表管理") over TReportManager: the tree of
// groups and reports, the toolbar's commands and the group menu.
#pragma once

#include <string>

#include <QDialog>

#include "reports/manager/report_manager.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sheet::model {
class TBookModel;
}

namespace reports {

class TFormManageRpf : public QDialog {
  Q_OBJECT
public:
  // refreshTarget -1: the full window; 0 or 1: the refresh form for all
  // units or for the units selected in the main window.
  TFormManageRpf(sheet::model::TBookModel &book, taskmodel::TTask &task, QWidget *parent = nullptr,
                 int refreshTarget = -1);

  TReportManager &Manager() { return manager_; }
  QTreeWidget *Tree() const { return tree_; }
  QPushButton *Button(const char *objectName) const;

  // The report or group of the selected node; empty when none.
  std::string SelectedReport() const;
  std::string SelectedGroup() const;
  void Select(const std::string &name);

  void SetShowHideMode(bool on);
  void SetNamingMode(int mode);
  void Rebuild();
  // The window's commands.
  void Locate();
  // "刷新" and the refresh form's "确定": the chosen analysis tables are
  // recomputed in their sheets, the last one shown, the window closed.
  void RefreshChosen();
  void DeleteChosen();
  void SaveHtml();
  void SaveExcel();
  void Publish();
  void NewGroup();
  void RenameSelectedGroup(const std::string &name);
  void DeleteSelectedGroup();
  void SendTo(const std::string &group);
  void CheckGroup(bool chosen);

protected:
  void done(int result) override;

private:
  void ItemChanged(QTreeWidgetItem *item);
  void UpdateButtons();
  std::vector<std::string> OpenChosen();

  sheet::model::TBookModel &book_;
  taskmodel::TTask &task_;
  TReportManager manager_;
  QTreeWidget *tree_;
  bool filling_ = false;
  int refreshTarget_;
};

// "报表管理": the window over the workbook's task; the shown bits go back
// to the workbook's tabs when it closes.
void ShowReportManager(sheet::model::TBookModel &book, taskmodel::TTask &task, QWidget *parent);
// "成批刷新分析表" (target 0) and "成批刷新当前户分析表" (target 1).
void RefreshAnalysisRpfs(sheet::model::TBookModel &book, taskmodel::TTask &task, int target,
                         QWidget *parent);

} // namespace reports
