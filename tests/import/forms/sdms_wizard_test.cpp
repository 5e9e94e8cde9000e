// "导入SDMS数据" and the SDMS script editor from the main window: the
// script checked before the folder page, the pairs ticked in the tree, the
// run with its summary, the option forms; every window painted.
#include "import/forms/sdms/sdms_wizard_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "calc/task/task_calc.h"
#include "import/forms/import_commands.h"
#include "import/forms/sdms/sdms_option_forms.h"
#include "import/sdms/sdms_settings.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/import/sdms_test_files.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"

namespace importtest {

namespace {

// Gives each test an SDMS task in the main window and a way to read the unit list back from disk.
class SdmsWizardFixture : public runtime::testing::TCommandFixture {
protected:
  // Hides the base's static function of the same name, so that one is called first by hand.
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    import::InstallImportCommands();
  }
  // The base setup comes first, since it opens the task whose options are changed here.
  void SetUp() override {
    TCommandFixture::SetUp();
    Task().Options().TaskTag = "SDMS";
  }
  static testsupport::TScriptedDialogs::Answer Dismiss() {
    return [](QDialog &box) { box.accept(); };
  }
  static void Type(QPlainTextEdit *memo, const char *text) {
    memo->setPlainText(gbk::ToQString(text));
  }
  // The unit-list records of the code as python3-dbf reads them.
  std::vector<std::vector<std::string>> UnitRecords(const std::string &code) {
    // The session's tables are closed first, so that the outside reader finds the file in its
    // written state and not held open by the program.
    form.Session().Calc().Tables().CloseAll();
    const std::string path = Task().Paths().DataSetPath() + Task().UnitReportName + ".dbf";
    std::vector<std::vector<std::string>> found;
    // Field 1 is the unit code. The size check comes before the index, and records too short to
    // hold a code are passed over.
    for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(path)))
      if (record.size() > 2 && record[1] == code)
        found.push_back(record);
    return found;
  }
};

TEST_F(SdmsWizardFixture, TheScriptIsCheckedThenTheTickedPairsLand) {
  const std::filesystem::path in = dir.path() / "in";
  std::filesystem::create_directories(in);
  const std::string fields = R"([["DM","C",12],["MC","C",40],["FR","C",12],["RS","N",0],)"
                             R"(["BZ","C",4]])";
  // Two data files with one unit each, Q1 and Q2, and a text file that must not turn into a pair.
  // The different upper codes in the names, 330100 and 330200, show later which file a unit came
  // from.
  WriteSdmsFile(in, "330100G.24A", 2, fields, R"([["Q1","新企业","赵一",12,""]])");
  WriteSdmsFile(in, "330200G.24A", 2, fields, R"([["Q2","另一家","钱二",7,""]])");
  WriteSdmsFile(in, "readme.txt", 1, fields, "[]");
  testsupport::TScriptedDialogs dialogs;
  // Next() raises its messages from within the first answer, so the two Dismiss answers are used
  // up while the wizard is still open. The texts therefore run: wizard, script error, nothing
  // ticked.
  dialogs
      .Then([&](QDialog &dialog) {
        auto &wizard = dynamic_cast<import::TfrmUimportSdms &>(dialog);
        // Not a top-level SDMS unit: no data-set tab.
        EXPECT_EQ(wizard.tabs->count(), 2);
        wizard.Next();
        ASSERT_EQ(wizard.Page(), import::TfrmUimportSdms::PAGE_OPTION);
        Type(wizard.mmScript, "FMB=B3,B6\n");
        wizard.Next(); // refused: an empty last line
        EXPECT_EQ(wizard.Page(), import::TfrmUimportSdms::PAGE_OPTION);
        Type(wizard.mmScript, "FMB=B3,B6");
        EXPECT_TRUE(testsupport::SavePicture(wizard, "TfrmUimportSdms"));
        wizard.Next();
        ASSERT_EQ(wizard.Page(), import::TfrmUimportSdms::PAGE_SLTDIR);
        wizard.edFolder->setText(gbk::ToQString(fs::FromNative(in.string())));
        wizard.Next();
        ASSERT_EQ(wizard.Page(), import::TfrmUimportSdms::PAGE_SLTFILES);
        EXPECT_EQ(wizard.Wizard().Pairs.size(), 2u);
        EXPECT_TRUE(testsupport::SavePicture(wizard, "TfrmUimportSdms_files"));
        // Unticking everything must hold the wizard on the page; ticking all again then gives a
        // known state from which the second pair alone is taken out.
        wizard.TickAll(false);
        wizard.Next(); // refused: nothing ticked
        EXPECT_EQ(wizard.Page(), import::TfrmUimportSdms::PAGE_SLTFILES);
        wizard.TickAll(true);
        // The second unit left out.
        wizard.tvFiles->topLevelItem(0)->child(1)->setCheckState(0, Qt::Unchecked);
        wizard.Next();
        ASSERT_EQ(wizard.Page(), import::TfrmUimportSdms::PAGE_FINISH);
        // Two pairs were found and one was unticked, so the summary counts one unit.
        EXPECT_TRUE(wizard.mmFinish->toPlainText().contains(gbk::ToQString("一共导入1户!")));
        EXPECT_TRUE(testsupport::SavePicture(wizard, "TfrmUimportSdms_finish"));
        wizard.btnFinish->click();
      })
      .Then(Dismiss())
      .Then(Dismiss());
  Act("aActoin").trigger();
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_TRUE(dialogs.texts[1].contains(gbk::ToQString("表元对应设置,第2行有空行!")))
      << dialogs.texts[1].toStdString();
  EXPECT_EQ(dialogs.texts[2], gbk::ToQString(import::SdmsNothingTickedText));
  const auto q1 = UnitRecords("Q1");
  // Exactly one record, neither missing nor doubled; the ASSERT also guards the indexing below.
  ASSERT_EQ(q1.size(), 1u);
  EXPECT_EQ(q1[0][0], "202411--");
  EXPECT_EQ(q1[0][5], "330100"); // the upper code: the file's unit
  EXPECT_TRUE(UnitRecords("Q2").empty());
  // The folder is kept for the next time.
  import::TSdMsOption kept;
  // Read into a fresh object from the option file, so the check covers what was written to disk
  // and not what the wizard still holds.
  kept.LoadFromFile(Task().Paths().ResourcePath() + "\\" + import::SdmsOptionFileName);
  EXPECT_EQ(kept.DataPath, fs::FromNative(in.string()));
}

