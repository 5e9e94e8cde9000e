/*
 * Edits a task's indicator-name filter rules through a working copy. The rules load into filter_,
 * choice_ is built from it and takes the ticks, added titles and deletions, and Save() carries
 * choice_ back into filter_ before writing it out. The list widgets are only views, which Fill()
 * rebuilds from choice_. Adding a title spans two events: AddExecute() hides the dialog, and the
 * next sheet click reaches CellPicked() through the messenger hub, which shows it again. The hub's
 * pick handler is borrowed from construction to destruction.
 */
#include "designer/formula/forms/deffiltercondition.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/model/model_project.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::formula::forms {

namespace {

QString FilterDialogText(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

// Returns a filter that is already loaded, so the constructor's initializer list can build choice_
// from real rules. This relies on filter_ being declared before choice_ in the class.
model::TStringFilter LoadedStringFilter(model::TRpProject &task) {
  model::TStringFilter filter;
  filter.Task = &task;
  filter.LoadAll();
  return filter;
}

// One index i selects the page text here, the widget in lists_ and the list inside choice_, so the
// table's order must follow the model's list numbers.
struct TFilterPage {
  const char *Tab;
  const char *Meaning;
};
// In list order: prefix, suffix, equal, left.
constexpr TFilterPage kFilterPages[model::FilterListCount] = {
    {"前缀", "指标名称中头部等于如下内容将被剔除"},
    {"后缀", "指标名称中尾部等于如下内容将被剔除"},
    {"相等", "指标名称与如下内容相等将被剔除"},
    {"左边", "指标名称中含如下子串，则该子串和其左边部分被剔除"},
};

} // namespace

Tdeffiltercondition::Tdeffiltercondition(model::TRpProject &task, QWidget *parent)
    : QDialog(parent), task_(task), filter_(LoadedStringFilter(task)), choice_(filter_) {
  setObjectName(QStringLiteral("Tdeffiltercondition"));
  setWindowTitle(FilterDialogText("指标名称筛选规则"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto *layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  for (int i = 0; i < model::FilterListCount; ++i) {
    auto *page = new QWidget(pages_);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(new QLabel(FilterDialogText(kFilterPages[i].Meaning), page));
    QListWidget *list = new QListWidget(page);
    lists_[static_cast<std::size_t>(i)] = list;
    pageLayout->addWidget(list, 1);
    // A tick goes straight into choice_ and is not stored until Save(). filling_ keeps the signals
    // that Fill() itself causes from being taken for the clerk's ticks.
    connect(list, &QListWidget::itemChanged, this, [this, i, list](QListWidgetItem *item) {
      if (!filling_)
        choice_.SetChecked(i, list->row(item), item->checkState() == Qt::Checked);
    });
    if (i == model::flEqual) {
      auto *row = new QHBoxLayout;
      captionLabel_ = new QLabel(FilterDialogText("自定义文字:"), page);
      captionEdit_ = new QLineEdit(page);
      row->addWidget(captionLabel_);
      row->addWidget(captionEdit_, 1);
      pageLayout->addLayout(row);
      list->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(list, &QListWidget::customContextMenuRequested, this, [this, list](const QPoint &at) {
        QMenu menu(this);
        connect(menu.addAction(FilterDialogText("增加")), &QAction::triggered, this,
                &Tdeffiltercondition::AddExecute);
        connect(menu.addAction(FilterDialogText("删除")), &QAction::triggered, this,
                &Tdeffiltercondition::DelExecute);
        menu.exec(list->viewport()->mapToGlobal(at));
      });
      connect(list, &QListWidget::currentRowChanged, this, &Tdeffiltercondition::EqualSelected);
      connect(captionEdit_, &QLineEdit::returnPressed, this, [this] {
        // The row is read before Fill(), because clearing the list loses the current row; it is
        // selected again afterwards.
        const int row = List(model::flEqual)->currentRow();
        if (choice_.SetUserText(model::flEqual, row, gbk::FromQString(captionEdit_->text())))
          Fill(model::flEqual);
        List(model::flEqual)->setCurrentRow(row);
      });
    }
    pages_->addTab(page, FilterDialogText(kFilterPages[i].Tab));
    Fill(i);
  }
  layout->addWidget(pages_, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *ok = new QPushButton(FilterDialogText("确定"), this);
  auto *cancel = new QPushButton(FilterDialogText("取消"), this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &Tdeffiltercondition::accept);
  connect(cancel, &QPushButton::clicked, this, &Tdeffiltercondition::reject);
  // Any page change puts the equal list back on its first row, so code that wants another row must
  // switch the page first and select the row after.
  connect(pages_, &QTabWidget::currentChanged, this,
          [this] { List(model::flEqual)->setCurrentRow(0); });
  pages_->setCurrentIndex(model::flEqual);
  // Called directly as well, since the page change above gives no row signal when the equal list
  // is empty, and the caption box must still start in the right state.
  EqualSelected();
  resize(420, 360);
  // Centres the dialog on the usable screen area: with 1920 x 1040 available from (0, 0), the
  // centres are (959, 519) and (209, 179), so it moves to (750, 340).
  if (QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // Clicks on the sheets come here while the dialog is open; the handler
  // found before goes back when it closes.
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  // The old handler must be saved before SetCellPickHandler() replaces it. The new one stays for
  // the dialog's whole life, and CellPicked() drops clicks that no add command waits for.
  previous_ = hub.OnCellsPicked;
  hub.SetCellPickHandler([this](taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) {
    if (taskmodel::TReport *clicked = ReportOfHubSheet(sheet))
      CellPicked(*clicked, block);
  });
}

// Puts back the handler found at construction, which also removes the lambda holding this pointer.
// Windows that borrow the handler this way have to end in the reverse order of their start.
Tdeffiltercondition::~Tdeffiltercondition() {
  taskmodel::Messenger().SetCellPickHandler(std::move(previous_));
}

void Tdeffiltercondition::Fill(int list) {
  // setFlags() already fires itemChanged while the new item has no check state, which the slot
  // would read as unticked and write into choice_; filling_ blocks that.
  filling_ = true;
  QListWidget *view = List(list);
  view->clear();
  for (const model::TFilterRuleItem &rule : choice_.Items(list)) {
    auto *item = new QListWidgetItem(FilterDialogText(rule.Text), view);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(rule.Checked ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
}

// Only the clerk's own titles can be edited. For other rows the caption box is emptied and
// disabled, and the row is used as an index only after IsUserItem() has agreed to it.
void Tdeffiltercondition::EqualSelected() {
  const int row = List(model::flEqual)->currentRow();
  const bool user = choice_.IsUserItem(model::flEqual, row);
  captionLabel_->setEnabled(user);
  captionEdit_->setEnabled(user);
  captionEdit_->setText(
      user ? FilterDialogText(choice_.Items(model::flEqual).at(static_cast<std::size_t>(row)).Text)
           : QString());
}

void Tdeffiltercondition::AddExecute() {
  adding_ = true;
  hide();
}

void Tdeffiltercondition::DelExecute() {
  const int row = List(model::flEqual)->currentRow();
  if (!choice_.DeleteUserItem(model::flEqual, row))
    return;
  Fill(model::flEqual);
  // Keeps the selection near the deleted row: deleting row 4 of 5 leaves 4 items and selects
  // min(4, 3) = 3. An emptied list gives -1, which means no selection.
  List(model::flEqual)->setCurrentRow(std::min(row, List(model::flEqual)->count() - 1));
}

void Tdeffiltercondition::CellPicked(taskmodel::TReport &clicked,
                                     const taskmodel::TCellRange &block) {
  if (!adding_)
    return;
  // Cleared before anything else, so one add command takes one click, whether or not that click
  // yields a title.
  adding_ = false;
  // Stays -1 when the task has no information sheet. A negative result still brings the dialog
  // back, but leaves lists and selection as they were.
  int added = -1;
  if (model::TRPForm *info = task_.InfoSheet()) {
    const std::string title =
        FixedCellText(info->Report(), PickedCellName(info->Report(), clicked, block));
    added = choice_.AddUserText(title);
  }
  show();
  if (added < 0)
    return;
  Fill(model::flEqual);
  // The page comes before the row: a page change selects row 0 and would undo the selection of the
  // new title.
  pages_->setCurrentIndex(model::flEqual);
  List(model::flEqual)->setCurrentRow(added);
  captionEdit_->setFocus();
}

void Tdeffiltercondition::Save() {
  choice_.SaveTo(filter_);
  filter_.SaveAll();
}

void Tdeffiltercondition::accept() {
  Save();
  QDialog::accept();
}

void Tdeffiltercondition::closeEvent(QCloseEvent *event) {
  // The base class turns closing into reject(), which does not save, so the rules are saved first.
  Save();
  QDialog::closeEvent(event);
}

bool ShowFilterRulesDialog(model::TRpProject &task) {
  // Lives on the stack, so its destructor returns the pick handler as soon as the run ends. The
  // run's result is not needed, because saving happens inside the dialog.
  Tdeffiltercondition dialog(task);
  ::common::widgets::RunModelessDialog(dialog);
  return false;
}

} // namespace designer::formula::forms
