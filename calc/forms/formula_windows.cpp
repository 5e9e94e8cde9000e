/*
 * Runs the dialogs in which a formula is written, evaluated or put together from an operator and a
 * value. ShowFormulaEditor creates a wizard, from the registered factory or as the plain window,
 * and waits in its own event loop until OnClosed reports the outcome. The plain window compiles
 * the text before it accepts, through TFormulaClosing, which holds the accepted text and reports
 * the close. ShowEvaluate alternates between its own dialog and that editor. The caller's texts
 * are changed only after the user has confirmed.
 */
#include "calc/forms/formula_windows.h"

#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "calc/forms/exp_edit.h"
#include "common/widgets/dialog_service.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"

namespace calc::forms {

namespace {

TFormulaWizardFactory &WizardFactory() {
  static TFormulaWizardFactory factory;
  return factory;
}

QPushButton *FormulaWindowButton(const char *text, QWidget *parent) {
  return new QPushButton(gbk::ToQString(text), parent);
}

} // namespace

void SetFormulaWizardFactory(TFormulaWizardFactory factory) {
  WizardFactory() = std::move(factory);
}

bool ShowFormulaEditor(const TFormulaEditRequest &request, std::string &formula) {
  // Declared first and so destroyed last: the scope covers the wizard's whole life, and
  // TaskChangedSince compares against it at the end.
  const calc::TFormulaWindowScope scope;
  // The invisible owner of the wizard, as long as the call lasts.
  QWidget host;
  // The wizard is declared after its host and so goes first. The other way round the host would
  // delete its child window and the unique_ptr would delete it again.
  std::unique_ptr<IFormulaWizard> wizard =
      WizardFactory() ? WizardFactory()(&host) : std::make_unique<TFormulaEditWindow>(&host);
  bool done = false;
  bool accepted = false;
  std::string result;
  QEventLoop loop;
  wizard->OnClosed = [&](bool ok) {
    done = true;
    accepted = ok;
    if (ok)
      result = rtl::Trim(wizard->AcceptedText());
    loop.quit();
  };
  wizard->Setup(request, formula);
  wizard->Window().show();
  // The wizard may already have closed while it was being shown. A quit sent before exec has no
  // effect, so entering the loop then would wait for a close that has already happened.
  if (!done)
    loop.exec();
  // The callback refers to locals that are destroyed before the wizard, so it must not stay
  // installed.
  wizard->OnClosed = nullptr;
  // A task closed or replaced meanwhile (against the guard) leaves no
  // report to hand the formula to.
  if (!accepted || calc::TaskChangedSince(scope))
    return false;
  formula = result;
  return true;
}

TFormulaEditWindow::TFormulaEditWindow(QWidget *parent) : QDialog(parent) {
  box_ = new TExpEdit(this);
  auto *ok = FormulaWindowButton("确定", this);
  auto *cancel = FormulaWindowButton("取消", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { TryAccept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(box_);
  layout->addLayout(buttons);
  resize(420, sizeHint().height());
}

void TFormulaEditWindow::Setup(const TFormulaEditRequest &request, const std::string &formula) {
  request_ = request;
  setWindowTitle(gbk::ToQString(calc::FormulaWizardTitle + request.Caption));
  if (!request.WindowText.empty())
    setWindowTitle(gbk::ToQString(request.WindowText));
  box_->SetText(formula);
}

// Without a report nothing can be compiled, so only an empty text passes. The first character of
// the compiled form is its result type, read only once the form is known not to be empty.
bool FormulaAcceptable(const TFormulaEditRequest &request, const std::string &text) {
  if (text.empty())
    return true;
  const std::string compiled =
      request.Report ? request.Report->CompileFormula(request.Caption, text) : std::string();
  return !compiled.empty() && calc::FormulaTypeFits(request.ResultType, compiled[0]);
}

bool TFormulaClosing::Take(const TFormulaEditRequest &request, const std::string &text) {
  const std::string trimmed = rtl::Trim(text);
  if (!FormulaAcceptable(request, trimmed))
    return false;
  accepted_ = trimmed;
  return true;
}

void TFormulaClosing::Closed(IFormulaWizard &window, bool accepted) {
  if (closed_)
    return;
  // Set before the callback, so that a close raised from inside it finds the flag and is not
  // reported again.
  closed_ = true;
  if (window.OnClosed)
    window.OnClosed(accepted);
}

void TFormulaEditWindow::TryAccept() {
  if (closing_.Take(request_, box_->Text()))
    accept();
}

// Accepting, cancelling, Escape and the close box end in done, so this one place reports each
// outcome. The base class goes first, so the window is already hidden when OnClosed hears of it.
void TFormulaEditWindow::done(int result) {
  QDialog::done(result);
  closing_.Closed(*this, result == QDialog::Accepted);
}

TfmEvaluate::TfmEvaluate(calc::TTaskCalc &calc, taskmodel::TReport &report, QWidget *parent)
    : QDialog(parent), calc_(calc), report_(report) {
  setWindowTitle(gbk::ToQString(calc::EvaluateCaption));
  edit1_ = new TExpEdit(this);
  edit2_ = new QLineEdit(this);
  edit2_->setReadOnly(true);
  bitBtn1_ = FormulaWindowButton("求值", this);
  bitBtn2_ = FormulaWindowButton("...", this);
  bitBtn1_->setDefault(true);
  connect(bitBtn1_, &QPushButton::clicked, this, [this] { Evaluate(); });
  // Ends the dialog's run with a code other than Accepted (1) or Rejected (0), by which
  // ShowEvaluate tells this button from a real close.
  connect(bitBtn2_, &QPushButton::clicked, this, [this] { done(kWizardResult); });
  auto *layout = new QGridLayout(this);
  layout->addWidget(new QLabel(gbk::ToQString("公式："), this), 0, 0);
  layout->addWidget(edit1_, 0, 1);
  layout->addWidget(bitBtn2_, 0, 2);
  layout->addWidget(new QLabel(gbk::ToQString("值："), this), 1, 0);
  layout->addWidget(edit2_, 1, 1);
  layout->addWidget(bitBtn1_, 1, 2);
  resize(460, sizeHint().height());
  edit1_->setFocus();
}

void TfmEvaluate::Evaluate() {
  edit2_->setText(gbk::ToQString(calc::EvaluateFormulaText(calc_, report_, edit1_->Text())));
}

void ShowEvaluate(calc::TTaskCalc &calc, taskmodel::TReport &report, QWidget *parent) {
  TfmEvaluate dialog(calc, report, parent);
  // The same dialog object serves each round, so the formula box still holds its text when the
  // dialog comes back from the editor.
  while (common::widgets::RunDialog(dialog) == TfmEvaluate::kWizardResult) {
    TFormulaEditRequest request;
    request.Report = &report;
    request.Caption = calc::EvaluateWizardCaption;
    request.ShortNames = true;
    request.WindowText = calc::EvaluateWizardCaption;
    request.CodeCells = true;
    std::string formula = dialog.Edit1().Text();
    if (ShowFormulaEditor(request, formula)) {
      dialog.Edit1().SetText(formula);
      // The old value belongs to the replaced formula.
      dialog.Edit2().clear();
    }
  }
}

TdefOperationItem::TdefOperationItem(const calc::TCodeCellChoice &choice, const std::string &text,
                                     QWidget *parent)
    : QDialog(parent), codeCell_(choice.CodeCell) {
  setWindowTitle(gbk::ToQString(choice.Caption));
  operatCombo_ = new QComboBox(this);
  for (const char *op : calc::CodeCellOperators)
    operatCombo_->addItem(QString::fromLatin1(op));
  operatCombo_->setCurrentIndex(0);
  valueCombo_ = new QComboBox(this);
  valueCombo_->setEditable(true);
  for (const std::string &value : choice.Values)
    valueCombo_->addItem(gbk::ToQString(value));
  // Set after the items: adding the first one to an empty combo box selects it and would overwrite
  // the text.
  valueCombo_->setEditText(gbk::ToQString(text));
  auto *ok = FormulaWindowButton("确定", this);
  auto *cancel = FormulaWindowButton("取消", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *layout = new QGridLayout(this);
  layout->addWidget(new QLabel(gbk::ToQString("操作:"), this), 0, 0);
  layout->addWidget(operatCombo_, 0, 1);
  layout->addWidget(new QLabel(gbk::ToQString("值:"), this), 1, 0);
  layout->addWidget(valueCombo_, 1, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 2, 0, 1, 2);
}

std::string TdefOperationItem::Comparison() const {
  return calc::BuildCodeCellComparison(gbk::FromQString(operatCombo_->currentText()),
                                       gbk::FromQString(valueCombo_->currentText()), codeCell_);
}

// A cell that offers no choice gives false before a dialog opens. On entry the text fills the
// value box; it is overwritten only on confirmation.
bool ShowCodeCellWizard(const taskmodel::TTask &task, const taskmodel::TReport &report,
                        const std::string &cellName, std::string &text, QWidget *parent) {
  calc::TCodeCellChoice choice;
  if (!calc::CodeCellChoiceFor(task, report, cellName, choice))
    return false;
  TdefOperationItem dialog(choice, text, parent);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  text = dialog.Comparison();
  return true;
}

} // namespace calc::forms