TEST_F(SdmsWizardFixture, TheScriptEditorSavesOnlyASoundScriptAndTakesPickedCells) {
  // The editor stands beside the workbook; it is driven once it shows.
  bool seen = false;
  // The timer is queued before the command is triggered and fires as soon as the event loop runs.
  // If it found no visible editor the checks inside would be skipped silently, which is why seen
  // is tested at the end.
  QTimer::singleShot(0, [&] {
    for (QWidget *window : QApplication::topLevelWidgets()) {
      // The list holds the main window and others too; the pointer cast gives null for them and
      // they are skipped.
      auto *editor = dynamic_cast<import::TfrmEditSDMSScript *>(window);
      if (!editor || !editor->isVisible())
        continue;
      seen = true;
      EXPECT_FALSE(editor->isModal());
      // NOPE names no report of the task, so Confirm raises the one message that the queued answer
      // dismisses, and the editor stays open.
      Type(editor->mmScript, "FMB=B3\nNOPE=B2");
      editor->Confirm(); // refused
      Type(editor->mmScript, "FMB=B3\nZCFZB=");
      // setPlainText leaves the caret at the start of the text, where the picked cell would land
      // in front of FMB. At the end it completes the open ZCFZB= line.
      editor->mmScript->moveCursor(QTextCursor::End);
      // A cell picked on a data sheet goes in at the caret; one of an
      // analysis sheet does not.
      taskmodel::TReport &balance = *taskmodel::FileReportOf(Task(), "ZCFZB");
      // Cell positions count from zero, so column 1, row 1 goes in as B2.
      editor->InsertPickedCell(balance, {1, 1, 1, 1});
      // The report belongs to the task, so its kind is changed just for the one call and put back
      // before the script is checked and saved.
      const std::uint8_t kind = balance.Kind;
      balance.Kind = taskmodel::rkFormatCalc;
      editor->InsertPickedCell(balance, {1, 2, 1, 1});
      balance.Kind = kind;
      EXPECT_EQ(editor->mmScript->toPlainText(), QStringLiteral("FMB=B3\nZCFZB=B2"));
      Type(editor->mmScript, "FMB=B3\nZCFZB=B2:B3");
      EXPECT_TRUE(testsupport::SavePicture(*editor, "TfrmEditSDMSScript"));
      editor->Confirm();
    }
  });
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Dismiss());
  Act("aParam").trigger();
  EXPECT_TRUE(seen);
  // One message for two calls of Confirm: the first was refused and the second went through
  // quietly.
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(import::ReadSdmsScript(Task()), (std::vector<std::string>{"FMB=B3", "ZCFZB=B2:B3"}));
}

TEST_F(SdmsWizardFixture, OptionFormsChangeTheirOptionOnlyWhenAccepted) {
  import::TSdMsOption option;
  // The cell is given before the form is built, so that the form has a choice other than the
  // default to show.
  option.Hydm.Cell = "B4";
  option.Hydm.Lines = {"13=C13"};
  {
    import::TfrmOption_HYDM hydm(Task(), option.Hydm, &form);
    // The option's cell is selected; unticked, the rest is disabled.
    EXPECT_EQ(hydm.cbCell->currentData().toString(), QStringLiteral("B4"));
    EXPECT_FALSE(hydm.mmLines->isEnabled());
    hydm.cbNeedTrans->setChecked(true);
    EXPECT_TRUE(testsupport::SavePicture(hydm, "TfrmOption_HYDM"));
    // Confirm copies the form's state into the option object passed in; up to then the ticked box
    // changes nothing there.
    hydm.Confirm();
    EXPECT_TRUE(option.Hydm.NeedTrans);
  }
  {
    import::TfrmBBHOption unitCode(Task(), form.Session().Calc(), option, &form);
    unitCode.rbFormula->setChecked(true);
    unitCode.edFormula->setText(QStringLiteral("FMB->B3^ID()"));
    EXPECT_TRUE(testsupport::SavePicture(unitCode, "TfrmBBHOption"));
    // Choosing the formula sets two fields together: the expression and the flag that makes it
    // count.
    unitCode.Confirm();
    EXPECT_TRUE(option.UnitCodeNeedTrans);
    EXPECT_EQ(option.UnitCodeExp, "FMB->B3^ID()");
  }
  {
    import::TfrmupidOption tree(Task(), form.Session().Calc(), option, &form);
    tree.cbSumToTop->setChecked(true);
    EXPECT_TRUE(testsupport::SavePicture(tree, "TfrmupidOption"));
    // The box is ticked but the form is rejected, so the option keeps the false it started with.
    tree.reject();
    EXPECT_FALSE(option.SumToTop);
  }
}

} // namespace

} // namespace importtest
