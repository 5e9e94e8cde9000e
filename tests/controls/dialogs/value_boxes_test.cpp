/*
 * Checks the two boxes that ask for values: one with several labelled fields and one with a single
 * text. Scripted answers type into the edits and press OK, while a check routine supplied by the
 * caller decides whether the box may close. When that routine throws, its message appears in a
 * second dialog on top of the first, so the script needs an answer for it right after the box's
 * own.
 */
#include "controls/dialogs/value_boxes.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using testsupport::TScriptedDialogs;

class ValueBoxes : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
};

// Dismisses the message shown for an exception from a check routine.
void CloseMessage(QDialog &dialog) {
  dialog.reject();
}

TEST_F(ValueBoxes, FieldValuesMaskPasswordsAndKeepValuesOnCancel) {
  // There is one value more than there are labels. It gets no field and must come back untouched.
  std::vector<std::string> values = {"张三", "secret", "extra"};
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &box = dynamic_cast<TFieldValuesBox &>(dialog);
    ASSERT_EQ(box.Count(), 2);
    // The "\p" behind a label makes its field a password field and isn't shown.
    EXPECT_EQ(box.Label(1)->text(), gbk::ToQString("密码"));
    EXPECT_EQ(box.Edit(1)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box.Edit(0)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(box.Edit(0)->text(), gbk::ToQString("张三"));
    EXPECT_EQ(box.Label(2), nullptr);
    EXPECT_TRUE(testsupport::SavePicture(box, "AskFieldValues"));
    // Changed and then cancelled, so the new text must not reach the caller's values.
    box.Edit(0)->setText("x");
    box.reject();
  });
  EXPECT_FALSE(AskFieldValues(nullptr, "登录", "用户\r\n密码\\p", values));
  EXPECT_EQ(values, (std::vector<std::string>{"张三", "secret", "extra"}));

  // OK is refused until the check routine accepts; the last label takes the
  // rest of the text.
  int checks = 0;
  // The routine can refuse in two ways: by leaving accept false, which keeps the box open
  // silently, or by throwing, which also shows the text.
  const TFieldValuesCheck check = [&](std::vector<std::string> &v, rtl::TObject *, bool &accept) {
    ++checks;
    accept = v[0] == "ok";
    if (v[0] == "raise")
      throw rtl::Exception("不能为空");
  };
  dialogs
      .Then([](QDialog &dialog) {
        auto &box = dynamic_cast<TFieldValuesBox &>(dialog);
        ASSERT_EQ(box.Count(), 4);
        // There are at most four fields, so the fourth label keeps the last two lines together.
        EXPECT_EQ(box.Label(3)->text(), gbk::ToQString("四\r\n五"));
        box.OkButton()->click();
        // Rejected is also the result of a dialog that hasn't finished, so this shows that OK
        // didn't accept it.
        EXPECT_EQ(box.result(), QDialog::Rejected);
        box.Edit(0)->setText("raise");
        box.OkButton()->click(); // shows the message, stays open
        EXPECT_EQ(box.result(), QDialog::Rejected);
        box.Edit(0)->setText("ok");
        box.Edit(3)->setText("v4");
        box.OkButton()->click();
      })
      .Then(CloseMessage);
  values.clear();
  EXPECT_TRUE(AskFieldValues(nullptr, "值", "一\r\n二\r\n三\r\n四\r\n五", values, nullptr, check));
  // One check for each press of OK: the empty value, "raise" and "ok".
  EXPECT_EQ(checks, 3);
  // The cleared list comes back with one entry for each field, empty ones included.
  EXPECT_EQ(values, (std::vector<std::string>{"ok", "", "", "v4"}));
  // Index 2, because the cancelled box and this one were recorded before the message.
  EXPECT_EQ(dialogs.texts.at(2), gbk::ToQString("不能为空"));
}

TEST_F(ValueBoxes, InputTextIsTrimmedAndChecked) {
  TScriptedDialogs dialogs;
  std::string refused;
  // This routine has no accept flag and refuses only by throwing. It receives the text already
  // trimmed, so " 坏 " matches.
  const TInputTextCheck check = [&](const std::string &text, rtl::TObject *) {
    if (text == "坏") {
      refused = text;
      throw rtl::Exception("名称已存在");
    }
  };
  dialogs
      .Then([](QDialog &dialog) {
        auto &box = dynamic_cast<TInputBox &>(dialog);
        EXPECT_EQ(box.Edit()->text(), gbk::ToQString("默认"));
        EXPECT_TRUE(box.OkButton()->isEnabled());
        // Blanks alone count as no text, so the button is disabled.
        box.Edit()->setText("   ");
        EXPECT_FALSE(box.OkButton()->isEnabled());
        box.accept(); // Enter on a blank text does nothing
        EXPECT_EQ(box.result(), QDialog::Rejected);
        box.Edit()->setText(gbk::ToQString(" 坏 "));
        box.OkButton()->click();
        EXPECT_EQ(box.result(), QDialog::Rejected);
        box.Edit()->setText(gbk::ToQString("  好名 "));
        EXPECT_TRUE(testsupport::SavePicture(box, "AskInputText"));
        box.OkButton()->click();
      })
      .Then(CloseMessage)
      .Then([](QDialog &dialog) { dialog.reject(); });
  std::string text = "old";
  EXPECT_TRUE(AskInputText("新建", "名称:", "默认", nullptr, check, text));
  EXPECT_EQ(text, "好名");
  EXPECT_EQ(refused, "坏");
  // An empty check routine is allowed. Cancelling clears the text, so neither the default nor the
  // earlier answer remains.
  EXPECT_FALSE(AskInputText("新建", "名称:", "默认", nullptr, {}, text));
  EXPECT_EQ(text, "");
}

} // namespace
