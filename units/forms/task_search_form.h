// The search dialog "搜索任务" over TTaskSearch (units/task_search.h): it
// walks a folder for task folders, task packages or data packages and
// hands what the user picks to the main window through the hub (opening a
// task, loading a package). The searched folders are remembered.
#pragma once

#include <QDialog>

#include <string>

#include "units/registry/task_search.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace units::forms {

inline constexpr const char *SearchCaption = "搜索任务";
inline constexpr const char *DeletePackageQuestion = "确实要删除吗？";

class TFormSearch : public QDialog {
public:
  explicit TFormSearch(QWidget *parent = nullptr);

  // Clears the results, loads the history and selects the first folder.
  void Prepare();
  void StartSearch();
  void StopSearch();

  QComboBox *EnhComboBox1; // mode
  QComboBox *combobox1;    // folder with its history
  QCheckBox *CheckBox1;    // "包含子目录"
  QPushButton *BitBtn1;    // "立即搜索"
  QPushButton *BitBtn2;    // "停止搜索"
  QStackedWidget *Notebook1;
  QTreeWidget *Lists[3]; // LvTask, LVtaskpackage, LVdatapackage
  QLabel *Labels[3];     // Label2, Label3, Label4
  QPushButton *OpenButton, *RegisterButton, *TaskDeleteButton;
  QPushButton *LoadTaskPackageButton, *LoadDataPackageButton;
  QPushButton *PackageDeleteButtons[2];
  QLabel *StatusBar1;

  TTaskSearch &Search() { return search_; }
  TSearchHistory &History() { return history_; }

protected:
  void done(int result) override;

private:
  void ModeChanged(int mode);
  void ShowFound();
  void UpdateCommands();
  // The selected find's index in the mode's results; -1 when none.
  int Selected() const;
  void OpenSelected();
  void LoadSelectedPackage();
  void DeleteSelectedPackage();
  void TakeTypedFolder();

  TTaskSearch search_;
  TSearchHistory history_;
};

// Creates the dialog, prepares it and runs it.
void RunSearchTasks(QWidget *parent = nullptr);

} // namespace units::forms
