// The editor of a code-group plan ("初始化变长表--从代码组添加"): the code
// cell, codes ticked in a list or a tree or chosen by a filter formula,
// and the options. The rules live in analysis/initplans/code_group_editor.h.
#pragma once

#include <QDialog>

#include "analysis/forms/init_plan_list_form.h"
#include "analysis/initplans/code_group_editor.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace analysis::forms {

class Tfrmeditinitpla_codegroup : public QDialog {
  Q_OBJECT
public:
  Tfrmeditinitpla_codegroup(TCodeGroupEditModel &model, QWidget *parent = nullptr);

  QTabWidget *Pages = nullptr;
  QRadioButton *RadioButton1 = nullptr, *SltByExpRadiobutton = nullptr;
  QComboBox *CellComboBox = nullptr;
  QPushButton *ViewButton = nullptr; // "树型显示" / "列表显示"
  QListWidget *CkBox = nullptr;
  QTreeWidget *Ckview = nullptr;
  QLineEdit *sltexpEdit = nullptr;
  QToolButton *FormulaButton = nullptr;
  QCheckBox *onlyleafCheckbox = nullptr;
  std::unique_ptr<TPlanOptionControls> Options;
  QPushButton *OkButton = nullptr, *CancelButton = nullptr;

  void accept() override;

private:
  void ShowPages();
  void LoadCodes();
  std::vector<std::string> TickedCodes() const;
  void StoreModel();
  void EditFilter();

  TCodeGroupEditModel &model_;
};

// Gives the plan list the editor of "_codegroup" plans.
void InstallCodeGroupPlanEditor();

} // namespace analysis::forms
