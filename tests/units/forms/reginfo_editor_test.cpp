/*
 * Tests the registration form of a task in two ways: built directly over a TRegEditor, and run by
 * EditTaskRegInfo with scripted answers. Built directly, the rules are loaded from the task first
 * and the form's input then goes into rules.Form. Run as a whole, accepted input reaches
 * task.RegInfo and Userinfo.ini in the task folder. Refused, cancelled or operator input must
 * leave the task as it was.
 */
#include "units/forms/tasks/reginfo_editor.h"

#include "controls/codes/pick_edit.h"

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace units {
namespace {

// Gives each test a small task built on disk in its own temporary folder and opened from there,
// with a registered unit filled in.
class ReginfoEditorWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("unitsforms_tests"); }
  void SetUp() override {
    samples::builder::BuiltTask spec;
    spec.name = "REGFORM";
    spec.caption = "注册窗口";
    spec.reports = {
        {"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
    folder = samples::builder::BuildTask(dir.path(), spec);
    task.OpenFolder(fs::FromNative(folder.string()), false);
    // Filled in after OpenFolder, so that opening cannot overwrite it. The values are set in
    // memory only; the operator test relies on Userinfo.ini not being there until the form stores
    // it.
    task.RegInfo.UpId = "--";
    task.RegInfo.UserId = "110000";
    task.RegInfo.UserName = "北京市税务局";
    task.RegInfo.UserList.Add("PC-1");
  }

  // Declared first and so destroyed last, after the task whose folder lies inside it.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  taskmodel::TTask task;
  units::forms::TRegEditorBoxes boxes;
};

TEST_F(ReginfoEditorWindow, ShowsTheOwnUnitAndStoresWhatWasTyped) {
  TRegEditor rules(task, boxes);
  // Must come before the form is built, since the form takes its first contents from the loaded
  // rules.
  rules.Load();
  units::forms::TReginfoEditor dialog(rules, task);
  EXPECT_EQ(dialog.UnitCodeEditor->GetText(), "110000");
  EXPECT_EQ(gbk::FromQString(dialog.Edit5->text()), "PC-1");
  EXPECT_TRUE(dialog.KindButtons[0]->isChecked());
  EXPECT_TRUE(dialog.OKBtn->isEnabled());
  EXPECT_TRUE(testsupport::SavePicture(dialog, "reginfo_editor"));

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    auto &editor = static_cast<units::forms::TReginfoEditor &>(d);
    editor.username->setText(gbk::ToQString("北京市国家税务局"));
    // setText does not emit textEdited, which Qt keeps for typing by the user, so the signal is
    // sent by hand.
    editor.username->textEdited(editor.username->text());
    editor.OKBtn->click();
  });
  // Opens an editor of its own; the one built above is not the one scripted here.
  EXPECT_TRUE(units::forms::EditTaskRegInfo(task, boxes));
  EXPECT_EQ(task.RegInfo.UserName, "北京市国家税务局");
  EXPECT_NE(testsupport::ReadFileBytes(folder / "Userinfo.ini").find("UserId=110000\r\n"),
            std::string::npos);
}

TEST(ReginfoEditorSegments, TheCodeIsTypedInTheTasksSectionsAndTheGroupNamesTheUnit) {
  testsupport::EnsureApplication("unitsforms_tests");
  testsupport::TempDir dir;
  samples::builder::BuiltTask spec;
  spec.name = "REGSEG";
  spec.caption = "注册分段";
  spec.reports = {{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
  spec.codeGroups = {{"分局", {4}, {{"1101", "东城分局"}, {"1102", "西城分局"}}}};
  const auto folder = samples::builder::BuildTask(dir.path(), spec);
  taskmodel::TTask task;
  task.OpenFolder(fs::FromNative(folder.string()), false);
  task.UseridIsIdc = 1;
  task.UnitCodeSources.Clear();
  // The parts of a source are separated by byte 2, and the first is the width of the section.
  // Widths 4 and 3 make a full code of 7 characters: 1102 and 007 join to 1102007. The first
  // source names the code group 分局 built above, the second ends in an empty part.
  task.UnitCodeSources.Add("4\x02分局\x02分局");
  task.UnitCodeSources.Add("3\x02序号\x02");
  // The credit code is asked too.
  task.RegInfo.BaseUserCondition.zzexp = "TRUE";
  units::forms::TRegEditorBoxes boxes;
  TRegEditor rules(task, boxes);
  rules.Load();
  units::forms::TReginfoEditor dialog(rules, task);
  ASSERT_EQ(dialog.UnitCodeEditor->SegmentCount(), 2);
  EXPECT_EQ(dialog.CreditEditor->SegmentCount(), 5);
  // isVisible() would be false for children of a dialog that is not shown, so isHidden() is asked.
  EXPECT_FALSE(dialog.SpeedButton1->isHidden());
  EXPECT_FALSE(dialog.PanelTYSHXYM->isHidden());
  // A code with its name after a blank keeps the code and names the unit.
  dialog.UnitCodeEditor->Segment(1)->Edit()->setText(gbk::ToQString("1102 西城"));
  // Segments are numbered from 1.
  dialog.UnitCodeEditor->Segment(2)->Edit()->setText("007");
  EXPECT_EQ(dialog.UnitCodeEditor->GetText(), "1102007");
  // The name comes from the group's entry for 1102, not from the shorter 西城 typed behind the code.
  EXPECT_EQ(gbk::FromQString(dialog.username->text()), "西城分局");
  // Typing reaches the rules at once, without OK.
  EXPECT_EQ(rules.Form.UnitCode, "1102007");
  EXPECT_TRUE(testsupport::SavePicture(dialog, "reginfo_editor_segments"));
}

TEST_F(ReginfoEditorWindow, AnEmptyCodeKeepsTheDialogOpenWithTheMessage) {
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &editor = static_cast<units::forms::TReginfoEditor &>(d);
        // SetUp gives no credit code, so clearing the unit code leaves both empty, which is the
        // case the message refuses.
        editor.UnitCodeEditor->SetText("");
        editor.OKBtn->click(); // refused: the box below, the dialog stays
        EXPECT_FALSE(editor.result() == QDialog::Accepted);
        editor.CancelBtn->click();
      })
      .Then([](QDialog &d) { d.accept(); });
  EXPECT_FALSE(units::forms::EditTaskRegInfo(task, boxes));
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "单位代码和统一社会信用码不能同时为空！");
  // The cleared field did not reach the task.
  EXPECT_EQ(task.RegInfo.UserId, "110000");
}

