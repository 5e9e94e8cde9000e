/*
 * Shows a copy mask as check boxes and turns the boxes back into a mask. The widgets hold the
 * state: a rules object is rebuilt from them whenever one is needed. A click on one of the five
 * boxes recomputes the box over them, and a click on that box sets the five.
 */
#include "designer/editor/copy_template_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/surface/exchange_buffer.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::editor {

using gbk::ToQString;

namespace {

surface::TCopyMaskBoxes BoxesOf(const std::array<QCheckBox *, 5> &boxes) {
  surface::TCopyMaskBoxes rules;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    rules.Boxes[i] = boxes[i]->isChecked();
  // The overall state is not read from its widget but derived again from the five boxes.
  rules.UpdateAll();
  return rules;
}

} // namespace

TSetCopyForm::TSetCopyForm(std::int32_t mask, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TSetCopyForm"));
  setWindowTitle(ToQString(surface::CopyTemplateCaption));
  auto *layout = new QVBoxLayout(this);
  const surface::TCopyMaskBoxes rules = surface::TCopyMaskBoxes::Of(mask);
  for (std::size_t i = 0; i < Boxes.size(); ++i) {
    Boxes[i] = new QCheckBox(ToQString(surface::CopyMaskBoxTexts[i]), this);
    Boxes[i]->setChecked(rules.Boxes[i]);
    layout->addWidget(Boxes[i]);
    // Qt emits clicked for user clicks but not for setChecked, so the handler of All can set these
    // boxes without starting this one.
    connect(Boxes[i], &QCheckBox::clicked, this, [this] { ShowAll(BoxesOf(Boxes).All); });
  }
  All = new QCheckBox(ToQString(surface::CopyAllBoxText), this);
  All->setTristate(true);
  layout->addWidget(All);
  ShowAll(rules.All);
  connect(All, &QCheckBox::clicked, this, [this] {
    surface::TCopyMaskBoxes changed = BoxesOf(Boxes);
    // The click has already moved All to its next state, which arrives here as 0, 1 or 2:
    // unchecked, partial or checked.
    changed.SetAll(static_cast<int>(All->checkState()));
    for (std::size_t i = 0; i < Boxes.size(); ++i)
      Boxes[i]->setChecked(changed.Boxes[i]);
  });
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(ToQString("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(ToQString("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TSetCopyForm::ShowAll(int state) {
  // Showing a derived state is not a choice of the user, so the box emits nothing meanwhile.
  const QSignalBlocker quiet(All);
  All->setCheckState(static_cast<Qt::CheckState>(state));
}

std::int32_t TSetCopyForm::Mask() const {
  return BoxesOf(Boxes).Mask();
}

bool ShowCopyTemplateDialog(std::int32_t &mask, QWidget *owner) {
  TSetCopyForm dialog(mask, owner);
  if (owner)
    dialog.move(owner->geometry().center() - dialog.rect().center());
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  mask = dialog.Mask();
  return true;
}

} // namespace designer::editor
