// The window "成批修改报表户代码" over batch_unit_recode.h: the list of
// code changes, edited by hand or read from a text file, applied to every
// data set and period of the task with a coloured log. Mode 1 changes
// units to their unified social credit codes from an imported list only.
// While it is open, a unit picked in the main window fills the edits
// (mode 0).
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "taskmodel/hub/messenger.h"
#include "units/codes/batch_unit_recode.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTreeWidget;

namespace calc {
class TTaskCalc;
}

namespace units::forms {

class TfrmbatchUpdate : public QDialog {
public:
  // `sets` gives the data sets to change, `apply` changes one of them.
  TfrmbatchUpdate(int mode, const std::string &unitCodeCaption,
                  std::function<std::vector<std::string>()> sets, TBatchRecodeApply apply,
                  QWidget *parent = nullptr);
  ~TfrmbatchUpdate() override;

  QLabel *Label1, *Label2, *Label3;
  QLineEdit *Edit1, *Edit2, *Edit3;
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7;
  QCheckBox *OnlyCurrentBBQ;
  QTreeWidget *ListView1;
  QTextEdit *LogEdit;
  TUpdateUserinfos List;

  // The main window's picked unit (sender, period, code, type, parent,
  // name).
  void UnitPicked(void *sender, const std::string &bbq, const std::string &code,
                  const std::string &type, const std::string &parent, const std::string &name);
  // "开始修改数据" after the question; true when the run went ahead.
  bool StartChanges();
  // Called after a run (the main window refreshes its lists).
  std::function<void()> OnRunDone;
  // The file choosers of "导入清单" / "导出清单"; empty: cancelled.
  std::function<std::string()> AskImportFile, AskExportFile;
  void RefreshRows();

private:
  void Guarded(const std::function<void()> &work);
  void AddLog(const std::string &line, bool failure);
  int SelectedRow() const;

  int mode_;
  std::function<std::vector<std::string>()> sets_;
  TBatchRecodeApply apply_;
  decltype(taskmodel::TMessenger::OnUnitSelected) previousPicked_;
};

// The window on the open task, ready to show: the data sets are the
// folders of the task's data folder, the current one changed through the
// task's open tables.
std::unique_ptr<TfrmbatchUpdate> MakeBatchUpdateWindow(QWidget *parent, calc::TTaskCalc &calc,
                                                       int mode,
                                                       const std::function<void()> &refresh = {});
// Runs the window on the open task until it is closed. `refresh` runs
// after each application of the list (the main window's unit and period
// lists).
void RunBatchUpdateUnitCodes(QWidget *parent, calc::TTaskCalc &calc, int mode,
                             const std::function<void()> &refresh = {});

} // namespace units::forms
