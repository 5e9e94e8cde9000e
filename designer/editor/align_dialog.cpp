/*
 * Offers two columns of five radio buttons and turns the pressed one of each into an alignment
 * number. A button's place in its column is its meaning: the place is added to the first constant
 * of the column's range. The caller's variables are written only after OK.
 */
#include "designer/editor/align_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/surface/object_align.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::editor {

using gbk::ToQString;

namespace {

// The place of the pressed button, or 0, the "无变化" choice, when none is pressed.
int Checked(const std::array<QRadioButton *, 5> &buttons) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked())
      return static_cast<int>(i);
  return 0;
}

// Fills `buttons` in the order of `texts`, so the order of the captions must match the order of
// the alignment constants. The common parent makes the five exclude each other, and the first
// starts pressed, so an untouched column means no change.
QGroupBox *Group(const char *title, const std::array<const char *, 5> &texts,
                 std::array<QRadioButton *, 5> &buttons, QWidget *parent) {
  auto *group = new QGroupBox(ToQString(title), parent);
  auto *layout = new QVBoxLayout(group);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    buttons[i] = new QRadioButton(ToQString(texts[i]), group);
    layout->addWidget(buttons[i]);
  }
  buttons[0]->setChecked(true);
  return group;
}

} // namespace

TAlignForm::TAlignForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle(ToQString("对齐"));
  auto *groups = new QHBoxLayout;
  groups->addWidget(
      Group("水平", {"无变化", "左对齐", "右对齐", "中线对齐", "平均分布"}, Horizontal, this));
  groups->addWidget(
      Group("垂直", {"无变化", "上对齐", "下对齐", "中线对齐", "平均分布"}, Vertical, this));
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(ToQString("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(ToQString("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(groups);
  layout->addWidget(buttons);
}

int TAlignForm::HorizontalChoice() const {
  return surface::alHorzNone + Checked(Horizontal);
}

int TAlignForm::VerticalChoice() const {
  // The third button, 下对齐, has place 2 and gives 5 + 2 = 7.
  return surface::alVertNone + Checked(Vertical);
}

bool AskAlignment(int &horizontal, int &vertical) {
  TAlignForm dialog;
  // On cancel both arguments keep their values.
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  horizontal = dialog.HorizontalChoice();
  vertical = dialog.VerticalChoice();
  return true;
}

} // namespace designer::editor
