/*
 * Edits the statistics method and expression of one indicator. The widgets hold the edit until
 * accept() passes it to AcceptZbEdit() together with zb_; a refusal keeps the dialog open. The
 * expression can be typed, replaced by a cell picked on the sheet, or written in the formula
 * editor. Picks are held only while the dialog is visible, through showEvent() and hideEvent().
 */
#include "designer/formula/forms/edit_zb_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/formula/block_indicators.h"
#include "designer/model/analysis_lists.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::formula::forms {

// Compiler, sheet and indicator are kept as references, so they must outlive the dialog.
TfrmEditZb::TfrmEditZb(TDesignCompiler &compiler, taskmodel::TReport &sheet, taskmodel::TZb &zb,
                       QWidget *parent)
    : QDialog(parent), compiler_(compiler), sheet_(sheet), zb_(zb) {
  setObjectName(QStringLiteral("TfrmEditZb"));
  setWindowTitle(gbk::ToQString("编辑指标"));
  // Replaces the whole flag set, so Qt::Dialog is repeated. With only the title hint given, the
  // title bar asks for no close button.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  auto *form = new QFormLayout;
  NameEdit = new QLineEdit(gbk::ToQString(zb.Caption).toUpper(), this);
  NameEdit->setReadOnly(true);
  form->addRow(gbk::ToQString("指标名称："), NameEdit);
  MethodBox = new QComboBox(this);
  // Filled in array order, because ShownZbMethod() returns an index into the same order.
  for (const char *name : model::ZbMethodNames)
    MethodBox->addItem(gbk::ToQString(name));
  MethodBox->setCurrentIndex(model::ShownZbMethod(zb));
  form->addRow(gbk::ToQString("统计方法："), MethodBox);
  auto *expRow = new QHBoxLayout;
  ExpEdit = new QLineEdit(gbk::ToQString(zb.Name), this);
  ExpEdit->setMinimumWidth(260);
  ExpButton = new QToolButton(this);
  ExpButton->setText(QStringLiteral("..."));
  expRow->addWidget(ExpEdit, 1);
  expRow->addWidget(ExpButton);
  form->addRow(gbk::ToQString("表达式："), expRow);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *ok = new QPushButton(gbk::ToQString("确定"), this);
  auto *cancel = new QPushButton(gbk::ToQString("取消"), this);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &TfrmEditZb::accept);
  connect(cancel, &QPushButton::clicked, this, &TfrmEditZb::reject);
  connect(ExpButton, &QToolButton::clicked, this, &TfrmEditZb::EditExpression);
  adjustSize();
}

TfrmEditZb::~TfrmEditZb() = default;

void TfrmEditZb::CellPicked(const std::string &name) {
  if (name.empty())
    return;
  // A pick replaces the whole expression instead of inserting at the caret: with "A1+B1" in the
  // box, a pick named "C3" leaves just "C3".
  ExpEdit->setText(gbk::ToQString(name));
  show();
}

void TfrmEditZb::EditExpression() {
  calc::forms::TFormulaEditRequest request;
  request.Report = &sheet_;
  request.Caption = "定义指标公式";
  request.WindowText = "定义计算公式";
  request.ResultType = '*';
  request.ShortNames = true;
  // The editor works on this copy, so the box keeps its old text unless the editor is accepted.
  // Hiding the dialog also releases pick_ through hideEvent(), leaving sheet clicks to the editor.
  std::string text = gbk::FromQString(ExpEdit->text());
  bool accepted = false;
  ::common::widgets::RunWithWindowHidden(
      *this, [&] { accepted = calc::forms::ShowFormulaEditor(request, text); });
  if (accepted)
    ExpEdit->setText(gbk::ToQString(text));
}

// The method is passed as its shown text, not its index. A refusal may come without a reason; then
// no box appears, but the dialog still stays open with the expression focused.
void TfrmEditZb::accept() {
  std::string refusal;
  if (!AcceptZbEdit(compiler_, sheet_, gbk::FromQString(ExpEdit->text()),
                    gbk::FromQString(MethodBox->currentText()), zb_, refusal)) {
    if (!refusal.empty())
      designer::common::ShowErrorTopmost(refusal);
    ExpEdit->setFocus();
    return;
  }
  QDialog::accept();
}

void TfrmEditZb::showEvent(QShowEvent *event) {
  // Runs on every show, so picking resumes after the dialog was hidden for the formula editor.
  pick_.Hold(sheet_, [this](const std::string &name) { CellPicked(name); });
  QDialog::showEvent(event);
  ExpEdit->setFocus();
}

void TfrmEditZb::hideEvent(QHideEvent *event) {
  pick_.Release();
  QDialog::hideEvent(event);
}

bool EditZbFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet, taskmodel::TZb &zb,
                   QWidget *parent) {
  TfrmEditZb dialog(compiler, sheet, zb, parent);
  // True only after accept() went through, so the caller can take it that AcceptZbEdit() agreed to
  // the edit.
  return ::common::widgets::RunModelessDialog(dialog) == QDialog::Accepted;
}

} // namespace designer::formula::forms
