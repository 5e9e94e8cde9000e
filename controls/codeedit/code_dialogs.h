// The code dialogs of a task and its reports: the task's code definitions
// ("代码组属性"), the codes left out of totals ("定义合计代码") and the code
// display option ("代码显示级次"). Their rules are in
// share/api/codes/code_dialog_rules.h; these windows show them and forward.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "controls/grids/enhance_str_grid.h"
#include "taskmodel/codes/code_dialog_rules.h"
#include "taskmodel/task/task.h"

class QBoxLayout;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace controls::codeedit {

// An OK and a Cancel button at the right end of a new row of the layout,
// OK the default; the OK button.
QPushButton *AddDialogButtons(QDialog &dialog, QBoxLayout &layout, const char *okText,
                              const char *cancelText = "取消");

// Edits a subtree-root formula on the task's unit-list report; true when
// the formula was accepted. The formula side registers the formula editor
// at start-up; without one a plain input box edits the text.
using TCodeFormulaEditor =
    std::function<bool(taskmodel::TTask &task, std::string &formula, QWidget *owner)>;
void SetCodeFormulaEditor(TCodeFormulaEditor editor);

class TDefCodeForm : public QDialog {
public:
  TDefCodeForm(taskmodel::TTask &task, QWidget *owner = nullptr);
  ~TDefCodeForm() override;

  taskmodel::TCodeDefRules &Rules() { return *rules_; }
  controls::TEnhanceStrGrid &Grid() const { return *grid_; }
  QPushButton *OkButton() const { return ok_; }
  // The formula editor on the current row (the ellipsis button, Ctrl+Enter).
  void EditCurrentFormula();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  taskmodel::TTask &task_;
  std::unique_ptr<taskmodel::TCodeDefRules> rules_;
  controls::TEnhanceStrGrid *grid_;
  QPushButton *ok_;
};

// "代码组属性": true when closed with OK, the task then marked as changed.
bool EditCodeDefinitions(taskmodel::TTask &task, QWidget *owner = nullptr);

class TDefForbiddenCodeForm : public QDialog {
public:
  TDefForbiddenCodeForm(const rtl::TStringList &candidates, const rtl::TStringList &excluded,
                        QWidget *owner = nullptr);

  taskmodel::TExcludedCodesRules &Rules() { return rules_; }
  QListWidget *List(taskmodel::TExcludedCodesRules::TSide side) const { return lists_[side]; }
  // What a drop on a list does: the item chosen in the other list moves
  // when the rules allow it.
  bool DropOn(taskmodel::TExcludedCodesRules::TSide target);

private:
  class TCodeList;
  void ShowLists();

  taskmodel::TExcludedCodesRules rules_;
  QListWidget *lists_[2] = {};
};

// "定义合计代码": on acceptance the excluded list holds the dialog's result.
bool EditExcludedCodes(const rtl::TStringList &candidates, rtl::TStringList &excluded,
                       QWidget *owner = nullptr);

class TfrmGetCodeLevel : public QDialog {
public:
  TfrmGetCodeLevel(const std::string &title, const taskmodel::TCode &group,
                   const taskmodel::TCodeDispOption &option, QWidget *owner = nullptr);

  taskmodel::TCodeDisplayRules &Rules() { return rules_; }
  QRadioButton *Choice(int mode) const { return choices_[mode]; }
  QComboBox *LevelBox() const { return level_; }
  QTreeWidget *Preview() const { return preview_; }

private:
  void Changed();

  taskmodel::TCodeDisplayRules rules_;
  QRadioButton *choices_[3] = {};
  QComboBox *level_;
  QTreeWidget *preview_;
};

// "代码显示级次": on acceptance the option holds the dialog's values.
bool EditCodeDisplay(const std::string &title, const taskmodel::TCode &group,
                     taskmodel::TCodeDispOption &option, QWidget *owner = nullptr);

} // namespace controls::codeedit
