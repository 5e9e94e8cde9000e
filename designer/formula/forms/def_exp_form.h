// TDefExpForm, "公式定义向导": one expression (calculation formula, default
// value or calculation condition) of the selected cells of a sheet. It
// stays on top while the clerk clicks cells on the sheets, whose names go
// into the expression (picks come through the message hub while it is
// shown); operator buttons, the function list "funclist.txt" and the
// task's calculated indicators help to write it. "确定" compiles and stores
// the expression on the selection and keeps the dialog open on an error.
// Its rules are designer/formula/formula_definition.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "designer/formula/formula_definition.h"
#include "taskmodel/hub/messenger.h"
#include "totals/formula_wizard_model.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace calc::forms {
class TExpEdit;
}

namespace designer::formula::forms {

class TDefExpForm : public QDialog {
public:
  // `functionList`: the path of "funclist.txt" (missing: empty lists).
  TDefExpForm(TDesignCompiler &compiler, const std::string &functionList,
              QWidget *parent = nullptr);
  ~TDefExpForm() override;

  // Opens on the sheet's selection for the kind; false, with the reason
  // shown, when the selection cannot take one expression.
  // On a registered task a calculation formula keeps each cell's type.
  bool BeginCellFormula(taskmodel::TReport &sheet, const taskmodel::TCellRange &selection, int kind,
                        bool registered = false);
  // Object mode: the expression of a header/footer data object; the box
  // opens with its calculation formula whatever the kind. False without a
  // name. On a locked structure "确定" refuses another result type.
  bool BeginHeadFormula(taskmodel::TReport &sheet, taskmodel::THeadMainCell &object, int kind,
                        bool structureLocked);
  // A name clicked on a sheet.
  void InsertCellRef(const std::string &text);
  // Inserts at the caret; "##" leaves the caret between the signs.
  void InsertOp(const std::string &text);
  void ChooseCategory(int index);
  void ChooseFunction(int row);
  void InsertFunctionEntry(int row);
  void ShowPanel(totals::TWizardPanel panel);
  // "确定": false while the expression does not compile.
  bool OKBtnClick();
  // "取消": the undo operation is dropped.
  void reject() override;

  calc::forms::TExpEdit *ExpBox = nullptr;
  QLabel *RefLabel = nullptr;
  std::vector<QPushButton *> OperatorButtons;
  QPushButton *FunctionsButton = nullptr;
  QPushButton *IndicatorsButton = nullptr;
  QStackedWidget *Panel = nullptr;
  QComboBox *ComboBox1 = nullptr;  // categories
  QListWidget *ListBox1 = nullptr; // functions
  QPlainTextEdit *FuncMemo = nullptr;
  QComboBox *IndicatorBox = nullptr;
  totals::TWizardPanel Shown = totals::TWizardPanel::Closed;
  const totals::TFunctionList &Functions() const { return functions_; }

  // The cell whose name was inserted last and the cells the expression
  // references, drawn highlighted by the sheet; it repaints on the call.
  std::string PointedCell;
  std::vector<std::string> MarkedCells;
  std::function<void()> OnMarksChanged;
  // Cleared when a click on a calculated cell opened the dialog: one click
  // on the selection's own name is then ignored.
  bool SkipSelfClick = true;
  int Kind() const { return kind_; }

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void Open(taskmodel::TReport &sheet, int kind, const std::string &ref, const std::string &text);
  void TextChanged();
  void RebuildIndicators();
  void StopPicking();

  TDesignCompiler &compiler_;
  totals::TFunctionList functions_;
  taskmodel::TReport *sheet_ = nullptr;
  taskmodel::TCellRange selection_;
  taskmodel::THeadMainCell *object_ = nullptr; // object mode
  bool structureLocked_ = false;               // registered task, or locked object's sheet
  std::string ref_;
  int kind_ = fkFormula;
  std::string lastText_;
  bool picking_ = false;
  taskmodel::TMessenger::TCellsPicked previousPick_;
};

} // namespace designer::formula::forms
