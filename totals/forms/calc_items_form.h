// The window of the task's calculated indicators ("计算指标"): groups on
// the left, the shown group's indicators on the right, the tool buttons of
// groups, indicators, import, export and clearing, and the two small
// dialogs of a group name and of one indicator. The rules are
// calc_items_model.h; a refusal is an error box and the dialog stays open.
#pragma once

#include <QDialog>

#include <string>

#include "totals/forms/calc_items_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;

namespace calc {
class TTaskCalc;
}
namespace calc::forms {
class TExpEdit;
}
namespace taskmodel {
class TReport;
}

namespace totals {

// "分组名称".
class TfrminputGroup : public QDialog {
public:
  TfrminputGroup(const std::string &name, QWidget *parent = nullptr);
  QLineEdit *Edit = nullptr;
  // Called on "确定" with the typed name: the refusal or empty.
  std::function<std::string(const std::string &name)> Check;
};

// "编辑计算指标".
class Teditcaclitem : public QDialog {
public:
  Teditcaclitem(taskmodel::TReport *report, QWidget *parent = nullptr);
  QLineEdit *editname = nullptr;
  QComboBox *typebox = nullptr;
  calc::forms::TExpEdit *ExpEdit = nullptr;
  // Called on "确定": the refusal (a blank one says nothing) or empty.
  std::function<std::string()> Check;

private:
  taskmodel::TReport *report_;
};

class TfrmCalcitems : public QDialog {
public:
  TfrmCalcitems(TCalcItemsModel &model, taskmodel::TReport *report, QWidget *parent = nullptr);

  void Refresh();
  void ShowGroup(int row);
  void AddGroup();
  void EditGroup();
  void RemoveGroup();
  void AddItem();
  void EditItem();
  void RemoveItems();
  void ImportFrom(const std::string &path);
  void ExportTo(const std::string &path);
  void ClearAll();

  QListWidget *ListBox1 = nullptr;
  QTreeWidget *ListView1 = nullptr;
  QLabel *StatusBar = nullptr;

protected:
  // Changes unsaved: asks; "是" closes only when every indicator compiles.
  void done(int result) override;

private:
  bool EditItemDialog(int edited);
  std::vector<int> ChosenItems() const;

  TCalcItemsModel &model_;
  taskmodel::TReport *report_;
};

// Runs the editor on the task's indicators; true when they were changed
// and saved into `items`.
// Compiles on the report (the unit report), quietly for an import.
bool EditCalcItems(calc::TTaskCalc &calc, taskmodel::TReport *report,
                   std::vector<taskmodel::TCalcItem> &items, QWidget *parent = nullptr);

} // namespace totals
