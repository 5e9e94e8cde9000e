/*
 * Lets the user edit a task's related tasks in two stacked dialogs. TFormRelTask copies the
 * caller's list into working_, draws it in a grid and hands one entry at a time to TFormNewRel
 * through EditEntry. The entry dialog offers the registry's tasks and checks the input with
 * CheckRelatedEntry against that same working copy. Changes move up one level per confirmation:
 * first the entry into working_, then working_ into the caller's list. Both constructors fill in
 * missing host boxes first, so later code calls askDelete and warn without testing them.
 */
#include "exchange/maintenance/related_task_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace exchange::maintenance {

namespace {

// Grid columns. Row 0 of the grid holds the headings, so entry i of the list stands in row i + 1.
constexpr int kColNumber = 0;
constexpr int kColAlias = 1;
constexpr int kColCaption = 2;

QString RelQ(std::string_view text) {
  return gbk::ToQString(text);
}

std::string RelText(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

// Replaces only the callbacks that are empty, so boxes supplied by the caller stay. The lambdas
// keep the bare owner pointer, so the host must not be used after that widget is gone.
void FillRelatedHostBoxes(TRelatedTaskHost &host, QWidget *owner) {
  if (!host.askDelete)
    host.askDelete = [owner](const std::string &question) {
      return common::widgets::ShowMessageBox(question, "删除", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                             owner) == lib::IDYES;
    };
  if (!host.warn)
    host.warn = [owner](const std::string &text) {
      common::widgets::ShowMessageBox(text, "关闭", lib::MB_ICONWARNING, owner);
    };
}

} // namespace

// The first failing check decides the message: empty fields, then the alias, then the task. With
// aliases "A1" and "B2" in the list, " a1 " at index 0 passes because it meets only itself, while
// at index -1 it equals no skipped position and gives RelatedAliasExistsText.
std::string CheckRelatedEntry(const taskmodel::TRelTaskList &list, int index,
                              const std::string &alias, const std::string &guid,
                              const std::string &mainVersion) {
  const std::string trimmed = rtl::Trim(alias);
  if (trimmed.empty() || guid.empty())
    return RelatedEmptyItemText;
  for (int i = 0; i < list.Count(); ++i)
    if (i != index && gbk::SameText(rtl::Trim(list.Item(i).Alias), trimmed))
      return RelatedAliasExistsText;
  // A loop of its own, so that an alias clash anywhere in the list is reported before a task
  // clash.
  for (int i = 0; i < list.Count(); ++i)
    if (i != index && list.Item(i).Guid == guid && list.Item(i).MajorVersion() == mainVersion)
      return RelatedTaskListedText;
  return std::string();
}

// --- The entry dialog ---------------------------------------------------------------------

TFormNewRel::TFormNewRel(const taskmodel::TRelTaskList &list, int index,
                         const taskmodel::TRelTask &entry, const TRelatedTaskHost &host,
                         QWidget *parent)
    : QDialog(parent), list_(list), index_(index), entry_(entry), host_(host) {
  // host_ is this dialog's own copy, so the caller's host is not changed. list_ however is a
  // reference, and the list must outlive the dialog.
  FillRelatedHostBoxes(host_, this);
  setWindowTitle(RelQ("关联任务定义"));
  AliasEdit = new QLineEdit(RelQ(entry.Alias), this);
  GUIDEdit = new QLineEdit(this);
  MainversionEdit = new QLineEdit(this);
  // GUID and version come only from the chosen combo item through ShowChosen; typing here could
  // make them disagree with it.
  GUIDEdit->setReadOnly(true);
  MainversionEdit->setReadOnly(true);
  ComboBox1 = new QComboBox(this);
  auto *ok = new QPushButton(RelQ("确定"), this);
  auto *cancel = new QPushButton(RelQ("取消"), this);
  auto *form = new QFormLayout;
  form->addRow(RelQ("任务代号："), AliasEdit);
  form->addRow(RelQ("活动任务："), ComboBox1);
  form->addRow(RelQ("任务GUID："), GUIDEdit);
  form->addRow(RelQ("主版本号："), MainversionEdit);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  resize(420, 200);

  // Stays -1 when the entry is new or its task is not among those offered; Confirm then refuses
  // until a task is chosen.
  int selected = -1;
  if (host_.registry != nullptr) {
    host_.registry->Reload();
    for (int i = 0; i < host_.registry->Count(); ++i) {
      const units::TTaskEntry &task = host_.registry->GetItem(i);
      // GUID and version must both match, so another main version of the same task is still
      // offered. Skipped tasks make combo positions differ from registry positions, which is why
      // offered_ is kept.
      if (task.Guid == host_.ownGuid && task.MainVersion == host_.ownMainVersion)
        continue;
      // The size before the push is the position this task is about to get. If the registry holds
      // the own task, X and the entry's task, offered_ has one element on reaching the third, so
      // selected becomes 1.
      if (task.Guid == entry_.Guid && task.MainVersion == entry_.MajorVersion() && selected < 0)
        selected = static_cast<int>(offered_.size());
      offered_.push_back({task.Guid, task.MainVersion, task.Caption});
      ComboBox1->addItem(RelQ(task.Caption));
    }
  }
  // Qt selects the first item added to an empty combo box by itself; setting the index explicitly
  // undoes that when nothing matches. The signal is connected only later, hence the direct call of
  // ShowChosen.
  ComboBox1->setCurrentIndex(selected);
  ShowChosen();
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ShowChosen(); });
  connect(ok, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// With no item chosen the index is -1 and both fields are cleared.
void TFormNewRel::ShowChosen() {
  const int index = ComboBox1->currentIndex();
  const bool chosen = index >= 0 && index < static_cast<int>(offered_.size());
  GUIDEdit->setText(chosen ? RelQ(offered_[static_cast<std::size_t>(index)].guid) : QString());
  MainversionEdit->setText(chosen ? RelQ(offered_[static_cast<std::size_t>(index)].mainVersion)
                                  : QString());
}

void TFormNewRel::Confirm() {
  const int index = ComboBox1->currentIndex();
  const bool chosen = index >= 0 && index < static_cast<int>(offered_.size());
  const std::string message = chosen
                                  ? CheckRelatedEntry(list_, index_, RelText(AliasEdit),
                                                      RelText(GUIDEdit), RelText(MainversionEdit))
                                  : std::string(RelatedEmptyItemText);
  if (!message.empty()) {
    host_.warn(message);
    return;
  }
  // An empty message implies that a task was chosen, so the index is in range here. entry_ is
  // first changed at this point; a refused confirmation leaves it as it was.
  const Offered &task = offered_[static_cast<std::size_t>(index)];
  entry_.Guid = task.guid;
  entry_.Alias = rtl::Trim(RelText(AliasEdit));
  entry_.SetCaptionAndVersion(task.caption, task.mainVersion);
  accept();
}

bool EditRelatedTask(const taskmodel::TRelTaskList &list, int index, taskmodel::TRelTask &entry,
                     const TRelatedTaskHost &host, QWidget *owner) {
  TFormNewRel form(list, index, entry, host, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  entry = form.Entry();
  return true;
}

// --- The list dialog ----------------------------------------------------------------------

TFormRelTask::TFormRelTask(taskmodel::TRelTaskList &list, TRelatedTaskHost host, QWidget *parent)
    : QDialog(parent), list_(list), working_(list), host_(std::move(host)) {
  FillRelatedHostBoxes(host_, this);
  setWindowTitle(RelQ("关联任务"));
  // One row more than the entries, because the headings are ordinary cells in row 0 and the
  // table's own headers are hidden.
  SG1 = new QTableWidget(kMaxRelatedTasks + 1, 3, this);
  SG1->horizontalHeader()->hide();
  SG1->verticalHeader()->hide();
  SG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SG1->setSelectionBehavior(QAbstractItemView::SelectRows);
  SG1->setSelectionMode(QAbstractItemView::SingleSelection);
  const int widths[] = {28, 90, 250};
  const char *heads[] = {"序号", "     代号", "              任务名称"};
  for (int c = 0; c < 3; ++c) {
    SG1->setColumnWidth(c, widths[c]);
    auto *head = new QTableWidgetItem(RelQ(heads[c]));
    head->setFlags(Qt::ItemIsEnabled);
    head->setBackground(palette().button());
    SG1->setItem(0, c, head);
  }
  Button1 = new QPushButton(RelQ("新增"), this);
  auto *Button2 = new QPushButton(RelQ("删除"), this);
  auto *Button3 = new QPushButton(RelQ("编辑"), this);
  auto *BitBtn2 = new QPushButton(RelQ("确定"), this);
  auto *BitBtn3 = new QPushButton(RelQ("取消"), this);
  auto *side = new QVBoxLayout;
  for (QPushButton *button : {Button1, Button2, Button3})
    side->addWidget(button);
  side->addStretch();
  side->addWidget(BitBtn2);
  side->addWidget(BitBtn3);
  auto *body = new QHBoxLayout;
  body->addWidget(SG1, 1);
  body->addLayout(side);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(RelQ("关联任务列表："), this));
  layout->addLayout(body);
  resize(520, 360);

  // Passing working_ rather than list_ makes the duplicate checks see entries added or changed in
  // this session and not yet confirmed.
  EditEntry = [this](int index, taskmodel::TRelTask &entry) {
    return EditRelatedTask(working_, index, entry, host_, this);
  };
  connect(SG1, &QTableWidget::cellClicked, this, [this](int row, int) { SelectRow(row); });
  connect(Button1, &QPushButton::clicked, this, [this] { Add(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Delete(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Edit(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { reject(); });
  FillGrid();
}

// A row without an entry, or a host without a registry, counts as installed, so that FillGrid
// greys nothing it cannot look up.
bool TFormRelTask::IsRowInstalled(int row) const {
  if (row < 1 || row > working_.Count() || host_.registry == nullptr)
    return true;
  const taskmodel::TRelTask &entry = working_.Item(row - 1);
  return host_.registry->IndexOf(entry.Guid, entry.MajorVersion()) >= 0;
}

// Rewrites all ten rows, so rows behind the last entry become blank again after a deletion;
// setItem deletes the item it replaces. It ends on row 1, and a caller wanting another row must
// select it afterwards.
void TFormRelTask::FillGrid() {
  const QIcon mark = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  for (int row = 1; row <= kMaxRelatedTasks; ++row) {
    const bool has = row <= working_.Count();
    const QString texts[] = {has ? QString::number(row) : QString(),
                             has ? RelQ(working_.Item(row - 1).Alias) : QString(),
                             has ? RelQ(working_.Item(row - 1).Caption()) : QString()};
    const bool installed = IsRowInstalled(row);
    for (int c = kColNumber; c <= kColCaption; ++c) {
      auto *item = new QTableWidgetItem(texts[c]);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      if (has && !installed) {
        item->setForeground(Qt::gray);
        if (c == kColNumber)
          item->setIcon(mark);
      }
      SG1->setItem(row, c, item);
    }
  }
  Button1->setEnabled(working_.Count() < kMaxRelatedTasks);
  SelectRow(1);
}

// Text in the number cell marks a filled row, so FillGrid must have run before. A refused row
// leaves currentRow_ unchanged.
bool TFormRelTask::SelectRow(int row) {
  if (row < 1 || row > kMaxRelatedTasks || SG1->item(row, kColNumber)->text().isEmpty())
    return false;
  currentRow_ = row;
  SG1->selectRow(row);
  return true;
}

void TFormRelTask::Add() {
  if (working_.Count() >= kMaxRelatedTasks)
    return;
  taskmodel::TRelTask entry;
  if (!EditEntry(-1, entry))
    return;
  working_.Items.push_back(entry);
  FillGrid();
  // The new entry is the last, so its row equals the new count: the third entry stands in row 3.
  SelectRow(working_.Count());
}

// After the only entry is deleted currentRow_ is still 1 while the count is 0; the range test
// catches that on the next call.
void TFormRelTask::Delete() {
  if (currentRow_ < 1 || currentRow_ > working_.Count() ||
      SG1->item(currentRow_, kColAlias)->text().isEmpty())
    return;
  if (!host_.askDelete(RelatedDeleteQuestionText))
    return;
  working_.Delete(currentRow_ - 1);
  FillGrid();
}

void TFormRelTask::Edit() {
  if (currentRow_ < 1 || currentRow_ > working_.Count())
    return;
  // Edits a copy, so a cancelled entry dialog leaves working_ untouched.
  taskmodel::TRelTask entry = working_.Item(currentRow_ - 1);
  if (!EditEntry(currentRow_ - 1, entry))
    return;
  working_.Item(currentRow_ - 1) = entry;
  // Saved because FillGrid moves currentRow_ to row 1.
  const int row = currentRow_;
  FillGrid();
  SelectRow(row);
}

// The one place where list_ is written; closing the dialog any other way drops working_.
void TFormRelTask::Confirm() {
  list_ = working_;
  accept();
}

bool EditRelatedTasks(taskmodel::TRelTaskList &list, TRelatedTaskHost host, QWidget *owner) {
  TFormRelTask form(list, std::move(host), owner);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace exchange::maintenance
