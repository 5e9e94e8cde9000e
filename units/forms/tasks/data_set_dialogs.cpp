/*
 * Collects the user's choice for the data-set commands in modal forms; only deletion also acts on
 * the disk, through TDataSetDeletion. The Run functions list the folder, answer with a message box
 * when there are too few entries, and otherwise run a form and translate its rows back into names.
 * That translation relies on the rows having the order of the vector the list was filled from. The
 * list and name forms check the input in accept(), and returning from it without calling the base
 * keeps the form open. TDeleteDataSetForm holds a reference to its TDataSetDeletion, which must
 * therefore outlive it.
 */
#include "units/forms/tasks/data_set_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "units/forms/periods/out_tables.h"

namespace units::forms {

namespace {

// The button has no parent yet; it gets one when the caller puts the row into a dialog's layout,
// so a row must not be left out of one.
QPushButton *DataSetDialogButton(const char *text, QBoxLayout *row) {
  auto *button = new QPushButton(gbk::ToQString(text));
  row->addWidget(button);
  return button;
}

// Row i shows entries[i], and callers use the row number as an index into the same vector. The
// list is parentless until a layout takes it.
QListWidget *DataSetList(const std::vector<std::string> &entries) {
  auto *list = new QListWidget;
  for (const std::string &entry : entries)
    list->addItem(gbk::ToQString(entry));
  return list;
}

} // namespace

std::string OpenTaskDataSetName() {
  const taskmodel::TTask *task = WorkbookTask();
  return task ? task->DataSetName : std::string();
}

// --- Deleting ------------------------------------------------------------------------

TDataSetDeletion::TDataSetDeletion(std::string dataFolder, std::string inUse,
                                   TDeleteFolder deleteFolder)
    : folder_(common::IncludeTrailingBackslash(dataFolder)), inUse_(std::move(inUse)),
      deleteFolder_(std::move(deleteFolder)), names_(ListDataSets(folder_)) {
  // Delete() calls the deleter without testing it, and an empty std::function would throw, so the
  // default goes in here. names_ can be read from folder_ in the initialiser list because folder_
  // is declared before it.
  if (!deleteFolder_)
    deleteFolder_ = [](const std::string &path) { return fs::DeleteTree(path); };
}

std::string TDataSetDeletion::Refusal(int index) const {
  // at() throws on a bad index; -1 becomes a huge unsigned value and is caught the same way.
  const std::string &name = names_.at(static_cast<std::size_t>(index));
  // Set names are folder names: letter case does not tell two sets apart.
  if (!inUse_.empty() && gbk::SameText(name, inUse_))
    return DataSetInUseText;
  // Tested after the use check, so a main set that is in use is reported as in use.
  if (gbk::SameText(name, taskmodel::MainDataSetName))
    return MainDataSetKeptText;
  return std::string();
}

// Does not consult Refusal(); the caller has to do that first. The index must be valid, as it is
// not checked here.
bool TDataSetDeletion::Delete(int index) {
  const auto at = names_.begin() + index;
  // Works by plain concatenation because the constructor ensured the trailing backslash:
  // "C:\T\data" is kept as "C:\T\data\", so set "a" gives "C:\T\data\a".
  const std::string path = folder_ + *at;
  // A folder someone else removed meanwhile counts as deleted.
  if (!deleteFolder_(path) && fs::DirectoryExists(path))
    return false;
  // Later entries move down by one, so a list showing the names must be refilled before its rows
  // are used again.
  names_.erase(at);
  return true;
}

// --- The forms -----------------------------------------------------------------------

TDataSetListForm::TDataSetListForm(const std::vector<std::string> &entries, bool merge,
                                   QWidget *parent)
    : QDialog(parent), merge_(merge) {
  setWindowTitle(gbk::ToQString(SelectDataSetCaption));
  list_ = DataSetList(entries);
  // In Qt's MultiSelection each click toggles one row, so several sets can be picked without
  // holding a key.
  list_->setSelectionMode(merge ? QAbstractItemView::MultiSelection
                                : QAbstractItemView::SingleSelection);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ok_ = DataSetDialogButton(merge ? "合并" : "打开", buttons);
  QPushButton *close = DataSetDialogButton("关闭", buttons);
  ok_->setDefault(true);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  // accept() is virtual, so the click reaches the override below with its checks.
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  resize(260, 300);
}

// Scans the rows from the top, so the result is ascending whatever the order of the clicks.
std::vector<int> TDataSetListForm::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected())
      rows.push_back(i);
  return rows;
}

