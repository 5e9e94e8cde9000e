/*
 * Lets the clerk put together a sheet's main key by moving names between two lists, the free
 * fields on the left and the key on the right. The lists themselves are the working state: the
 * buttons and double clicks only shift items, and the order of the right list is the order of the
 * key. The sheet's key is read once when the dialog is built and written once by EditMainKey after
 * OK, so a cancel leaves it as it was.
 */
#include "designer/model/forms/main_key_form.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_buttons.h"
#include "common/widgets/dialog_service.h"
#include "designer/model/main_key.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::model::forms {

namespace {

QPushButton *Button(QWidget *parent, const char *name, const char *caption) {
  auto *button = new QPushButton(gbk::ToQString(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// Moves the current item of `from` to the end of `to`.
void MoveCurrent(QListWidget *from, QListWidget *to, bool focus) {
  // With no current item, as in an empty list, the call does nothing.
  QListWidgetItem *item = from->currentItem();
  if (!item)
    return;
  // takeItem gives up the item and addItem takes it over, so a name is in one list at a time and
  // nothing has to be deleted.
  to->addItem(from->takeItem(from->row(item)));
  // The moved item becomes current, so the opposite button would take it straight back.
  to->setCurrentRow(to->count() - 1);
  if (focus)
    to->setFocus();
}

} // namespace

Tdefinindexform::Tdefinindexform(TRPForm &sheet, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tdefinindexform"));
  setWindowTitle(gbk::ToQString(MainKeyCaption));
  fields_ = new QListWidget(this);
  fields_->setObjectName(QStringLiteral("fieldList"));
  keys_ = new QListWidget(this);
  keys_->setObjectName(QStringLiteral("keyList"));
  sheet.RebuildCellIdIndex();
  // The key's names are left out of the field list. Data cells A, B and C with the key C, A give B
  // on the left and C, A on the right, in key order.
  const std::vector<std::string> key = MainKeyNames(SheetMainKey(sheet));
  for (const std::string &name : DataCellNamesById(sheet))
    if (std::find(key.begin(), key.end(), name) == key.end())
      fields_->addItem(gbk::ToQString(name));
  for (const std::string &name : key)
    keys_->addItem(gbk::ToQString(name));

  QPushButton *add = Button(this, "addButton", ">");
  QPushButton *remove = Button(this, "removeButton", "<");
  QPushButton *removeAll = Button(this, "removeAllButton", "<<");
  connect(add, &QPushButton::clicked, this, [this] { AddSelected(); });
  connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  connect(removeAll, &QPushButton::clicked, this, [this] { RemoveAll(); });
  connect(fields_, &QListWidget::itemDoubleClicked, this, [this] { AddSelected(); });
  connect(keys_, &QListWidget::itemDoubleClicked, this, [this] { RemoveSelected(); });

  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(gbk::ToQString("字段："), this), 0, 0);
  grid->addWidget(new QLabel(gbk::ToQString("索引字段"), this), 0, 2);
  grid->addWidget(fields_, 1, 0);
  auto *middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(add);
  middle->addWidget(remove);
  middle->addWidget(removeAll);
  middle->addStretch();
  grid->addLayout(middle, 1, 1);
  grid->addWidget(keys_, 1, 2);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  QPushButton *ok = ::common::widgets::AddOkCancelButtons(*this, *layout);

  // Once the task's database exists the key only shows.
  const bool mayChange = !sheet.Project() || sheet.Project()->CanChangeDbStructure(false);
  // OK is disabled along with the lists, which leaves closing without a change. A sheet that
  // belongs to no project can be edited.
  for (QWidget *widget : {static_cast<QWidget *>(fields_), static_cast<QWidget *>(keys_),
                          static_cast<QWidget *>(add), static_cast<QWidget *>(remove),
                          static_cast<QWidget *>(removeAll), static_cast<QWidget *>(ok)})
    widget->setEnabled(mayChange);
  resize(420, 320);
}

std::vector<std::string> Tdefinindexform::KeyNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < keys_->count(); ++i)
    names.push_back(gbk::FromQString(keys_->item(i)->text()));
  return names;
}

void Tdefinindexform::AddSelected() {
  MoveCurrent(fields_, keys_, true);
}

void Tdefinindexform::RemoveSelected() {
  MoveCurrent(keys_, fields_, false);
}

void Tdefinindexform::RemoveAll() {
  // Taking row 0 each time keeps the key's order: fields B and key C, A end as B, C, A.
  while (keys_->count() > 0)
    fields_->addItem(keys_->takeItem(0));
}

bool EditMainKey(TRPForm &sheet, QWidget *parent) {
  Tdefinindexform form(sheet, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  SetSheetMainKey(sheet, MainKeyText(form.KeyNames()));
  return true;
}

} // namespace designer::model::forms
