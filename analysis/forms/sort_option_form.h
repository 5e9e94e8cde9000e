// The sort-key dialog ("排序关键字") of a fixed statistics table's sort
// area, and the main window's commands that sort, define and delete sort
// areas. The rules live in analysis/areas/sort_areas.h; this shows and forwards.
#pragma once

#include <QDialog>

#include "analysis/areas/sort_areas.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace runtime {
class TCommandRegistry;
}

namespace analysis::forms {

class Tfrmsortoption : public QDialog {
  Q_OBJECT
public:
  explicit Tfrmsortoption(TSortOptionModel &model, QWidget *parent = nullptr);

  QLabel *Label1 = nullptr, *Label2 = nullptr;
  QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr;
  QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;

  // "确定": the model's checks; a failure shows its box and keeps the
  // dialog open.
  void accept() override;

private:
  void ShowModel();
  void StoreModel();

  TSortOptionModel &model_;
  bool loading_ = false;
};

// True when closed with "确定" and the checks passed.
bool ShowSortDialog(TSortOptionModel &model, QWidget *parent = nullptr);
// "排序", "排序设定" (fixed statistics tables) and "删除排序区域".
void InstallSortAreaCommands(runtime::TCommandRegistry &registry);

} // namespace analysis::forms
