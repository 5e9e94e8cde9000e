/*
 * Lets the user tick the periods that batch totals are to cover. The check list shows a caption
 * for each period but keeps its code in the item, and the codes are what comes back.
 * ChooseSumPeriods runs the dialog and hands the ticked codes to the caller once the dialog has
 * accepted at least one.
 */
#include "totals/forms/batch_sum_form.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/task_option_texts.h"

namespace totals {

TBBQCheckListBox::TBBQCheckListBox(int bbqKind, QWidget *parent)
    : QListWidget(parent), kind_(bbqKind) {
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
}

// The caption is made from the code and the period kind and is not turned back into a code;
// CheckedBbqs reads the code stored under UserRole. The check state is set explicitly because Qt
// draws no check box for an item without one.
void TBBQCheckListBox::AddBbq(const std::string &code) {
  auto *item = new QListWidgetItem(gbk::ToQString(taskmodel::GetBbqLabel(code, kind_)), this);
  item->setData(Qt::UserRole, gbk::ToQString(code));
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
}

std::vector<std::string> TBBQCheckListBox::CheckedBbqs() const {
  std::vector<std::string> codes;
  for (int i = 0; i < count(); ++i)
    if (item(i)->checkState() == Qt::Checked)
      codes.push_back(gbk::FromQString(item(i)->data(Qt::UserRole).toString()));
  return codes;
}

void TBBQCheckListBox::SetAllChecked(bool on) {
  for (int i = 0; i < count(); ++i)
    item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

TfrmSelecthzbbq::TfrmSelecthzbbq(const taskmodel::TTask &task, QWidget *parent) : QDialog(parent) {
  setWindowTitle(gbk::ToQString(ChooseSumPeriodsCaption));
  List = new TBBQCheckListBox(task.BbqKind, this);
  for (int i = 0; i < task.BbqList.Count(); ++i)
    List->AddBbq(task.BbqList[i]);
  List->CheckAll();
  BtnStart = new QPushButton(gbk::ToQString("开始"), this);
  BtnCancel = new QPushButton(gbk::ToQString("取消"), this);
  BtnAll = new QPushButton(gbk::ToQString("全选"), this);
  BtnNone = new QPushButton(gbk::ToQString("全不选"), this);
  BtnStart->setDefault(true);
  // accept is virtual, so the connection through the QDialog member still reaches the override
  // below and its check.
  connect(BtnStart, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnAll, &QPushButton::clicked, List, &TBBQCheckListBox::CheckAll);
  connect(BtnNone, &QPushButton::clicked, List, &TBBQCheckListBox::UncheckAll);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(BtnAll);
  buttons->addWidget(BtnNone);
  buttons->addStretch();
  buttons->addWidget(BtnStart);
  buttons->addWidget(BtnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(List);
  layout->addLayout(buttons);
  resize(320, 300);
}

// Returning without the base call keeps the dialog open after the message, with the ticks as they
// were.
void TfrmSelecthzbbq::accept() {
  if (List->CheckedBbqs().empty()) {
    common::widgets::ShowMessageBox(NoSumPeriodText, "错误", lib::MB_OK | lib::MB_ICONERROR, this);
    return;
  }
  QDialog::accept();
}

// On cancel the caller's list keeps its old contents; on success it is replaced, not added to, and
// has at least one code.
bool ChooseSumPeriods(const taskmodel::TTask &task, std::vector<std::string> &periods,
                      QWidget *parent) {
  TfrmSelecthzbbq form(task, parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  periods = form.List->CheckedBbqs();
  return true;
}

} // namespace totals