void TDataSetListForm::accept() {
  const std::size_t chosen = SelectedRows().size();
  // With no row or one row a merge gets a message, whereas a plain choice without a row is ignored
  // silently; both leave the form open.
  if (merge_ && chosen < 2) {
    common::widgets::ShowMessageBox(TwoDataSetsNeededText, "错误", lib::MB_OK | lib::MB_ICONERROR,
                                    this);
    return;
  }
  // Without a chosen entry there is no name to give back.
  if (chosen == 0)
    return;
  QDialog::accept();
}

TDeleteDataSetForm::TDeleteDataSetForm(TDataSetDeletion &deletion, QWidget *parent)
    : QDialog(parent), deletion_(deletion) {
  setWindowTitle(gbk::ToQString(DeleteDataSetCaption));
  list_ = DataSetList({});
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  delete_ = DataSetDialogButton("删除", buttons);
  QPushButton *close = DataSetDialogButton("关闭", buttons);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  Fill();
  resize(260, 300);
}

// Rebuilds the list from Names(), which keeps row numbers and name indices equal. The selection is
// lost, so a further deletion needs a new pick.
void TDeleteDataSetForm::Fill() {
  list_->clear();
  for (const std::string &name : deletion_.Names())
    list_->addItem(gbk::ToQString(name));
}

void TDeleteDataSetForm::DeleteSelected() {
  const int row = list_->currentRow();
  // Qt keeps the current item apart from the selection: a row can be current without being
  // selected, and must not be deleted then.
  if (row < 0 || !list_->item(row)->isSelected())
    return;
  // Refused sets stop here, before the user is asked to confirm something that will not happen.
  const std::string refusal = deletion_.Refusal(row);
  if (!refusal.empty()) {
    common::widgets::ShowMessageBox(refusal, "提示", lib::MB_OK | lib::MB_ICONINFORMATION, this);
    return;
  }
  if (common::widgets::ShowMessageBox(DeleteDataSetQuestion, "确认",
                                      lib::MB_YESNO | lib::MB_ICONQUESTION, this) != lib::IDYES)
    return;
  // Copied, because Delete() erases the entry from the vector that Names() refers to.
  const std::string name = deletion_.Names()[static_cast<std::size_t>(row)];
  if (!deletion_.Delete(row))
    common::widgets::ShowMessageBox(DeleteDataSetFailedText + name, "提示",
                                    lib::MB_OK | lib::MB_ICONERROR, this);
  Fill();
}

