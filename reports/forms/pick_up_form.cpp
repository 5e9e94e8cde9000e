/*
 * Gathers chart indicators from blocks the user marks on a sheet and hands the list back once it
 * is confirmed. The entries live in the model; the list widget is a copy that Refill rebuilds
 * after each change, so a row number in the list is also the entry's position in the model. Picks
 * arrive through the message hub, whose handler the constructor replaces and the destructor
 * restores. Confirming goes through accept, which closes the window only when the model's check
 * finds no failure.
 */
#include "reports/forms/pick_up_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"

namespace reports {

namespace {

QString PickUpText(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

// Dropping an entry onto another swaps the two instead of moving one.
class TPickUpList : public QTreeWidget {
public:
  TPickUpList(std::function<void(int, int)> swap, QWidget *parent)
      : QTreeWidget(parent), swap_(std::move(swap)) {
    setDragDropMode(QAbstractItemView::InternalMove);
  }

protected:
  void dropEvent(QDropEvent *event) override {
    // A drop below the last entry gives an invalid index with row -1, so it changes nothing.
    const int from = currentIndex().row();
    const int to = indexAt(event->position().toPoint()).row();
    // The view deletes the selected rows when a drag ends as a move; ending it as IgnoreAction
    // keeps every entry in the list.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (from >= 0 && to >= 0 && from != to)
      swap_(from, to);
  }

private:
  std::function<void(int, int)> swap_;
};

} // namespace

TFormPickUp::TFormPickUp(const taskmodel::TTask &task, taskmodel::TReport &report,
                         std::string_view letters, bool single, QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint), model_(task, report, letters, single) {
  setWindowTitle(PickUpText("指标拾取"));
  setObjectName("TFormPickUp");
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(PickUpText("在报表上选择指标表元:"), this));
  list_ = new TPickUpList([this](int from, int to) { SwapRows(from, to); }, this);
  list_->setHeaderLabels({PickUpText("指标名称"), PickUpText("指标对象")});
  list_->setRootIsDecorated(false);
  layout->addWidget(list_, 1);
  // In own-report mode this row is left out and calc_ stays null, so CalcItems() answers null.
  if (!model_.OwnReportMode()) {
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(PickUpText("计算指标:"), this));
    calc_ = new QComboBox(this);
    calc_->setObjectName("jszblist");
    for (const std::string &name : model_.CalcItems())
      calc_->addItem(PickUpText(name));
    bar->addWidget(calc_, 1);
    auto *add = new QPushButton(PickUpText("增加"), this);
    connect(add, &QPushButton::clicked, this, [this] {
      if (calc_->currentIndex() < 0)
        return;
      model_.AddCalcItem(gbk::FromQString(calc_->currentText()));
      Refill();
    });
    bar->addWidget(add);
    layout->addLayout(bar);
  }
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *ok = new QPushButton(PickUpText("确定"), this);
  auto *cancel = new QPushButton(PickUpText("取消"), this);
  connect(ok, &QPushButton::clicked, this, &TFormPickUp::accept);
  connect(cancel, &QPushButton::clicked, this, &TFormPickUp::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  resize(420, 320);

  taskmodel::TMessenger &hub = taskmodel::Messenger();
  // Read before the replacement below, or the handler to put back would be lost.
  previous_ = hub.OnCellsPicked;
  hub.SetCellPickHandler(
      [this](taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) { Picked(sheet, block); });
}

TFormPickUp::~TFormPickUp() {
  // Done before the members go, so the hub no longer holds the lambda that points at this window.
  taskmodel::Messenger().SetCellPickHandler(std::move(previous_));
}

void TFormPickUp::Picked(taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) {
  sheet::model::TBookSheet *shown = sheet::model::BookSheetOf(sheet);
  // Marks on a sheet without a report are ignored without a message.
  if (!shown || !shown->Report)
    return;
  const std::string refusal = model_.Pick(*shown->Report, block);
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  Refill();
}

void TFormPickUp::SwapRows(int from, int to) {
  model_.Swap(from, to);
  Refill();
  // Refill destroyed the old items, so the selection is set anew and follows the dragged entry:
  // with A, B, C, dragging row 0 onto row 2 gives C, B, A with A current.
  list_->setCurrentItem(list_->topLevelItem(to));
}

void TFormPickUp::Refill() {
  list_->clear();
  for (const TChartIndicator &entry : model_.Entries())
    new QTreeWidgetItem(list_, {PickUpText(entry.Caption), PickUpText(entry.Name)});
}

void TFormPickUp::accept() {
  const std::string failure = model_.Check();
  if (!failure.empty()) {
    controls::ShowError(failure, this);
    return;
  }
  QDialog::accept();
}

void TFormPickUp::done(int result) {
  // Set before the base class emits finished; a later close event then does not confirm again.
  closed_ = true;
  QDialog::done(result);
}

void TFormPickUp::closeEvent(QCloseEvent *event) {
  // The close box confirms, as "确定" does.
  event->ignore();
  if (!closed_)
    accept();
}

bool PickChartIndicators(const taskmodel::TTask &task, taskmodel::TReport &report,
                         std::string_view letters, bool single,
                         std::vector<TChartIndicator> &picked, QWidget *owner) {
  TFormPickUp form(task, report, letters, single, owner);
  form.show();
  // QDialog::exec would make the window modal and block the sheets, so a local loop waits instead.
  QEventLoop loop;
  QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
  // If the window is already closed, finished has been emitted and the loop would never end.
  if (!form.Closed())
    loop.exec();
  if (form.result() != QDialog::Accepted)
    return false;
  picked = form.Model().Entries();
  return true;
}

} // namespace reports
