/*
 * Drives the new-template dialog through scripted answers: an empty content is refused with a box
 * and the form stays open, a filled one returns caption, value and the auto-save choice, and
 * cancelling returns false.
 */
#include "designer/formula/forms/area_template_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "common/widgets/message_boxes.h"
#include "designer/common/design_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::formula::forms {
namespace {

TEST(AreaTemplateForm, ContentIsRequired) {
  testsupport::EnsureApplication("area_template_form_test");
  // Sends designer boxes to the real message box, so that the refusal opens a dialog which the
  // second scripted step can accept.
  designer::common::SetDesignerBoxFunction(
      [](std::string_view text, std::string_view caption, unsigned kind, QWidget *owner) {
        return ::common::widgets::ShowMessageBox(text, caption, kind, owner);
      });
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        auto &form = dynamic_cast<Tdeffxqmodel &>(dialog);
        EXPECT_TRUE(form.CheckBox1->isChecked());
        form.captionedit->setText(gbk::ToQString("同比"));
        form.ApplyButton->click();
        // Rejected is also the result of a dialog not yet finished, so this shows that the first
        // click did not accept the form.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        form.valueedit->setText(QStringLiteral("$$-@@@"));
        form.CheckBox1->setChecked(false);
        EXPECT_TRUE(testsupport::SavePicture(form, "Tdeffxqmodel"));
        form.ApplyButton->click();
      })
      .Then([](QDialog &box) { box.accept(); });
  Tfxqmodel model;
  bool autoSave = true;
  ASSERT_TRUE(NewTemplate(model, autoSave));
  // Index 0 is the form itself, index 1 the box it raised.
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(1)), EmptyTemplateText);
  EXPECT_EQ(model.Caption, "同比");
  EXPECT_EQ(model.Value, "$$-@@@");
  EXPECT_FALSE(autoSave);

  testsupport::TScriptedDialogs cancel;
  cancel.Then([](QDialog &dialog) { dialog.reject(); });
  EXPECT_FALSE(NewTemplate(model, autoSave));
  // The box function is global and would otherwise stay set for later tests.
  designer::common::SetDesignerBoxFunction(nullptr);
}

} // namespace
} // namespace designer::formula::forms
