/*
 * Shows the worksheet names in a modal dialog and hands back the row picked. Rows are added in the
 * order of the names and the list is not sorted, so a row number is also an index into the names.
 */
#include "designer/shell/excel/worksheet_choice_form.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::shell::excel {

TSltSheetForm::TSltSheetForm(const std::vector<std::string> &names, QWidget *parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TSltSheetForm"));
  setWindowTitle(gbk::ToQString(WorksheetChoiceCaption));
  auto *layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("SheetList"));
  for (const std::string &name : names)
    list_->addItem(gbk::ToQString(name));
  layout->addWidget(list_);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton(gbk::ToQString("确定"), this);
  ok_->setObjectName(QStringLiteral("OkBtn"));
  ok_->setDefault(true);
  // Off until the selection handler below finds a chosen row, and off again if the selection is
  // cleared.
  ok_->setEnabled(false);
  auto *cancel = new QPushButton(gbk::ToQString("取消"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(list_, &QListWidget::itemSelectionChanged, this,
          [this] { ok_->setEnabled(Chosen() >= 0); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
    if (ok_->isEnabled())
      ok_->click();
  });
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(260, 240);
}

int TSltSheetForm::Chosen() const {
  const QList<QListWidgetItem *> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->row(selected.front());
}

int ChooseWorksheet(const std::vector<std::string> &names, QWidget *parent) {
  TSltSheetForm form(names, parent);
  // The selection is read while the form still exists; closing it in any way but acceptance gives
  // -1, whatever was selected.
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return -1;
  return form.Chosen();
}

} // namespace designer::shell::excel
