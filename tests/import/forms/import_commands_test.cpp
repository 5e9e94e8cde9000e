// "读入其他数据参数设置" from the main window: the mapping files checked
// before they are written, the tabs by the task's kind, the editor painted.
#include "import/forms/import_commands.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>

#include <gtest/gtest.h>

#include "import/ctais_reader.h"
#include "import/forms/edit_user_table_form.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "taskmodel/task/task.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace importtest {

namespace {

// The tests trigger the command in the main window and work the editor from inside its dialog
// answer. What counts afterwards are the files in the task's resource folder.
class ImportCommandFixture : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    import::InstallImportCommands();
  }
  std::string ResourceFile(const char *name) {
    const std::optional<std::string> text =
        fs::ReadFile(Task().Paths().ResourcePath() + "\\" + name);
    return text ? *text : std::string("<none>");
  }
  static import::TfrmEditUserTAble &Editor(QDialog &dialog) {
    // A cast to a reference throws when another kind of dialog has opened, so a wrong order of
    // dialogs shows at once.
    return dynamic_cast<import::TfrmEditUserTAble &>(dialog);
  }
  static void Type(QPlainTextEdit *memo, const char *text) {
    memo->setPlainText(gbk::ToQString(text));
  }
  // The error box's answer: its text kept for the test.
  testsupport::TScriptedDialogs::Answer Dismiss() {
    return [](QDialog &box) { box.accept(); };
  }
};

TEST_F(ImportCommandFixture, CountsAndUnitMapAreCheckedBeforeTheyAreWritten) {
  testsupport::TScriptedDialogs dialogs;
  // The two refusals open message boxes while the first answer is still running, and these take
  // the two Dismiss answers in turn.
  dialogs
      .Then([&](QDialog &dialog) {
        import::TfrmEditUserTAble &editor = Editor(dialog);
        // Not a monthly task: the unit map and the counts, no report tables.
        EXPECT_EQ(editor.Tabs()->count(), 2);
        EXPECT_EQ(editor.ReportTableMemo(), nullptr);
        // Three codes on the left against four on the right cannot be paired.
        Type(editor.UnitMapMemo(), "1001..1003\t2001..2004");
        editor.Confirm(); // refused: ranges of unequal size
        Type(editor.UnitMapMemo(), "1001..1003\t2001..2003\nK7\t99");
        editor.TotalEdit()->setText(QStringLiteral("12"));
        editor.LocalPositionsEdit()->setText(QStringLiteral("1,5,5"));
        editor.Confirm(); // refused: a position twice
        // Nothing is written as long as one field is refused; the total was already good at this
        // point.
        EXPECT_EQ(ResourceFile(import::CountSettingsFileName), "<none>");
        editor.LocalPositionsEdit()->setText(QStringLiteral("1,5,6,8"));
        editor.AllColumnsBox()->setChecked(true);
        editor.Tabs()->setCurrentIndex(1);
        EXPECT_TRUE(testsupport::SavePicture(editor, "TfrmEditUserTAble"));
        // Everything is valid now, so this writes the files and closes the dialog without another
        // message.
        editor.Confirm();
      })
      .Then(Dismiss())
      .Then(Dismiss());
  Act("aParam").trigger();
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_TRUE(dialogs.texts[1].contains(gbk::ToQString("单位代码范围不正确：")));
  EXPECT_TRUE(dialogs.texts[2].contains(gbk::ToQString(import::BadLocalPositionsText)));
  // The map is kept as typed, including its bare line feeds, whereas the count file below is
  // written with CR LF after each line.
  EXPECT_EQ(ResourceFile(import::UnitTableFileName), "1001..1003\t2001..2003\nK7\t99");
  EXPECT_EQ(ResourceFile(import::CountSettingsFileName),
            "total=12\r\nDS=1,5,6,8\r\nimportAllcols=true\r\n");
}

// The editor still opens for a read-only login; the refusal comes with Confirm. That leaves the
// dialog open, so the answer has to reject it to end the command.
TEST_F(ImportCommandFixture, AReadOnlyLoginChangesNoMappingFile) {
  Task().Options().SetLoginUser("reader");
  Task().Options().SetPasswordNeeded(true);
  Task().LoginUser.UserRole = 2;
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        Type(Editor(dialog).UnitMapMemo(), "K7\t99");
        Editor(dialog).Confirm();
        dialog.reject();
      })
      .Then(Dismiss());
  Act("aParam").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[1], gbk::ToQString("只读用户，不能编辑！"));
  EXPECT_EQ(ResourceFile(import::UnitTableFileName), "<none>");
  // Takes the read-only login away again for whatever uses the task next.
  Task().LoginUser.UserRole = 0;
  Task().Options().SetPasswordNeeded(false);
  Task().Options().SetLoginUser("");
}

TEST_F(ImportCommandFixture, MonthlyTasksCheckTheirReportAndCtaisTables) {
  // The tag makes the task a monthly one. It must be set before the command runs, because the
  // editor chooses its tabs by it: the report tables are added and the total's field is absent.
  Task().Options().TaskTag = "KT";
  const std::string reportName = Task().DataReports.Name(1);
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        import::TfrmEditUserTAble &editor = Editor(dialog);
        EXPECT_EQ(editor.Tabs()->count(), 3);
        EXPECT_EQ(editor.TotalEdit(), nullptr);
        // The first line is a real report behind two blanks. The refusal names NOPE, so leading
        // blanks do no harm.
        Type(editor.ReportTableMemo(), ("  " + reportName + "\nNOPE\n").c_str());
        editor.Confirm(); // refused: NOPE is no report
        // The cursor is put on the faulty line; blocks count from 0, so 1 is the second line.
        EXPECT_EQ(editor.ReportTableMemo()->textCursor().blockNumber(), 1);
        Type(editor.ReportTableMemo(), reportName.c_str());
        // K1 has two characters where three are expected. That is only asked about, not refused,
        // since the clerk may confirm it.
        Type(editor.CtaisMemo(), "K01   FB+FA\nK1\tFA");
        editor.Confirm(); // the short code asked about: No keeps the dialog
        // After No, the table is not written and the text stays in the editor for the next
        // Confirm.
        EXPECT_FALSE(fs::FileExists(import::UserCtaisReportTablePath()));
        EXPECT_TRUE(testsupport::SavePicture(editor, "TfrmEditUserTAble_KT"));
        editor.Confirm(); // Yes this time
      })
      .Then(Dismiss())
      .Then(runtime::testing::Press(QMessageBox::No))
      .Then(runtime::testing::Press(QMessageBox::Yes));
  Act("aParam").trigger();
  ASSERT_EQ(dialogs.texts.size(), 4u);
  EXPECT_TRUE(dialogs.texts[1].contains(gbk::ToQString("指定的报表（NOPE）不存在！")));
  EXPECT_TRUE(dialogs.texts[2].contains(gbk::ToQString("【K1】的长度小于3")));
  EXPECT_EQ(ResourceFile(import::ReportTableFileName), reportName);
  // The blanks typed after K01 have become one tab, and the lines are joined with CR LF without
  // one at the end.
  EXPECT_EQ(fs::ReadFile(import::UserCtaisReportTablePath()).value_or(""), "K01\tFB+FA\r\nK1\tFA");
}

} // namespace

} // namespace importtest
