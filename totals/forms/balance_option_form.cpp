/*
 * Asks whether a saved balance result is to be loaded or the balance made anew. AskBalanceMode
 * runs the dialog modally and turns the closing result and the radio buttons into one mode.
 */
#include "totals/forms/balance_option_form.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "platform/gbk/qstring_codec.h"

namespace totals {

TfmBalanceOpt::TfmBalanceOpt(QWidget *parent) : QDialog(parent) {
  setWindowTitle(gbk::ToQString(BalanceOptionCaption));
  auto *layout = new QVBoxLayout(this);
  auto *group = new QGroupBox(gbk::ToQString(BalanceOptionCaption), this);
  auto *choices = new QVBoxLayout(group);
  // Both radio buttons have the group box as parent, which is what makes Qt treat them as
  // exclusive; with different parents both could be checked.
  rbLoad = new QRadioButton(gbk::ToQString(LoadSavedBalanceText), group);
  rbRedo = new QRadioButton(gbk::ToQString(RedoBalanceText), group);
  rbLoad->setChecked(true);
  choices->addWidget(rbLoad);
  choices->addWidget(rbRedo);
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(gbk::ToQString("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(gbk::ToQString("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(group);
  layout->addWidget(buttons);
}

// The buttons count only after an accepted dialog. Every other way of closing it gives Cancel,
// even though a radio button is still checked.
TBalanceMode AskBalanceMode(QWidget *parent) {
  TfmBalanceOpt form(parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return TBalanceMode::Cancel;
  return form.rbRedo->isChecked() ? TBalanceMode::Redo : TBalanceMode::Load;
}

} // namespace totals
