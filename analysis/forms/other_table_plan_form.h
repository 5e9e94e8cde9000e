// The editor of an other-table plan ("初始化变长表--从其他任务、其他报表期、
// 其他表取数据"): the task and table to read from, the period, filter and
// unit formulas, the cell pairs and the options. The rules live in
// analysis/initplans/other_table_editor.h; this shows and forwards.
#pragma once

#include <QDialog>

#include <memory>

#include "analysis/forms/init_plan_list_form.h"
#include "analysis/initplans/other_table_editor.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace analysis::forms {

class Tfrmeditinitpla_othertable : public QDialog {
  Q_OBJECT
public:
  Tfrmeditinitpla_othertable(TOtherTableEditModel &model, QWidget *parent = nullptr);

  QTabWidget *Pages = nullptr;
  QComboBox *TaskAliasComboBox = nullptr;
  QComboBox *RpfCombobox = nullptr; // editable
  QLineEdit *bbqedit = nullptr, *filteredit = nullptr, *useridEdit = nullptr;
  QToolButton *BbqButton = nullptr;
  std::unique_ptr<TPlanOptionControls> Options;
  QPlainTextEdit *Memo1 = nullptr;
  QPushButton *OkButton = nullptr, *CancelButton = nullptr;

  void accept() override;

private:
  void LoadReports();
  void StoreModel();
  void EditPeriod();

  TOtherTableEditModel &model_;
};

// Gives the plan list the editor of "outtable" plans.
void InstallOtherTablePlanEditor();

} // namespace analysis::forms
