/*
 * Asks which destination data set one source data set is copied into. AskDestDataset runs the
 * dialog modally and reads Name() only after it was accepted. The same trimmed Name() decides
 * whether the OK button is enabled, is judged in accept() and is returned, so the text that was
 * checked is the text handed back.
 */
#include "datatools/forms/scripts/dest_dataset_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "units/forms/dialog_layout.h"
#include "units/forms/tasks/data_set_dialogs.h"

namespace datatools {

TFrmdestDataset::TFrmdestDataset(const std::string &sourceName,
                                 const std::vector<std::string> &offered,
                                 const std::string &current, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(gbk::ToQString(DestDataSetCaption));
  auto *form = new QFormLayout;
  SourceName = new QLabel(gbk::ToQString(sourceName), this);
  DestName = new QComboBox(this);
  DestName->setEditable(true);
  for (const std::string &name : offered)
    DestName->addItem(gbk::ToQString(name));
  DestName->setCurrentText(gbk::ToQString(current));
  form->addRow(gbk::ToQString("源数据集名称："), SourceName);
  form->addRow(gbk::ToQString("目的数据集名称："), DestName);
  OkButton = units::forms::LayOutFormDialog(*this, form);
  // OkButton is set by LayOutFormDialog, so this can be defined and run only after the layout
  // call.
  const auto enableOk = [this] { OkButton->setEnabled(!Name().empty()); };
  connect(DestName, &QComboBox::currentTextChanged, this, enableOk);
  // The starting text was set before the signal was connected, so the first state needs a direct
  // call; a name of blanks alone trims to nothing and leaves the button disabled.
  enableOk();
}

std::string TFrmdestDataset::Name() const {
  return rtl::Trim(gbk::FromQString(DestName->currentText()));
}

void TFrmdestDataset::accept() {
  const std::string refusal = DestDataSetRefusal(Name());
  // Only an empty refusal reaches QDialog::accept, which ends the modal run as accepted.
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  QDialog::accept();
}

std::string AskDestDataset(const std::string &sourceName, const std::vector<std::string> &offered,
                           const std::string &current, QWidget *owner) {
  TFrmdestDataset form(sourceName, offered, current, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return std::string();
  return form.Name();
}

} // namespace datatools
