/*
 * Provides two dialogs for automatic saving: one picks an interval, the other counts down before a
 * save. The interval is handled purely as an index into the fixed list of texts. The countdown is
 * driven by a one-second timer that starts when the window is shown, and running out gives the
 * same answer as pressing the save button.
 */
#include "designer/shell/auto_save_forms.h"

#include "common/widgets/dialog_service.h"
#include "platform/gbk/qstring_codec.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace designer::shell {

namespace {

// The position is the index that callers get and set, so reordering would change what a kept index
// means. The count must match items_.
constexpr std::array<const char *, 8> kIntervalTexts = {
    "不自动存盘",        "每隔1分钟自动存盘",  "每隔3分钟自动存盘",  "每隔5分钟自动存盘",
    "每隔8分钟自动存盘", "每隔10分钟自动存盘", "每隔30分钟自动存盘", "每隔60分钟自动存盘"};

} // namespace

TfmAutoSave::TfmAutoSave(int index, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfmAutoSave"));
  setWindowTitle(gbk::ToQString("自动存盘设置"));
  auto *group = new QGroupBox(this);
  auto *grid = new QGridLayout(group);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    items_[i] = new QRadioButton(gbk::ToQString(kIntervalTexts[i]), group);
    items_[i]->setObjectName(QStringLiteral("item%1").arg(i));
    // Fills four rows per column: index 5, the ten-minute item, lands in row 1 of column 1.
    grid->addWidget(items_[i], static_cast<int>(i % 4), static_cast<int>(i / 4));
  }
  auto *buttons = new QDialogButtonBox(this);
  QPushButton *ok = buttons->addButton(gbk::ToQString("确定"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ok"));
  buttons->addButton(gbk::ToQString("取消"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  SetIndex(index);
}

int TfmAutoSave::Index() const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->isChecked())
      return static_cast<int>(i);
  return 0;
}

void TfmAutoSave::SetIndex(int index) {
  // Indexes such as -1 or 8 fall back to 0. Radio buttons under one parent exclude each other, so
  // checking one clears the rest.
  items_[index >= 0 && index < 8 ? static_cast<std::size_t>(index) : 0]->setChecked(true);
}

Tautosavewaitform::Tautosavewaitform(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tautosavewaitform"));
  setWindowTitle(gbk::ToQString("自动保存"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  label_ = new QLabel(this);
  auto *save = new QPushButton(gbk::ToQString("立即保存"), this);
  save->setObjectName(QStringLiteral("save"));
  auto *giveUp = new QPushButton(gbk::ToQString("放弃"), this);
  giveUp->setObjectName(QStringLiteral("giveUp"));
  connect(save, &QPushButton::clicked, this, [this] { SaveNow(); });
  connect(giveUp, &QPushButton::clicked, this, [this] { GiveUp(); });
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(save);
  row->addWidget(giveUp);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addLayout(row);
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  ShowCount();
}

void Tautosavewaitform::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Started here rather than in the constructor, so no seconds pass before the window is visible.
  timer_.start();
}

void Tautosavewaitform::Tick() {
  // Zero is tested before counting down, so it is shown for one interval: from 8, the eighth tick
  // displays 0 and the ninth accepts.
  if (secondsLeft_ == 0) {
    timer_.stop();
    accept();
    return;
  }
  --secondsLeft_;
  ShowCount();
}

void Tautosavewaitform::ShowCount() {
  label_->setText(
      gbk::ToQString("系统将在" + std::to_string(secondsLeft_) + "秒种后自动保存全部..."));
}

bool AskAutoSave(QWidget *owner) {
  Tautosavewaitform form(owner);
  // Closing the window by its frame counts as rejection in Qt, so it gives false just like giving
  // up.
  return ::common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace designer::shell
