/*
 * Builds a text of cell names from typing, clicks on sheets and a list of calculated indicators.
 * The working text and its rules lie in pick_: TakeEdit copies the box into it before a change and
 * ShowText writes it back, so hand edits are not lost. Clicks are received only while the dialog
 * is shown, as showEvent and hideEvent swap its handler in and out of the shared messenger.
 * PickCellsDialog runs the window and returns either the result from pick_ or the initial text.
 */
#include "designer/formula/forms/selcell_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/task/task.h"

namespace designer::formula::forms {

namespace {

// The list adds this much to the window's height while it is shown.
constexpr int kSelcellListHeight = 117;

QString SelcellText(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

} // namespace

TFormSelcell::TFormSelcell(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                           const std::string &optionSet, bool multiple, const std::string &initial,
                           const std::string &caption, QWidget *parent)
    : QDialog(parent), pick_(compiler, sheet, optionSet, multiple, initial) {
  setObjectName(QStringLiteral("TFormSelcell"));
  setWindowTitle(SelcellText(caption));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  top_ = new QWidget(this);
  auto *topLayout = new QHBoxLayout(top_);
  topLayout->addWidget(new QLabel(SelcellText("指标名称："), top_));
  edit_ = new QLineEdit(top_);
  edit_->setMinimumWidth(260);
  topLayout->addWidget(edit_, 1);
  layout->addWidget(top_);

  list_ = new QTreeWidget(this);
  list_->setColumnCount(3);
  list_->setHeaderLabels({SelcellText("指标名称"), SelcellText("公式"), SelcellText("分组")});
  list_->setRootIsDecorated(false);
  list_->setFixedHeight(kSelcellListHeight);
  list_->hide();
  layout->addWidget(list_);

  bottom_ = new QWidget(this);
  auto *bottomLayout = new QHBoxLayout(bottom_);
  calcButton_ = new QPushButton(SelcellText("拾取计算指标"), bottom_);
  bottomLayout->addWidget(calcButton_);
  bottomLayout->addStretch();
  auto *ok = new QPushButton(SelcellText("确定"), bottom_);
  auto *cancel = new QPushButton(SelcellText("取消"), bottom_);
  ok->setDefault(true);
  bottomLayout->addWidget(ok);
  bottomLayout->addWidget(cancel);
  layout->addWidget(bottom_);

  calcButton_->setEnabled(pick_.CalcItemsAllowed());
  if (pick_.CalcItemsAllowed()) {
    const taskmodel::TTaskHeader &task = compiler.Sheets().Header();
    for (const std::string &name : pick_.CalcItemNames()) {
      // The index is used directly, so each name that CalcItemNames gives has to exist in this
      // task header.
      const int index = task.CalcItemIndex(name);
      const taskmodel::TCalcItem &item = task.CalcItems[static_cast<std::size_t>(index)];
      new QTreeWidgetItem(
          list_, {SelcellText(item.Name), SelcellText(item.Formula), SelcellText(item.Group)});
    }
  }
  connect(calcButton_, &QPushButton::clicked, this, &TFormSelcell::ToggleIndicators);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    // The box is read first, or the append would work on an older text and drop what was typed
    // since. An indicator named A is appended as "%A%".
    TakeEdit();
    pick_.AppendCellName("%" + gbk::FromQString(item->text(0)) + "%");
    ShowText();
  });
  connect(ok, &QPushButton::clicked, this, &TFormSelcell::accept);
  connect(cancel, &QPushButton::clicked, this, &TFormSelcell::reject);
  ShowText();
  adjustSize();
}

TFormSelcell::~TFormSelcell() {
  Unregister();
}

void TFormSelcell::TakeEdit() {
  pick_.Text = gbk::FromQString(edit_->text());
}

void TFormSelcell::ShowText() {
  edit_->setText(SelcellText(pick_.Text));
}

void TFormSelcell::CellPicked(const std::string &name) {
  TakeEdit();
  // The text is shown again whether or not the name was taken, and before the message, so box and
  // pick_ agree while the message is open.
  const std::string refusal = pick_.Picked(name);
  ShowText();
  if (!refusal.empty())
    designer::common::ShowInfoTopmost(refusal, "提示");
}

void TFormSelcell::ToggleIndicators() {
  // The height is worked out from the size hints and not from the present height, so repeated
  // toggling does not add up. With hints of 40 and 45 the window is 85 high without the list and
  // 202 with it. Qt reports the list as visible only while the dialog itself is shown, so this is
  // meant for an open dialog.
  const int height = top_->sizeHint().height() + bottom_->sizeHint().height();
  list_->setVisible(!list_->isVisible());
  setFixedHeight(height + (list_->isVisible() ? kSelcellListHeight : 0));
}

void TFormSelcell::accept() {
  TakeEdit();
  std::string refusal;
  if (!pick_.Accept(refusal)) {
    // A refusal without a text still keeps the window open, just without a message.
    if (!refusal.empty())
      designer::common::ShowInfoTopmost(refusal, "提示");
    edit_->setFocus();
    return;
  }
  QDialog::accept();
}

void TFormSelcell::showEvent(QShowEvent *event) {
  Register();
  QDialog::showEvent(event);
}

void TFormSelcell::hideEvent(QHideEvent *event) {
  Unregister();
  QDialog::hideEvent(event);
}

void TFormSelcell::Register() {
  // A second registration would save this dialog's own handler as the previous one, and Unregister
  // would then put that back into the hub.
  if (registered_)
    return;
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  previous_ = hub.OnCellsPicked;
  hub.SetCellPickHandler([this](taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) {
    taskmodel::TReport *clicked = ReportOfHubSheet(sheet);
    if (clicked == nullptr)
      return;
    // The name is formed relative to the sheet being edited; a click that gives no name is dropped
    // before it touches the text.
    const std::string name = PickedCellName(pick_.Sheet(), *clicked, block);
    if (!name.empty())
      CellPicked(name);
  });
  registered_ = true;
}

void TFormSelcell::Unregister() {
  // Hiding and destruction both come here, so the second call must do nothing, or it would replace
  // the restored handler with an empty one.
  if (!registered_)
    return;
  taskmodel::Messenger().SetCellPickHandler(std::move(previous_));
  // What a moved-from handler holds is not to be relied on, so it is cleared for the next
  // Register.
  previous_ = nullptr;
  registered_ = false;
}

bool PickCellsDialog(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                     const std::string &initial, const std::string &optionSet, bool multiple,
                     const std::string &caption, std::string &result) {
  TFormSelcell dialog(compiler, sheet, optionSet, multiple, initial, caption);
  const bool accepted = ::common::widgets::RunModelessDialog(dialog) == QDialog::Accepted;
  result = accepted ? dialog.Pick().Result() : initial;
  return accepted;
}

} // namespace designer::formula::forms
