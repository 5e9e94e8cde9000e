/*
 * Drives the batch recode window with two callbacks of the test: one lists the data sets, the
 * other takes the place of the recode and records each unit and set. Picks come through the shared
 * hub. A window in mode 0 takes over OnUnitSelected while it lives, fills its old-code field,
 * passes the pick on and gives the handler back at its end. Button3 queues pairs, Button7 runs
 * them. In mode 1 picks are swallowed.
 */
#include "units/forms/codes/batch_update_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace units::forms {
namespace {

std::string Text(const QString &text) {
  return gbk::FromQString(text);
}

TEST(BatchUnitRecodeForm, EditsTheListPicksUnitsAndLogsTheRunInColour) {
  testsupport::EnsureApplication("unitsforms_tests");
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  std::string earlier;
  // Set before the window is built, so that the window has a former handler to pass picks on to
  // and to give back.
  hub.OnUnitSelected = [&](void *, const std::string &, const std::string &code,
                           const std::string &, const std::string &,
                           const std::string &) { earlier = code; };
  std::vector<std::string> applied;
  {
    // The enclosing block ends the window's life before the hub is called again; the check that
    // the handler is back depends on that.
    TfrmbatchUpdate window(
        0, "纳税人识别号",
        [] {
          return std::vector<std::string>{"main", "ds2"};
        },
        [&](const std::string &set, const taskmodel::TUnitCodeChange &change,
            const std::function<void(const std::string &)> &report) {
          applied.push_back(change.OldId + "@" + set);
          // Only the second set reports a problem, so each unit has a clean first set and a
          // troubled later one.
          if (set == "ds2")
            report("202401--找不到" + change.OldId);
        });
    EXPECT_EQ(Text(window.Label1->text()), "纳税人识别号(旧):");
    EXPECT_FALSE(window.Edit3->isVisibleTo(&window));

    hub.OnUnitSelected(nullptr, "202401--", "A01", "0", "R00", "企业甲");
    EXPECT_EQ(earlier, "A01") << "the main window still hears of the pick";
    EXPECT_EQ(Text(window.Edit1->text()), "A01");
    window.Edit2->setText(gbk::ToQString("N01"));
    window.Button3->click();
    // The same unit as the queued A01 in lower case: old codes are compared without regard to
    // case, and the message quotes the code as typed.
    window.Edit1->setText(gbk::ToQString("a01"));
    window.Edit2->setText(gbk::ToQString("N02"));
    {
      testsupport::TScriptedDialogs dialogs;
      // The answer is queued before the click, because the box opens inside it.
      dialogs.Then([](QDialog &dialog) { dialog.accept(); });
      window.Button3->click();
      ASSERT_EQ(dialogs.texts.size(), 1u);
      EXPECT_EQ(Text(dialogs.texts[0]), "旧代码a01已存在!");
    }
    window.Edit1->setText(gbk::ToQString("A02"));
    window.Button3->click();
    // Three presses gave two rows; the refused a01 added none.
    ASSERT_EQ(window.ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(Text(window.ListView1->topLevelItem(1)->text(3)), "等待开始");

    {
      testsupport::TScriptedDialogs dialogs;
      dialogs
          .Then([](QDialog &dialog) {
            dynamic_cast<QMessageBox &>(dialog).button(QMessageBox::Yes)->click();
          })
          .Then([](QDialog &dialog) { dialog.accept(); });
      window.Button7->click();
      EXPECT_EQ(Text(dialogs.captions[1]), "完成");
    }
    // Units form the outer loop and sets the inner one: 2 rows by 2 sets give 4 calls.
    EXPECT_EQ(applied, (std::vector<std::string>{"A01@main", "A01@ds2", "A02@main", "A02@ds2"}));
    EXPECT_EQ(Text(window.ListView1->topLevelItem(0)->text(3)), "修改成功")
        << "problems of a later set are only logged";
    EXPECT_TRUE(window.isEnabled());
    const std::string log = Text(window.LogEdit->toPlainText());
    EXPECT_NE(log.find("A01@ds2-->N01\n202401--找不到A01"), std::string::npos) << log;
    // Plain text carries no colour, so the red of the reported problem is looked for in the HTML.
    EXPECT_NE(window.LogEdit->toHtml().indexOf(QLatin1String("#ff0000")), -1);
    EXPECT_TRUE(testsupport::SavePicture(window, "units_batch_update_unit_codes"));
  }
  hub.OnUnitSelected(nullptr, "", "B01", "0", "", "");
  EXPECT_EQ(earlier, "B01") << "the former handler is back";

  TfrmbatchUpdate social(1, "纳税人识别号", {}, {});
  EXPECT_FALSE(social.Edit1->isEnabled());
  EXPECT_FALSE(social.Button3->isVisibleTo(&social));
  // Here `earlier` still holds B01 from the call above, so an unchanged value shows that C01 was
  // not passed on.
  hub.OnUnitSelected(nullptr, "", "C01", "0", "", "");
  EXPECT_EQ(earlier, "B01") << "mode 1 takes no picks and passes none on";
  EXPECT_EQ(Text(social.Edit1->text()), "");
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) { dialog.accept(); });
    social.Button7->click();
    EXPECT_EQ(Text(dialogs.texts[0]), NoChangesText);
  }
  hub.OnUnitSelected = nullptr;
}

} // namespace
} // namespace units::forms
