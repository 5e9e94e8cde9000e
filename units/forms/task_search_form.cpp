/*
 * Runs a modal search whose three modes share one TTaskSearch but have a list, a label and a
 * stacked page of their own. Those arrays and the pages are indexed by the mode value, so the
 * order of the mode texts, the pages and TSearchMode must agree. A search fills the current mode's
 * list, and its rows carry indices into Found() that the commands read back through Selected().
 * Opening a task or loading a package first closes the dialog and then passes a file path to the
 * messenger. Closing goes through done(), which stops the search and saves the folder history.
 */
#include "units/forms/tasks/search_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/hub/messenger.h"

namespace units::forms {

using gbk::FromQString;
using gbk::ToQString;

namespace {

constexpr const char *kSearchErrorCaption = "错误";
// Holds the row's index into Found(), written by ShowFound() and read by Selected(); it is not
// used as a sort key.
constexpr int kSortRole = Qt::UserRole;

// Single selection is a rule the rest relies on: Selected() takes the first selected item as the
// only one.
QTreeWidget *FoundList(QWidget *parent, std::initializer_list<const char *> columns) {
  auto *list = new QTreeWidget(parent);
  QStringList headers;
  for (const char *column : columns)
    headers << ToQString(column);
  list->setHeaderLabels(headers);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

QPushButton *Button(const char *text, QWidget *parent) {
  return new QPushButton(ToQString(text), parent);
}

} // namespace

TFormSearch::TFormSearch(QWidget *parent) : QDialog(parent) {
  setWindowTitle(ToQString(SearchCaption));
  EnhComboBox1 = new QComboBox(this);
  // ModeChanged() casts the combo's index straight to TSearchMode, so the texts must stand in the
  // order of the enumerators.
  for (const char *mode : SearchModeTexts)
    EnhComboBox1->addItem(ToQString(mode));
  combobox1 = new QComboBox(this);
  combobox1->setEditable(true);
  combobox1->setMaxCount(SearchHistoryLimit);
  combobox1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto *browse = Button("...", this);
  browse->setFixedWidth(browse->fontMetrics().horizontalAdvance("...") + 16);
  CheckBox1 = new QCheckBox(ToQString("包含子目录"), this);
  CheckBox1->setChecked(true);
  BitBtn1 = Button("立即搜索", this);
  BitBtn1->setDefault(true);
  BitBtn2 = Button("停止搜索", this);
  BitBtn2->setEnabled(false);
  auto *top = new QHBoxLayout;
  top->addWidget(EnhComboBox1);
  top->addWidget(combobox1);
  top->addWidget(browse);
  top->addWidget(CheckBox1);
  top->addWidget(BitBtn1);
  top->addWidget(BitBtn2);

  Notebook1 = new QStackedWidget(this);
  // The column order must match the order in which ShowFound() appends the cell texts for the
  // mode.
  Lists[smTasks] = FoundList(this, {"任务名称", "任务标题", "任务类型", "任务路径"});
  Lists[smTaskPackages] = FoundList(this, {"包名称", "包路径"});
  Lists[smDataPackages] = FoundList(this, {"包名称", "包路径", "用户名称", "用户代码", "任务标题"});
  TaskDeleteButton = Button("删除", this);
  RegisterButton = Button("注册", this);
  OpenButton = Button("打开", this);
  PackageDeleteButtons[0] = Button("删除", this);
  LoadTaskPackageButton = Button("载入报表任务", this);
  PackageDeleteButtons[1] = Button("删除", this);
  LoadDataPackageButton = Button("接收上报数据", this);
  // Outer index is the mode: page 0 gets the task commands, pages 1 and 2 the commands of the two
  // package kinds.
  const std::vector<QPushButton *> pageButtons[3] = {
      {TaskDeleteButton, RegisterButton, OpenButton},
      {PackageDeleteButtons[0], LoadTaskPackageButton},
      {PackageDeleteButtons[1], LoadDataPackageButton}};
  for (int mode = 0; mode < 3; ++mode) {
    auto *page = new QWidget(Notebook1);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    Lists[mode]->setParent(page);
    layout->addWidget(Lists[mode]);
    auto *row = new QHBoxLayout;
    Labels[mode] = new QLabel(page);
    row->addWidget(Labels[mode], 1);
    for (QPushButton *button : pageButtons[mode])
      row->addWidget(button);
    auto *close = Button("关闭", page);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    // The buttons were created as children of the dialog; adding the row to the page's layout
    // moves them onto the page, so they show and hide with it.
    layout->addLayout(row);
    Notebook1->addWidget(page);
    connect(Lists[mode], &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
  }
  // The task page's pop-up menu; deleting a found task does nothing.
  auto *openAction = new QAction(ToQString("打开"), Lists[smTasks]);
  auto *registerAction = new QAction(ToQString("注册"), Lists[smTasks]);
  Lists[smTasks]->addActions(
      {new QAction(ToQString("删除"), Lists[smTasks]), registerAction, openAction});
  Lists[smTasks]->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The menu entries end in the same method as the two buttons, so a change to OpenSelected()
  // affects all four ways in.
  connect(openAction, &QAction::triggered, this, [this] { OpenSelected(); });
  connect(registerAction, &QAction::triggered, this, [this] { OpenSelected(); });

  StatusBar1 = new QLabel(this);
  StatusBar1->hide();
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Notebook1, 1);
  layout->addWidget(StatusBar1);
  resize(640, 400);

  connect(EnhComboBox1, &QComboBox::currentIndexChanged, this, &TFormSearch::ModeChanged);
  // Setting the edit text from code does not emit editingFinished, so a browsed folder enters the
  // history only with the next TakeTypedFolder(), at the latest when the dialog closes.
  connect(browse, &QPushButton::clicked, this, [this] {
    std::string folder;
    if (controls::AskFolder(this, SearchCaption, "", FromQString(combobox1->currentText()), folder))
      combobox1->setEditText(ToQString(folder));
  });
  connect(combobox1->lineEdit(), &QLineEdit::editingFinished, this, [this] { TakeTypedFolder(); });
  connect(BitBtn1, &QPushButton::clicked, this, &TFormSearch::StartSearch);
  connect(BitBtn2, &QPushButton::clicked, this, &TFormSearch::StopSearch);
  connect(OpenButton, &QPushButton::clicked, this, [this] { OpenSelected(); });
  connect(RegisterButton, &QPushButton::clicked, this, [this] { OpenSelected(); });
  connect(LoadTaskPackageButton, &QPushButton::clicked, this, [this] { LoadSelectedPackage(); });
  connect(LoadDataPackageButton, &QPushButton::clicked, this, [this] { LoadSelectedPackage(); });
  for (QPushButton *button : PackageDeleteButtons)
    connect(button, &QPushButton::clicked, this, [this] { DeleteSelectedPackage(); });
  // The search runs on the user-interface thread, so the pending events are handled here to
  // repaint the status line and let a click on the stop button through. As a result StopSearch(),
  // done() and other handlers can run while Search() is still on the stack.
  search_.OnFolder = [this](const std::string &text) {
    StatusBar1->setText(ToQString(text));
    QCoreApplication::processEvents();
  };
}

// Must run before the dialog is shown: the constructor leaves the folder combo empty and the
// command buttons in their initial state.
void TFormSearch::Prepare() {
  for (QLabel *label : Labels)
    label->clear();
  StatusBar1->hide();
  history_.Load();
  combobox1->clear();
  for (const std::string &folder : history_.Items)
    combobox1->addItem(ToQString(folder));
  EnhComboBox1->setCurrentIndex(smTasks);
  combobox1->setCurrentIndex(0);
  combobox1->setToolTip(combobox1->currentText());
  // Set explicitly, because the mode combo emits no change signal when it already stands on this
  // entry, and ModeChanged() would then not switch the page.
  Notebook1->setCurrentIndex(smTasks);
  UpdateCommands();
}

// Offers the typed folder to the history, when editing ends, before a search and on closing. The
// combo is rebuilt only when Add() answers true, so it keeps mirroring history_.Items.
void TFormSearch::TakeTypedFolder() {
  if (history_.Add(FromQString(combobox1->currentText()))) {
    // Saved first, because clear() also empties the edit and the first item added to an empty
    // combo becomes current and overwrites the text.
    const QString text = combobox1->currentText();
    combobox1->clear();
    for (const std::string &folder : history_.Items)
      combobox1->addItem(ToQString(folder));
    combobox1->setEditText(text);
  }
  combobox1->setToolTip(combobox1->currentText());
}

void TFormSearch::ModeChanged(int mode) {
  search_.Mode = static_cast<TSearchMode>(mode);
  Notebook1->setCurrentIndex(mode);
  UpdateCommands();
}

// Blocks until the search ends or is stopped. The start button is disabled meanwhile, so a click
// handled during the search cannot start a second one inside it.
void TFormSearch::StartSearch() {
  TakeTypedFolder();
  const std::string folder = FromQString(combobox1->currentText());
  BitBtn1->setEnabled(false);
  BitBtn2->setEnabled(true);
  QLabel *label = Labels[search_.Mode];
  label->clear();
  search_.SubFolders = CheckBox1->isChecked();
  // A missing folder skips the search, but both branches meet again below, where the buttons get
  // their idle state back.
  if (!fs::DirectoryExists(folder)) {
    Labels[smTasks]->setText(ToQString(SearchFolderMissingText));
    common::widgets::ShowMessageBox(SearchFolderMissingText, kSearchErrorCaption,
                                    lib::MB_OK | lib::MB_ICONERROR | lib::MB_TOPMOST);
  } else {
    // The old rows carry indices into the previous results, so they must go before the new search
    // changes what those indices mean.
    Lists[search_.Mode]->clear();
    StatusBar1->show();
    search_.Search(folder);
    // Runs after a stopped search too, and shows whatever Found() holds at that point.
    ShowFound();
    label->setText(ToQString(search_.ResultText()));
    StatusBar1->hide();
  }
  BitBtn1->setEnabled(true);
  BitBtn2->setEnabled(false);
  UpdateCommands();
  combobox1->setFocus();
}

// Only asks the search to end. When it was clicked during a search, StartSearch() is still on the
// stack and restores the start button once Search() returns.
void TFormSearch::StopSearch() {
  search_.Stop();
  BitBtn2->setEnabled(false);
  Labels[smTasks]->clear();
  StatusBar1->hide();
}

void TFormSearch::ShowFound() {
  QTreeWidget *list = Lists[search_.Mode];
  list->clear();
  const std::vector<TFoundItem> &found = search_.Found();
  for (std::size_t i = 0; i < found.size(); ++i) {
    const TFoundItem &f = found[i];
    // Tasks get four cells (name, caption, kind, folder), task packages two (name, folder), and
    // data packages those two plus unit name, unit code and task caption.
    QStringList texts{ToQString(f.Name)};
    if (search_.Mode == smTasks)
      texts << ToQString(f.Caption) << ToQString(TaskKindTexts[f.Kind]) << ToQString(f.Folder);
    else
      texts << ToQString(f.Folder);
    if (search_.Mode == smDataPackages)
      texts << ToQString(f.UnitName) << ToQString(f.UnitCode) << ToQString(f.TaskCaption);
    auto *item = new QTreeWidgetItem(list, texts);
    item->setData(0, kSortRole, static_cast<int>(i));
  }
}

int TFormSearch::Selected() const {
  const QList<QTreeWidgetItem *> items = Lists[search_.Mode]->selectedItems();
  return items.isEmpty() ? -1 : items.front()->data(0, kSortRole).toInt();
}

void TFormSearch::UpdateCommands() {
  const int index = Selected();
  // The results are read only with a valid index in task mode; otherwise -99 stands in for the
  // kind, and the three predicates decide on that.
  const int kind = index >= 0 && search_.Mode == smTasks
                       ? search_.Found()[static_cast<std::size_t>(index)].Kind
                       : -99;
  OpenButton->setEnabled(SearchCanOpen(kind));
  RegisterButton->setEnabled(SearchCanRegister(kind));
  TaskDeleteButton->setEnabled(SearchCanDelete(kind));
  // Both package pages are switched together, which does no harm because only the current mode's
  // page is visible.
  const bool package = index >= 0 && search_.Mode != smTasks;
  LoadTaskPackageButton->setEnabled(package);
  LoadDataPackageButton->setEnabled(package);
  for (QPushButton *button : PackageDeleteButtons)
    button->setEnabled(package);
}

void TFormSearch::OpenSelected() {
  const int index = Selected();
  // The pop-up menu's actions are not switched by UpdateCommands(), so this can be reached with
  // nothing selected.
  if (search_.Mode != smTasks || index < 0)
    return;
  const std::string file =
      TTaskSearch::TaskFileOf(search_.Found()[static_cast<std::size_t>(index)]);
  // The path is already copied, and the dialog leaves the screen and saves its history before the
  // task is requested.
  hide();
  done(QDialog::Accepted);
  taskmodel::Messenger().RequestOpenTask(file, false);
}

void TFormSearch::LoadSelectedPackage() {
  const int index = Selected();
  if (search_.Mode == smTasks || index < 0)
    return;
  const std::string file = search_.PackageFileOf(search_.Found()[static_cast<std::size_t>(index)]);
  // The mode is noted before the dialog closes, and decides which of the two requests is sent.
  const bool taskPackage = search_.Mode == smTaskPackages;
  search_.Stop();
  hide();
  done(QDialog::Accepted);
  if (taskPackage)
    taskmodel::Messenger().RequestLoadTaskPackage(file, 0, 0);
  else
    taskmodel::Messenger().RequestLoadDataPackage(file, 0, 0);
}

void TFormSearch::DeleteSelectedPackage() {
  const int index = Selected();
  if (search_.Mode == smTasks || index < 0)
    return;
  Labels[search_.Mode]->clear();
  if (common::widgets::ShowMessageBox(DeletePackageQuestion, "提示",
                                      lib::MB_OKCANCEL | lib::MB_ICONQUESTION | lib::MB_TOPMOST) ==
      lib::IDOK) {
    fs::DeleteFile(search_.PackageFileOf(search_.Found()[static_cast<std::size_t>(index)]));
    search_.Remove(index);
    // Removing a find shifts the later ones, so the rows are rebuilt: with three finds and index 1
    // removed, the former find 2 becomes 1, while its old row would still say 2.
    ShowFound();
    UpdateCommands();
  }
  Lists[search_.Mode]->setFocus();
}

void TFormSearch::done(int result) {
  search_.Stop();
  // Comes before Save(), so that a folder typed but never searched is offered to the history as
  // well.
  TakeTypedFolder();
  history_.Save();
  QDialog::done(result);
}

// The dialog's result is not needed, since opening and loading have already gone out through the
// messenger.
void RunSearchTasks(QWidget *parent) {
  TFormSearch form(parent);
  form.Prepare();
  common::widgets::RunDialog(form);
}

} // namespace units::forms
