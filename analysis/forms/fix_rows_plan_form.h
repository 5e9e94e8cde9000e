// The editor of a typed-rows plan ("初始化变长表--自定义手工添加"): ticked
// columns, rows of values and the options. The rules live in
// analysis/initplans/fix_rows_editor.h; this shows and forwards.
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "analysis/forms/init_plan_list_form.h"
#include "analysis/initplans/fix_rows_editor.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;

namespace analysis::forms {

class Tfrmeditinitpla_fixrows : public QDialog {
  Q_OBJECT
public:
  Tfrmeditinitpla_fixrows(TFixRowsEditModel &model, QWidget *parent = nullptr);

  QTabWidget *Pages = nullptr;
  // Row 0 holds the columns' check boxes ("全选" in column 0); the rows
  // below hold the values, column 0 their numbers.
  QTableWidget *Grid = nullptr;
  QPushButton *AddRowButton = nullptr, *DeleteRowButton = nullptr, *ClearButton = nullptr;
  std::unique_ptr<TPlanOptionControls> Options;
  QPushButton *OkButton = nullptr, *CancelButton = nullptr;

  void accept() override;

private:
  void ShowGrid();
  void StoreModel();
  void ColumnToggled(int column);
  void DeleteRow();
  void ClearRows();

  TFixRowsEditModel &model_;
  bool loading_ = false;
};

// Gives the plan list the editor of "_fixrows" plans.
void InstallFixRowsPlanEditor();

} // namespace analysis::forms
