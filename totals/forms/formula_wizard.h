// The formula definition wizard ("公式定义向导--" + description), the
// window the formula editor service shows (calc/forms/formula_windows.h)
// once totals::InstallTotalsCommands has installed it: the expression box,
// the operator buttons, the function browser over "funclist.txt" beside
// the program and the picker of the task's calculated indicators. While it
// is shown, cells picked on the workbook's sheets go into the expression
// (it is the message hub's cell-pick handler; the one before it comes back
// when it hides). Its rules are formula_wizard_model.h.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/forms/formula_windows.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task_files/task_prj.h"
#include "totals/formula_wizard_model.h"

class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace controls {
class TTreeCombobox;
}

namespace totals {

class TExpFormWis : public QDialog, public calc::forms::IFormulaWizard {
  Q_OBJECT
public:
  // `functionList`: the path of the function list (empty: none).
  TExpFormWis(const std::string &functionList, QWidget *parent = nullptr);
  ~TExpFormWis() override;

  void Setup(const calc::forms::TFormulaEditRequest &request, const std::string &formula) override;
  QWidget &Window() override { return *this; }
  std::string AcceptedText() const override { return closing_.Accepted(); }

  // Inserts at the box's cursor (model rules).
  void InsertText(const std::string &text);
  void ChooseCategory(int index);
  void ChooseFunction(int row);
  void ShowPanel(TWizardPanel panel);
  // "确定": stays open while a non-blank expression does not compile or
  // gives another type than expected.
  void TryAccept();
  // A range picked on a sheet of the report: its first (and last) cell's
  // name inserted; an analysis table's cells only when it is the
  // wizard's own report. With code picking, a code cell's comparison
  // chosen in the code dialog follows the name.
  void PickCells(taskmodel::TReport &report, const taskmodel::TCellRange &range);

  calc::forms::TExpEdit *ExpBox = nullptr;
  std::vector<QPushButton *> OperatorButtons;
  QPushButton *FunctionsButton = nullptr;  // "函数"
  QPushButton *IndicatorsButton = nullptr; // "计算指标"
  QStackedWidget *Panel = nullptr;
  QComboBox *ComboBox1 = nullptr;  // categories
  QListWidget *ListBox1 = nullptr; // functions
  QPlainTextEdit *FuncMemo = nullptr;
  // The task's indicators by group, made afresh at each Setup; taking one
  // inserts "%name%".
  controls::TTreeCombobox *IndicatorBox = nullptr;
  // Where Setup finds the task's indicators.
  std::function<std::vector<taskmodel::TCalcItem>()> CalcItemsSource;
  // The open task, for the code dialog of code picking (none: names only).
  std::function<const taskmodel::TTask *()> TaskSource;
  // When set, "确定" asks it in place of the runtime's compile: true takes
  // the typed text (trimmed), false keeps the wizard open.
  std::function<bool(const std::string &text)> AcceptRule;
  TWizardPanel Shown = TWizardPanel::Closed;

protected:
  void done(int result) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void StopPicking();

  taskmodel::TMessenger::TCellsPicked previousPick_;
  bool picking_ = false;
  bool choosingCode_ = false;
  TFunctionList functions_;
  calc::forms::TFormulaEditRequest request_;
  calc::forms::TFormulaClosing closing_;
  QWidget *picker_ = nullptr;
};

// The wizard as the editor service's factory makes it: the function list
// beside the program, the indicators of the source set here (the open
// task's, once the totals commands are installed in a main window).
std::unique_ptr<calc::forms::IFormulaWizard> MakeFormulaWizard(QWidget *host);
void SetWizardCalcItems(std::function<std::vector<taskmodel::TCalcItem>()> source);
void SetWizardTask(std::function<const taskmodel::TTask *()> source);

} // namespace totals
