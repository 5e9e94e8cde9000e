/*
 * Asks the clerk to confirm a totals run and hands back two options. The constructor sets the
 * defaults and adapts the hints to the wording of the question; ConfirmSum runs the dialog and
 * copies the boxes out only on acceptance.
 */
#include "totals/forms/sum_confirm_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "platform/gbk/qstring_codec.h"

namespace totals {

// Both options start ticked, so confirming without a change returns true for each.
TFormHZ::TFormHZ(const std::string &question, QWidget *parent) : QDialog(parent) {
  setWindowTitle(gbk::ToQString(SumConfirmCaption));
  auto *layout = new QVBoxLayout(this);
  noticestr = new QLabel(gbk::ToQString(question), this);
  noticestr->setWordWrap(true);
  Label1 = new QLabel(gbk::ToQString(SumHintTitle), this);
  Label2 = new QLabel(gbk::ToQString(SumHintText), this);
  CheckBox1 = new QCheckBox(gbk::ToQString(SumLevelsUpText), this);
  CheckBox2 = new QCheckBox(gbk::ToQString(SumRetotalLowerText), this);
  CheckBox1->setChecked(true);
  CheckBox2->setChecked(true);
  CheckBox1->setVisible(false);
  // A re-total has its summary unit already: the cover-sheet hint is moot.
  const bool again = question.find("重新") != std::string::npos;
  // The hints are greyed rather than hidden whenever the question contains the word searched for
  // above, so rewording a question can change their state.
  Label1->setEnabled(!again);
  Label2->setEnabled(!again);
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(gbk::ToQString("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(gbk::ToQString("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(noticestr);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addWidget(CheckBox1);
  layout->addWidget(CheckBox2);
  layout->addWidget(buttons);
}

// On cancel the function returns before either reference is written, so the caller's values stay
// as they were.
bool ConfirmSum(const std::string &question, bool &levelsUp, bool &retotalLower, QWidget *parent) {
  TFormHZ form(question, parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  levelsUp = form.CheckBox1->isChecked();
  retotalLower = form.CheckBox2->isChecked();
  return true;
}

} // namespace totals
