/*
 * Edits indicator templates in a working list and writes them to the store only when the dialog is
 * accepted. Each list row stands for the template of the same index, so the current row serves
 * directly as the index into the working list. After a successful add, delete or save, Fill
 * rebuilds the rows, Selected loads the fields and States sets the buttons.
 */
#include "designer/formula/forms/indicator_template_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_buttons.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::formula::forms {

namespace {

std::string Typed(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

} // namespace

TManageModelFrm::TManageModelFrm(TFxqmodelfactory &store, QWidget *parent)
    : QDialog(parent), store_(store), list_(store) {
  setObjectName(QStringLiteral("TManageModelFrm"));
  setWindowTitle(gbk::ToQString("整理系统指标模板"));
  List = new QListWidget(this);
  NameEdit = new QLineEdit(this);
  ContentEdit = new QLineEdit(this);
  AddButton = new QPushButton(gbk::ToQString("添加"), this);
  DeleteButton = new QPushButton(gbk::ToQString("删除"), this);
  SaveButton = new QPushButton(gbk::ToQString("保存"), this);
  auto *editor = new QFormLayout;
  editor->addRow(gbk::ToQString("名称:"), NameEdit);
  editor->addRow(gbk::ToQString("内容:"), ContentEdit);
  auto *help = new QLabel(gbk::ToQString(ZbTemplateHelpText), this);
  help->setWordWrap(true);
  editor->addRow(help);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(AddButton);
  buttons->addWidget(DeleteButton);
  buttons->addWidget(SaveButton);
  buttons->addStretch();
  editor->addRow(buttons);
  auto *body = new QHBoxLayout;
  body->addWidget(List, 1);
  body->addLayout(editor, 2);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(body);
  ::common::widgets::AddOkCancelButtons(*this, *layout);
  connect(List, &QListWidget::currentRowChanged, this, [this] { Selected(); });
  connect(NameEdit, &QLineEdit::textChanged, this, [this] { States(); });
  connect(ContentEdit, &QLineEdit::textChanged, this, [this] { States(); });
  connect(AddButton, &QPushButton::clicked, this, &TManageModelFrm::AddTemplate);
  connect(DeleteButton, &QPushButton::clicked, this, &TManageModelFrm::DeleteTemplate);
  connect(SaveButton, &QPushButton::clicked, this, &TManageModelFrm::SaveTemplate);
  Fill(0);
  resize(560, 300);
}

void TManageModelFrm::Fill(int select) {
  // Without the block, clearing and refilling would run Selected while the rows do not yet match
  // the templates.
  List->blockSignals(true);
  List->clear();
  for (std::size_t i = 0; i < list_.Count(); ++i)
    List->addItem(gbk::ToQString(list_.Shown(i)));
  List->blockSignals(false);
  // The row is capped at the last one: after row 5 of six is deleted, five remain and min(5, 4)
  // selects row 4. An empty list gives -1, no selection.
  List->setCurrentRow(std::min(select, List->count() - 1));
  // Called directly too, because setCurrentRow reports nothing when the current row stays the
  // same, as in an empty list.
  Selected();
}

// Only a user template is loaded into the fields; any other row empties them. Row 0, or no row at
// all, still leaves them open for typing.
void TManageModelFrm::Selected() {
  const int row = List->currentRow();
  const bool user = row >= 0 && list_.IsUser(static_cast<std::size_t>(row));
  NameEdit->setText(user ? gbk::ToQString(list_.At(static_cast<std::size_t>(row)).Caption)
                         : QString());
  ContentEdit->setText(user ? gbk::ToQString(list_.At(static_cast<std::size_t>(row)).Value)
                            : QString());
  // The built-in templates can be neither changed nor removed.
  const bool editable = row <= 0 || user;
  NameEdit->setEnabled(editable);
  ContentEdit->setEnabled(editable);
  // Setting an unchanged text sends no textChanged, so the buttons are brought up to date here in
  // any case.
  States();
}

void TManageModelFrm::States() {
  const int row = List->currentRow();
  const bool user = row >= 0 && list_.IsUser(static_cast<std::size_t>(row));
  // Adding is tied to row 0 and to content that is more than blanks; an empty name does not
  // disable the button but is left to the list's Add to judge.
  AddButton->setEnabled(row == 0 && !ContentEdit->text().trimmed().isEmpty());
  DeleteButton->setEnabled(user);
  SaveButton->setEnabled(user);
}

// Has three outcomes: a refusal is shown and the typed text stays, an add returns to row 0, and
// neither of the two leaves the window as it is.
void TManageModelFrm::AddTemplate() {
  bool added = false;
  const std::string refusal = list_.Add(Typed(NameEdit), Typed(ContentEdit), added);
  if (!refusal.empty()) {
    designer::common::ShowErrorTopmost(refusal);
    return;
  }
  if (added)
    Fill(0);
}

void TManageModelFrm::DeleteTemplate() {
  const int row = List->currentRow();
  if (row < 0 || !list_.IsUser(static_cast<std::size_t>(row)))
    return;
  list_.Remove(static_cast<std::size_t>(row));
  // Selects the template that moved up into the freed row, or the new last one.
  Fill(row);
}

void TManageModelFrm::SaveTemplate() {
  const int row = List->currentRow();
  if (row < 0)
    return;
  // Changes the working list only; the store is not touched before accept.
  const std::string refusal =
      list_.Save(static_cast<std::size_t>(row), Typed(NameEdit), Typed(ContentEdit));
  if (!refusal.empty()) {
    designer::common::ShowErrorTopmost(refusal);
    return;
  }
  Fill(row);
}

void TManageModelFrm::accept() {
  try {
    // Writing comes before closing, so the dialog can report Accepted only once StoreTo has
    // returned without an exception.
    list_.StoreTo(store_);
  } catch (const std::exception &error) {
    // Nothing is lost: the dialog stays open with its templates.
    designer::common::ShowCommandError(error.what());
    return;
  }
  QDialog::accept();
}

bool ManageIndicatorTemplates(TFxqmodelfactory &store, QWidget *parent) {
  TManageModelFrm form(store, parent);
  return ::common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace designer::formula::forms
