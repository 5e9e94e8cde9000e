/*
 * Asks for a new indicator template and hands the entered text back to the caller. NewTemplate
 * runs the dialog and reads its fields after acceptance, while accept holds the dialog open until
 * there is some content.
 */
#include "designer/formula/forms/area_template_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"

namespace designer::formula::forms {

Tdeffxqmodel::Tdeffxqmodel(QWidget *parent) : QDialog(parent) {
  setWindowTitle(gbk::ToQString("分析区模板"));
  captionedit = new QLineEdit(this);
  valueedit = new QLineEdit(this);
  valueedit->setToolTip(gbk::ToQString(
      "用符号$$表示指标或者指标条件内容;用符号@@表示上期指标;用符号@@@表示去年指标"));
  CheckBox1 = new QCheckBox(gbk::ToQString("自动保存"), this);
  // Keeping the template is the default; the user has to clear the box to use it without saving.
  CheckBox1->setChecked(true);
  CheckBox1->setToolTip(gbk::ToQString("自动保存后,系统将自动记忆模板"));
  auto *fields = new QFormLayout;
  fields->addRow(gbk::ToQString("模板名称："), captionedit);
  fields->addRow(gbk::ToQString("模板内容"), valueedit);
  fields->addRow(CheckBox1);
  ApplyButton = new QPushButton(gbk::ToQString("应用"), this);
  CancelButton = new QPushButton(gbk::ToQString("取消"), this);
  connect(ApplyButton, &QPushButton::clicked, this, &Tdeffxqmodel::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ApplyButton);
  buttons->addWidget(CancelButton);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  resize(420, 140);
}

void Tdeffxqmodel::accept() {
  // Content of blanks alone counts as empty. The name is not tested, so a template may come back
  // without one.
  if (rtl::Trim(gbk::FromQString(valueedit->text())).empty()) {
    designer::common::ShowErrorTopmost(EmptyTemplateText);
    return;
  }
  QDialog::accept();
}

bool NewTemplate(Tfxqmodel &model, bool &autoSave, QWidget *parent) {
  Tdeffxqmodel form(parent);
  // On cancel the caller's model and autoSave keep their former values.
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  model.Caption = gbk::FromQString(form.captionedit->text());
  // The content is taken as typed: accept trims only for its test, so blanks around "$$" survive.
  model.Value = gbk::FromQString(form.valueedit->text());
  autoSave = form.CheckBox1->isChecked();
  return true;
}

} // namespace designer::formula::forms
