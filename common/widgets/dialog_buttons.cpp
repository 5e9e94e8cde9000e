/*
 * Builds a dialog's button row and ties it to the dialog's accept and reject slots.
 */
#include "common/widgets/dialog_buttons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "platform/gbk/qstring_codec.h"

namespace common::widgets {

QPushButton *AddOkCancelButtons(QDialog &dialog, QBoxLayout &layout) {
  // Qt's parent links own the box and both buttons, so the caller must not delete the returned
  // button.
  auto *buttons = new QDialogButtonBox(&dialog);
  auto *ok = new QPushButton(gbk::ToQString("确定"), &dialog);
  ok->setObjectName(QStringLiteral("okButton"));
  auto *cancel = new QPushButton(gbk::ToQString("取消"), &dialog);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  // The role decides which signal a click raises and where the platform's style places the button.
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(cancel, QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout.addWidget(buttons);
  return ok;
}

} // namespace common::widgets