TDataSetNameForm::TDataSetNameForm(const rtl::TStringList *offered,
                                   const rtl::TStringList *reserved, std::string_view caption,
                                   QWidget *parent)
    : QDialog(parent), hasReserved_(reserved != nullptr) {
  // The list is copied, so the caller's need not outlive the form. hasReserved_ keeps "no list"
  // apart from "empty list", and accept() passes a null pointer for the former.
  if (reserved)
    reserved_ = *reserved;
  setWindowTitle(gbk::ToQString(caption.empty() ? std::string_view(CopyDataSetCaption) : caption));
  combo_ = new QComboBox;
  combo_->setEditable(true);
  if (offered)
    for (const std::string &name : *offered)
      combo_->addItem(gbk::ToQString(name));
  // Adding the first item makes it current; -1 undoes that, so the edit starts blank and an
  // offered name is not taken by accident.
  combo_->setCurrentIndex(-1);
  auto *row = new QHBoxLayout;
  row->addWidget(new QLabel(gbk::ToQString("数据集名称：")));
  row->addWidget(combo_, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton *ok = DataSetDialogButton("确定", buttons);
  QPushButton *cancel = DataSetDialogButton("取消", buttons);
  ok->setDefault(true);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  combo_->setFocus();
}

std::string TDataSetNameForm::Name() const {
  return rtl::Trim(gbk::FromQString(combo_->currentText()));
}

void TDataSetNameForm::accept() {
  // Checks the same trimmed text that AskDatasetName() later returns.
  const std::string refusal = DataSetNameRefusal(Name(), hasReserved_ ? &reserved_ : nullptr);
  if (!refusal.empty()) {
    common::widgets::ShowMessageBox(refusal, "提示", lib::MB_OK | lib::MB_ICONWARNING, this);
    return;
  }
  QDialog::accept();
}

// --- The calls of the data-set commands ---------------------------------------------

std::string RunSelectDataset(const std::string &dataFolder, QWidget *owner) {
  std::vector<std::string> entries = ListDataSets(dataFolder);
  // Row 0 is thus the main set, and the listed folders start at row 1.
  entries.insert(entries.begin(), MainDataSetEntry);
  // The inserted entry always counts, so fewer than two means that ListDataSets() returned
  // nothing.
  if (entries.size() < 2) {
    common::widgets::ShowMessageBox(OnlyMainDataSetText, SelectDataSetCaption,
                                    lib::MB_OK | lib::MB_ICONWARNING, owner);
    return std::string();
  }
  TDataSetListForm form(entries, false, owner ? owner : common::widgets::GetOwnerWindow());
  // The second test protects front(), which is undefined on an empty vector.
  if (common::widgets::RunDialog(form) != QDialog::Accepted || form.SelectedRows().empty())
    return std::string();
  const int row = form.SelectedRows().front();
  // Row 0 shows a display text, so the set's real name is returned in its place; other rows are
  // names already.
  return row == 0 ? std::string(taskmodel::MainDataSetName)
                  : entries[static_cast<std::size_t>(row)];
}

bool RunMergeDatasets(const std::string &dataFolder, rtl::TStringList &names, QWidget *owner) {
  // No main entry is inserted here, so a row is directly the index of a listed folder.
  const std::vector<std::string> entries = ListDataSets(dataFolder);
  if (entries.size() < 2) {
    common::widgets::ShowMessageBox(OnlyOneDataSetText, SelectDataSetCaption,
                                    lib::MB_OK | lib::MB_ICONWARNING, owner);
    return false;
  }
  TDataSetListForm form(entries, true, owner ? owner : common::widgets::GetOwnerWindow());
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // Reached only after OK, so a cancelled merge leaves the caller's list untouched.
  for (int row : form.SelectedRows())
    names.Add(entries[static_cast<std::size_t>(row)]);
  return true;
}

void RunDeleteDataset(const std::string &dataFolder, QWidget *owner) {
  // The name of the set in use is read once, here, and holds for as long as the dialog is open.
  TDataSetDeletion deletion(dataFolder, OpenTaskDataSetName());
  if (deletion.Names().empty()) {
    common::widgets::ShowMessageBox(NothingToDeleteText, "提示",
                                    lib::MB_OK | lib::MB_ICONINFORMATION, owner);
    return;
  }
  TDeleteDataSetForm form(deletion, owner ? owner : common::widgets::GetOwnerWindow());
  common::widgets::RunDialog(form);
}

std::string AskDatasetName(const rtl::TStringList *offered, const rtl::TStringList *reserved,
                           std::string_view caption, QWidget *owner) {
  TDataSetNameForm form(offered, reserved, caption,
                        owner ? owner : common::widgets::GetOwnerWindow());
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return std::string();
  return form.Name();
}

} // namespace units::forms
