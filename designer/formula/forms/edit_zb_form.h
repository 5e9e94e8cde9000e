// "编辑指标" (TfrmEditZb): the expression and statistic method of one
// indicator of a list column. It stays on top without being modal; a cell
// clicked on a sheet meanwhile becomes its expression. Its rules are
// designer/formula/block_indicators.h.
#pragma once

#include <string>

#include <QDialog>

#include "designer/formula/design_compiler.h"
#include "designer/formula/forms/hub_pick.h"
#include "taskmodel/cells/task_indicators.h"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace designer::formula::forms {

class TfrmEditZb : public QDialog {
public:
  TfrmEditZb(TDesignCompiler &compiler, taskmodel::TReport &sheet, taskmodel::TZb &zb,
             QWidget *parent = nullptr);
  ~TfrmEditZb() override;

  QLineEdit *NameEdit = nullptr;
  QComboBox *MethodBox = nullptr;
  QLineEdit *ExpEdit = nullptr;
  QToolButton *ExpButton = nullptr;

  // A name picked on a sheet replaces the expression.
  void CellPicked(const std::string &name);
  // The formula editor on the expression; the dialog hides meanwhile.
  void EditExpression();
  void accept() override;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  TDesignCompiler &compiler_;
  taskmodel::TReport &sheet_;
  taskmodel::TZb &zb_;
  THubPick pick_;
};

// Shows the dialog and waits, handling events, until it closes; true when
// it closed with "确定" (the indicator has then changed).
bool EditZbFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet, taskmodel::TZb &zb,
                   QWidget *parent = nullptr);

} // namespace designer::formula::forms
