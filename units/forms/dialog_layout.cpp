/*
 * Puts a form filled by the caller and two new buttons on a dialog, which must have no layout yet,
 * because a widget takes only one.
 */
#include "units/forms/dialog_layout.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/gbk/qstring_codec.h"

namespace units::forms {

QPushButton *LayOutFormDialog(QDialog &dialog, QFormLayout *form) {
  auto *ok = new QPushButton(gbk::ToQString("确定"), &dialog);
  auto *cancel = new QPushButton(gbk::ToQString("取消"), &dialog);
  // Enter in a field then accepts the dialog without a click.
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addLayout(buttons);
  return ok;
}

} // namespace units::forms
