// The grouping-basis dialog ("分组设置"). Its rules live in
// analysis/lists/group_basis.h; this only shows them and forwards.
#pragma once

#include <QDialog>

#include <vector>

#include "analysis/lists/group_basis.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace analysis::forms {

class TfrmEditGroupdefCell : public QDialog {
  Q_OBJECT
public:
  TfrmEditGroupdefCell(TGroupBasisModel &model, QWidget *parent = nullptr);

  QLineEdit *SelectExpEdit = nullptr;
  QToolButton *SelectExpButton = nullptr;
  std::vector<QRadioButton *> TypeButtons; // "使用代码组", "数值型分段", "自定义"
  QStackedWidget *Pages = nullptr;
  QComboBox *CodeNameComboBox = nullptr, *FiledsCombobox = nullptr;
  QTreeWidget *TreeView1 = nullptr;
  QGroupBox *SegmentBox = nullptr;
  QLineEdit *FieldsEdit = nullptr, *FieldsDispEdit = nullptr, *fieldsdispedit2 = nullptr;
  QToolButton *DisplayExpButton = nullptr;
  QPushButton *OkButton = nullptr, *CancelButton = nullptr;

  // The model's values into the boxes (the handlers held off meanwhile).
  void ShowModel();
  void StoreModel();
  void ShowPreview();
  // "确定": the model's checks; a failure shows its box and keeps the
  // dialog open.
  void accept() override;

private:
  void EditFormula(QLineEdit *edit, const char *caption, const char *title);

  TGroupBasisModel &model_;
  bool loading_ = false;
};

// The dialog on the basis (compiled in `report`); true when closed with
// "确定" and the checks passed.
bool EditGroupBasis(IGroupBasisTask &task, taskmodel::TReport *report,
                    taskmodel::TGroupDefCell &basis, QWidget *parent = nullptr);
bool EditGroupBasis(taskmodel::TTask &task, calc::TTaskCalc &calc, taskmodel::TReport *report,
                    taskmodel::TGroupDefCell &basis, QWidget *parent = nullptr);

} // namespace analysis::forms
