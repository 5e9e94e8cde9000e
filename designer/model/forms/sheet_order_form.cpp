/*
 * Lets the user rearrange a task's sheets in a list and applies the result on OK. While the dialog
 * is open the list rows are the only record of the order: each item carries a pointer to its
 * sheet, moves shift the items, and Order() reads them from top to bottom. SetSheetOrder() then
 * puts the information sheet in front and hands the sequence to the task, which keeps its old
 * order until that call.
 */
#include "designer/model/forms/sheet_order_form.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_buttons.h"
#include "common/widgets/dialog_service.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"

namespace designer::model::forms {

namespace {

constexpr int kSheetRole = Qt::UserRole + 1;

// The pointer was stored as void* from a TRPForm*, so it must be cast back to that same type. The
// item does not own the sheet, which has to outlive the dialog.
TRPForm *SheetOf(const QListWidgetItem *item) {
  return static_cast<TRPForm *>(item->data(kSheetRole).value<void *>());
}

} // namespace

std::string OrderLabel(const TRPForm &sheet, TOrderLabel label) {
  const std::string text = label == TOrderLabel::Alias        ? sheet.Report().Alias
                           : label == TOrderLabel::DetailName ? sheet.Report().DetailName
                                                              : sheet.SheetCode();
  // Trimming serves the test only: a name of blanks becomes "未命名", while " A" comes back with its
  // blank.
  return rtl::Trim(text).empty() ? std::string("未命名") : text;
}

TSetOrderForm::TSetOrderForm(TRpProject &task, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TSetOrderForm"));
  setWindowTitle(gbk::ToQString("设置报表顺序"));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("OrderList"));
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  for (int i = 0; i < task.SheetCount(); ++i)
    if (TRPForm *sheet = task.Sheet(i); sheet && sheet->SheetKind() != skInfoTable) {
      auto *item = new QListWidgetItem(list_);
      item->setData(kSheetRole, QVariant::fromValue<void *>(sheet));
    }
  auto *group = new QActionGroup(this);
  auto entry = [&](const char *caption, TOrderLabel label) {
    auto *action = new QAction(gbk::ToQString(caption), list_);
    action->setCheckable(true);
    action->setChecked(label == label_);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, label] { SetLabels(label); });
    list_->addAction(action);
  };
  entry("报表名", TOrderLabel::Code);
  entry("报表简称", TOrderLabel::Alias);
  entry("报表详细名称", TOrderLabel::DetailName);
  list_->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto button = [this](const char *name, const char *caption) {
    auto *b = new QPushButton(gbk::ToQString(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  top_ = button("TopButton", "移到最上");
  up_ = button("UpButton", "上移一行");
  down_ = button("DownButton", "下移一行");
  bottom_ = button("BottomButton", "移到最下");
  connect(top_, &QPushButton::clicked, this, [this] { MoveTop(); });
  connect(up_, &QPushButton::clicked, this, [this] { MoveUp(); });
  connect(down_, &QPushButton::clicked, this, [this] { MoveDown(); });
  connect(bottom_, &QPushButton::clicked, this, [this] { MoveBottom(); });
  connect(list_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  auto *side = new QVBoxLayout;
  for (QPushButton *b : {top_, up_, down_, bottom_})
    side->addWidget(b);
  side->addStretch();
  auto *row = new QHBoxLayout;
  row->addWidget(list_);
  row->addLayout(side);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(row);
  ::common::widgets::AddOkCancelButtons(*this, *layout);
  SetLabels(label_);
  list_->setCurrentRow(0);
  // In an empty list no row becomes current and no signal comes, so this call is what disables the
  // buttons.
  UpdateButtons();
  resize(380, 360);
}

void TSetOrderForm::SetLabels(TOrderLabel label) {
  label_ = label;
  for (int i = 0; i < list_->count(); ++i)
    list_->item(i)->setText(gbk::ToQString(OrderLabel(*SheetOf(list_->item(i)), label)));
}

void TSetOrderForm::MoveTo(int to) {
  const int from = list_->currentRow();
  // Stops moves past either end: MoveUp() on row 0 asks for -1, MoveDown() on the last row for
  // count().
  if (from < 0 || to < 0 || to >= list_->count() || to == from)
    return;
  // takeItem() runs first, so `to` counts in the shortened list and is also the final row: in A B
  // C D, moving row 0 to 2 gives B C A D. The list gives up the item and owns it again once
  // inserted.
  list_->insertItem(to, list_->takeItem(from));
  // Keeps the moved sheet current, so repeated clicks carry the same one further.
  list_->setCurrentRow(to);
}

void TSetOrderForm::MoveTop() {
  MoveTo(0);
}
void TSetOrderForm::MoveUp() {
  MoveTo(list_->currentRow() - 1);
}
void TSetOrderForm::MoveDown() {
  MoveTo(list_->currentRow() + 1);
}
void TSetOrderForm::MoveBottom() {
  MoveTo(list_->count() - 1);
}

void TSetOrderForm::UpdateButtons() {
  const int row = list_->currentRow(), count = list_->count();
  top_->setEnabled(count >= 2 && row > 0);
  up_->setEnabled(count >= 2 && row > 0);
  down_->setEnabled(count >= 2 && row >= 0 && row < count - 1);
  bottom_->setEnabled(count >= 2 && row >= 0 && row < count - 1);
}

std::vector<TRPForm *> TSetOrderForm::Order() const {
  std::vector<TRPForm *> order;
  for (int i = 0; i < list_->count(); ++i)
    order.push_back(SheetOf(list_->item(i)));
  return order;
}

bool SetSheetOrder(TRpProject &task, QWidget *parent) {
  TSetOrderForm form(task, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  std::vector<TRPForm *> order;
  if (TRPForm *info = task.InfoSheet())
    order.push_back(info);
  for (TRPForm *sheet : form.Order())
    order.push_back(sheet);
  task.OrderSheets(order);
  return true;
}

} // namespace designer::model::forms
