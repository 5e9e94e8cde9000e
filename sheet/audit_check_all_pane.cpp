/*
 * Builds the pane that lists report names under a caption bar, and passes its two buttons on to
 * the Rerun and Closed callbacks.
 */
#include "sheet/audits/check_all_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/gbk/qstring_codec.h"

namespace sheet {

TCheckAllPane::TCheckAllPane(QWidget *parent) : QWidget(parent) {
  setWindowTitle(gbk::ToQString(CheckAllPaneCaption));
  // A child widget paints no background of its own by default, so what lies behind would show
  // through.
  setAutoFillBackground(true);
  auto *title = new QLabel(gbk::ToQString(CheckAllPaneCaption));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  close_ = new QToolButton;
  close_->setText(QStringLiteral("\u00d7"));
  close_->setAutoRaise(true);
  auto *bar = new QHBoxLayout;
  bar->addWidget(title, 1);
  bar->addWidget(close_);

  list_ = new QListWidget;
  rerun_ = new QPushButton(gbk::ToQString("重新审核"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 4);
  layout->addLayout(bar);
  layout->addWidget(new QLabel(gbk::ToQString(CheckAllPaneLabel)));
  layout->addWidget(list_, 1);
  layout->addWidget(rerun_, 0, Qt::AlignRight);

  // Rerun is tested at the click, so it may be set after construction or left empty.
  connect(rerun_, &QPushButton::clicked, this, [this] {
    if (Rerun)
      Rerun();
  });
  // Hidden first, so Closed already finds the pane gone from view.
  connect(close_, &QToolButton::clicked, this, [this] {
    hide();
    if (Closed)
      Closed();
  });
}

// Replaces the whole list; an empty vector leaves it blank.
void TCheckAllPane::SetReports(const std::vector<std::string> &reports) {
  list_->clear();
  for (const std::string &report : reports)
    list_->addItem(gbk::ToQString(report));
}

} // namespace sheet