TEST_F(ReginfoEditorWindow, AnOperatorGetsADisabledFormAndOkStoresNothing) {
  // Set before the rules are loaded and the form is built, so both see the operator's role.
  task.LoginUser.UserRole = 1;
  TRegEditor rules(task, boxes);
  rules.Load();
  units::forms::TReginfoEditor dialog(rules, task);
  EXPECT_FALSE(dialog.UnitCodeEditor->isEnabled());
  EXPECT_FALSE(dialog.RadioGroup1->isEnabled());
  EXPECT_FALSE(dialog.CheckBox1->isEnabled());
  EXPECT_TRUE(dialog.OKBtn->isEnabled());
  EXPECT_TRUE(testsupport::SavePicture(dialog, "reginfo_editor_read_only"));

  testsupport::TScriptedDialogs dialogs;
  // OK can still be pressed and closes the form, but the call reports false and no file is
  // written.
  dialogs.Then([](QDialog &d) { static_cast<units::forms::TReginfoEditor &>(d).OKBtn->click(); });
  EXPECT_FALSE(units::forms::EditTaskRegInfo(task, boxes));
  EXPECT_FALSE(std::filesystem::exists(folder / "Userinfo.ini"));
}

TEST_F(ReginfoEditorWindow, PasswordProtectionAsksForTheAdministratorTwice) {
  TRegEditor rules(task, boxes);
  rules.Load();
  units::forms::TReginfoEditor dialog(rules, task);
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &admin = static_cast<units::forms::TfmTaskAdmin &>(d);
        // With equal limits, one long password entered twice is cut alike in both fields and still
        // matches.
        EXPECT_EQ(admin.Edit2->maxLength(), admin.Edit3->maxLength());
        EXPECT_EQ(admin.Edit2->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(testsupport::SavePicture(admin, "task_admin"));
        admin.Edit1->setText("admin");
        admin.Edit2->setText("Secret12345678");
        // The two texts differ only in the 14th character, so the refusal also needs a length
        // limit of at least 14; a lower one would cut them to the same text.
        admin.Edit3->setText("Secret1234567");
        admin.accept(); // refused: the passwords differ
        admin.Edit3->setText("Secret12345678");
        admin.accept();
      })
      .Then([](QDialog &d) { d.accept(); });
  // The administrator form opens inside this click, so its steps are queued beforehand.
  dialog.CheckBox1->click();
  EXPECT_TRUE(dialog.CheckBox1->isChecked());
  EXPECT_EQ(rules.Form.NewPassword, "Secret12345678");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "两次输入的密码不一致！");

  // Cancelling the administrator dialog leaves the box unchecked.
  dialog.CheckBox1->click();
  // Unchecking asks nothing: no step is queued for it.
  EXPECT_FALSE(dialog.CheckBox1->isChecked());
  // The earlier steps are used up, so this one answers the next form.
  dialogs.Then([](QDialog &d) { d.reject(); });
  // A click turns the box on before any handler runs, so cancelling has to turn it off again.
  dialog.CheckBox1->click();
  EXPECT_FALSE(dialog.CheckBox1->isChecked());
}

} // namespace
} // namespace units
