// The taxpayer-information commands from the main window: the request
// exported for all units, an answer's import refused and taken, and the
// two mapping editors saving only what the user confirms.
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "controls/progress/wizard_progress.h"
#include "datatools/tax_collection_run.h"
#include "import/forms/import_commands.h"
#include "import/forms/taxcollect/external_data_form.h"
#include "import/forms/taxcollect/tax_comparison_form.h"
#include "import/forms/taxml/tax_info_forms.h"
#include "import/taxml/tax_info_exchange.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"
#include "units/registry/work_folders.h"

namespace importtest {

using runtime::testing::ChooseFromMenu;
using runtime::testing::ClickButton;

// A line edit's text replaced as typed, ended by Return.
void TypeLine(QLineEdit &edit, const std::string &text) {
  // Goes through key events instead of setText, so the handlers for typing and Return run as they
  // do for a user. The folder list of the external data wizard is filled this way.
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_Delete);
  QTest::keyClicks(&edit, gbk::ToQString(text));
  QTest::keyClick(&edit, Qt::Key_Return);
}

// Adds to the keyboard fixture the import commands and the answers that the exchange form and the
// file chooser need.
class TaxInfoCommandFixture : public runtime::testing::TKeyboardFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TKeyboardFixture::SetUpTestSuite();
    import::InstallImportCommands();
  }
  // Throws when the open dialog is not the exchange form, so a step cannot go on with the wrong
  // window.
  static import::TfrmZgExchange &Exchange(QDialog &dialog) {
    return dynamic_cast<import::TfrmZgExchange &>(dialog);
  }
  static QString Status(import::TfrmZgExchange &dialog) {
    return dialog.Progress()->lblState->text();
  }
  // The file chooser answered with the file.
  static testsupport::TScriptedDialogs::Answer ChooseFile(const std::string &native) {
    // The path is captured by value, because the answer is called later, when the caller's string
    // may be gone.
    return [native](QDialog &dialog) {
      auto &chooser = dynamic_cast<QFileDialog &>(dialog);
      chooser.selectFile(QString::fromUtf8(native.c_str()));
      // Calls the base class version on purpose: QFileDialog's own accept is protected and makes
      // checks of its own, while this one just closes the dialog as accepted with the file already
      // selected.
      chooser.QDialog::accept();
    };
  }
};

TEST_F(TaxInfoCommandFixture, ExportWritesTheRequestOfAllUnits) {
  const std::string out = fs::FromNative(dir.file("requests"));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    import::TfrmZgExchange &form = Exchange(dialog);
    // No folder kept yet: the home folder, not a drive's root.
    EXPECT_FALSE(form.PathEdit()->text().startsWith(QStringLiteral("C:\\")) &&
                 form.PathEdit()->text().size() == 3);
    form.PathEdit()->setText(gbk::ToQString(out));
    form.AllUnitsButton()->setChecked(true);
    // Start serves two purposes: the first call exports, and once the button reads "完成" the second
    // closes the form. Cancel is disabled in between, so the second call is needed to end the
    // dialog.
    form.Start();
    EXPECT_TRUE(Status(form).contains(gbk::ToQString("导出文件生成完毕!共导出")));
    EXPECT_EQ(form.OkButton()->text(), gbk::ToQString("完成"));
    EXPECT_FALSE(form.CancelButton()->isEnabled());
    EXPECT_TRUE(testsupport::SavePicture(form, "TfrmZgExchange_export"));
    form.Start(); // "完成" closes
  });
  Act("AExportNsrXX").trigger();
  // The form is the one dialog of the run; a message box would have added a second text.
  EXPECT_TRUE(dialogs.texts.size() == 1u);
  // The file name is built from the current period and the tax office code of the task's own unit,
  // with the same functions that the export uses.
  const std::string file =
      out + "\\" +
      import::NsrxxFileName(Task().Context().CurrentBbq,
                            import::TaxOfficeCode(Task(), Task().RegInfo.UserId));
  EXPECT_TRUE(fs::FileExists(file)) << file;
  // The folder is kept among the task's use settings, from which the next export can offer it.
  EXPECT_EQ(Task().TaskUseInfo().ValueOf("zginfosavepath"), out);
}

TEST_F(TaxInfoCommandFixture, ImportRefusesAFileThatIsNoAnswerAndStaysOpen) {
  const std::string text = dir.file("answer.txt");
  testsupport::WriteFileBytes(text, "x");
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        import::TfrmZgExchange &form = Exchange(dialog);
        form.PathEdit()->setText(gbk::ToQString(fs::FromNative(text)));
        // The error box opens inside this call and is answered by the second queued answer; then
        // the call returns and the form's state can be checked. The form stays open after the
        // failure, so Cancel has to close it.
        form.Start();
        EXPECT_EQ(Status(form), gbk::ToQString("导入被终止,可能已经有部分数据已经导入到系统中了!"));
        EXPECT_TRUE(form.OkButton()->isEnabled());
        EXPECT_TRUE(testsupport::SavePicture(form, "TfrmZgExchange_import"));
        form.Cancel();
      })
      .Then(runtime::testing::Press(QMessageBox::Ok));
  Act("AImportNsrData").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_TRUE(dialogs.texts[1].contains(gbk::ToQString("待导入文件必须是xml 格式文件!")));
}

TEST_F(TaxInfoCommandFixture, MappingEditorsSaveWhatTheUserConfirms) {
  const std::string resource = Task().Paths().ResourcePath() + "\\" + import::ZgMappingFileName;
  testsupport::TScriptedDialogs dialogs;
  // The built-in text shown for a task without its own; closing asks.
  dialogs
      .Then([&](QDialog &dialog) {
        auto &editor = dynamic_cast<import::TfrmZgMappingText &>(dialog);
        EXPECT_TRUE(editor.Memo()->toPlainText().startsWith(QStringLiteral("qysdsHzbz=xxb->D6")));
        EXPECT_TRUE(testsupport::SavePicture(editor, "TFrmZGZbs"));
        // Nothing was edited, yet closing asks whether to save, and Yes writes the built-in text
        // to the task's resource folder.
        editor.reject();
      })
      .Then(runtime::testing::Press(QMessageBox::Yes));
  Act("AEditZGzbs").trigger();
  EXPECT_EQ(fs::ReadFile(resource).value_or(""), import::BuiltinZgMappingText(true));

  // The office map: a change the user declines is not written; one he
  // takes lands in the settings folder and counts at once.
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    // No comes first, while the file does not exist yet. In the other order the file saved by Yes
    // would still be there and the check for No would fail.
    dialogs
        .Then([&](QDialog &dialog) {
          auto &editor = dynamic_cast<import::TfrmZgMappingText &>(dialog);
          // One line pairs an office code with a unit code. With it saved, TaxOfficeCode gives
          // 19999999999 for the task's own unit at the end of the test.
          editor.Memo()->setPlainText(QStringLiteral("19999999999  ") +
                                      gbk::ToQString(Task().RegInfo.UserId));
          if (answer == QMessageBox::Yes) {
            EXPECT_TRUE(testsupport::SavePicture(editor, "TFrmGDAndBBh"));
          }
          editor.reject();
        })
        .Then(runtime::testing::Press(answer));
    Act("AZGdmtoBBH").trigger();
    EXPECT_EQ(fs::FileExists(import::ZgdmFilePath()), answer == QMessageBox::Yes);
  }
  EXPECT_EQ(import::TaxOfficeCode(Task(), Task().RegInfo.UserId), "19999999999");
}

TEST_F(TaxInfoCommandFixture, TaxCollectionCommandImportsWhatTheProgramLeaves) {
  Task().Options().TaskTag = "SD01";
  // The task folder is a program-wide setting, so the old value is kept and put back after the
  // command.
  const std::string savedWork = units::SystemSetting().Taskdir;
  units::SystemSetting().Taskdir = fs::FromNative(dir.file("work/tasks"));
  std::filesystem::create_directories(dir.file("work/tasks"));
  // The outside program leaves one table: the first firm's B2 of the
  // second report.
  const std::string field = demo.reports[1].name + "_B2";
  const std::string script = dir.file("wendaloe.sh");
  // A small shell script plays the outside program. It writes ZG.txt into the folder given as its
  // second argument. The doubled backslashes reach the shell as \r\n, which printf turns into real
  // line ends. The name column is left empty.
  std::ofstream(script) << "#!/bin/sh\nprintf 'ID,NAME," << field << "\\r\\n"
                        << demo.units[1].code << ",,4321\\r\\n' > \"$2/ZG.txt\"\n";
  // Without the execute right the script could not be started as a program.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  common::system::GetSystemConfig().SetValue(datatools::TaxCollectionProgramKey,
                                             fs::FromNative(script));
  Act("aimportzgdb_z").trigger();
  // The configuration outlives this test, so the program's key is emptied again.
  common::system::GetSystemConfig().SetValue(datatools::TaxCollectionProgramKey, "");
  units::SystemSetting().Taskdir = savedWork;
  // The workbook has to stand on the firm that the table named before its cell is read.
  GoToFirm();
  EXPECT_EQ(rtl::Trim(Value(demo.reports[1].name.c_str(), "B2")), "4321");
}

TEST_F(TaxInfoCommandFixture, ComparisonWindowShowsTheDifferenceAndWritesItBack) {
  const samples::builder::BuiltUnit &firm = demo.units[1];
  const std::string report = demo.reports[1].name;
  const std::string source = dir.file("zg.TXT");
  // The row carries the firm's code without its first six characters, and the comparison must
  // still find the firm by it.
  testsupport::WriteFileBytes(source,
                              "ID,NAME," + report + "_B2\r\n" + firm.code.substr(6) + ",x,777\r\n");
  testsupport::TScriptedDialogs dialogs;
  // Four dialogs in a fixed order: the file chooser, the comparison window, the details opened
  // from it, and the question before writing back. The last two open while the second answer is
  // still running.
  dialogs
      .Then([&](QDialog &dialog) {
        auto &chooser = dynamic_cast<QFileDialog &>(dialog);
        chooser.selectFile(QString::fromUtf8(source.c_str()));
        chooser.QDialog::accept();
      })
      .Then([&](QDialog &dialog) {
        auto &window = dynamic_cast<import::TfrmManageTaxData &>(dialog);
        EXPECT_EQ(window.CountLabel()->text(), gbk::ToQString("共1户"));
        ASSERT_EQ(window.SourceGrid()->rowCount(), 1);
        EXPECT_EQ(window.SourceGrid()->item(0, 3)->text(), QStringLiteral("777"));
        EXPECT_EQ(window.SourceGrid()->item(0, 3)->foreground().color(), QColor(Qt::red));
        EXPECT_TRUE(window.WriteBackButton()->isEnabled());
        EXPECT_TRUE(testsupport::SavePicture(window, "TTfrmManageTaxData1"));
        // Blocks until the queued details answer has closed that window, so the steps below run
        // afterwards.
        window.ShowDetails(0);
        // Writing back works on the selected rows, so the row is selected first.
        window.SourceGrid()->selectRow(0);
        window.WriteBackSelected();
        // Written back, the row agrees and leaves the view.
        EXPECT_EQ(window.CountLabel()->text(), gbk::ToQString("共0户"));
        EXPECT_FALSE(window.ExportButton()->isEnabled());
        window.accept();
      })
      .Then([&](QDialog &details) {
        // The one differing indicator, the source's value red.
        auto *grid = details.findChild<QTableWidget *>();
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("777"));
        EXPECT_EQ(grid->item(0, 1)->foreground().color(), QColor(Qt::red));
        EXPECT_TRUE(testsupport::SavePicture(details, "TfrmshowDbDetail"));
        details.accept();
      })
      .Then(runtime::testing::Press(QMessageBox::Yes));
  Act("aManageTaxData").trigger();
  EXPECT_EQ(dialogs.texts.size(), 4u);
  // The window's count is not enough: the value is read once more from the firm's report, to see
  // that it was written there.
  GoToFirm();
  EXPECT_EQ(rtl::Trim(Value(report.c_str(), "B2")), "777");
}

TEST_F(TaxInfoCommandFixture, XmlComparisonOpensTheWindowOnTheAnswersText) {
  const samples::builder::BuiltUnit &firm = demo.units[1];
  const std::string report = demo.reports[1].name;
  // The task gets its own mapping with a single indicator, syslXse to cell B2, so the choice
  // offered later has one entry.
  testsupport::WriteFileBytes(
      fs::ToNative(Task().Paths().ResourcePath() + "\\" + import::ZgMappingFileName),
      "syslXse=" + report + "->B2\r\n");
  // The name has to follow the rule for answers: the prefix, the four digits of the year cut from
  // the current period, an underscore and the tax office code.
  const std::string answer =
      dir.file("QorvNSRX" + Task().Context().CurrentBbq.substr(0, 4) + "_" +
               import::TaxOfficeCode(Task(), Task().RegInfo.UserId) + ".xml");
  // The script prints nothing when the answer file is written, so an error text makes the
  // comparison fail and shows the cause.
  EXPECT_EQ(testsupport::RunCommandOutput(
                testsupport::PythonPath() +
                " " SYS_SOURCE_DIR "/tests/import/write_taxml.py answer '" + answer +
                "' '{\"taxpayers\":[{\"id\":\"" + firm.code +
                "\",\"groups\":[[\"zzsZb\",{\"syslXse\":\"777000\"}]]}]}' 2>&1"),
            "");
  testsupport::TScriptedDialogs dialogs;
  // The file chooser comes first, then the question whether to use the last indicators. No leads
  // to the choice of indicators, and the comparison window follows.
  dialogs.Then(ChooseFile(answer))
      .Then(runtime::testing::Press(QMessageBox::No))
      .Then([&](QDialog &dialog) {
        // Not the last indicators: chosen now, and kept.
        auto &choice = dynamic_cast<import::TfrmZBSelect &>(dialog);
        ASSERT_EQ(choice.List()->count(), 1);
        EXPECT_EQ(choice.List()->item(0)->checkState(), Qt::Checked);
        EXPECT_TRUE(testsupport::SavePicture(choice, "TfrmZBSelect"));
        choice.accept();
      })
      .Then([&](QDialog &dialog) {
        auto &window = dynamic_cast<import::TfrmManageTaxData &>(dialog);
        EXPECT_TRUE(window.CompareSetButton()->isVisibleTo(&window));
        EXPECT_EQ(window.SourceGrid()->columnCount(), 4);
        ASSERT_EQ(window.SourceGrid()->rowCount(), 1);
        // The grid shows the code without its first six characters, though the answer file carried
        // it in full.
        EXPECT_EQ(window.SourceGrid()->item(0, 1)->text(), gbk::ToQString(firm.code.substr(6)));
        window.accept();
      });
  ChooseFromMenu(Qt::Key_K, {"xml对比征管数据"});
  EXPECT_EQ(dialogs.texts.size(), 4u);
  // Accepting the choice saves it for the next comparison, with the report name in capitals and
  // one indicator to a line.
  EXPECT_EQ(fs::ReadFile(Task().Paths().ResourcePath() + "\\" + import::ComparedListFileName)
                .value_or(""),
            rtl::UpperCase(report) + "->B2\r\n");
}

// An answer whose name breaks the naming rule is refused with the rule
// itself: the help file the message used to send the clerk to is not
// installed.
TEST_F(TaxInfoCommandFixture, AnIllNamedAnswerIsRefusedWithTheNamingRule) {
  // One X too many after QorvNSRX breaks the name. The content is well-formed XML, so the message
  // concerns the name and not the text.
  const std::string answer = dir.file("QorvNSRXX2024_24403000000.xml");
  testsupport::WriteFileBytes(answer, "<?xml version=\"1.0\"?><root/>");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(ChooseFile(answer)).Then([](QDialog &box) {
    EXPECT_TRUE(testsupport::SavePicture(box, "xml_compare_ill_named"));
    runtime::testing::Click(QMessageBox::Ok)(box);
  });
  ChooseFromMenu(Qt::Key_K, {"xml对比征管数据"});
  ASSERT_EQ(dialogs.texts.size(), 2u);
  // Searches for the shared constant and not for a copy of its wording, so the test follows a
  // change of the rule's text.
  EXPECT_NE(gbk::FromQString(dialogs.texts[1]).find(import::AnswerFileNameRule), std::string::npos)
      << gbk::FromQString(dialogs.texts[1]);
}

// A question that shows the text, answered by the button of that caption.
testsupport::TScriptedDialogs::Answer PressButton(const char *caption, const char *shows) {
  // Just the pointers are captured, so the caption and the text must outlive the answer; the
  // callers pass string literals.
  return [caption, shows](QDialog &dialog) {
    bool shown = false;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
      shown = shown || label->text().contains(gbk::ToQString(shows));
    EXPECT_TRUE(shown) << shows;
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
      if (button->text() == gbk::ToQString(caption)) {
        ClickButton(*button);
        return;
      }
    // Reached when no button bears the caption, since a match returns at once after the click. The
    // dialog is then left unanswered and the failure names the caption.
    ADD_FAILURE() << "no button " << caption;
  };
}

TEST_F(TaxInfoCommandFixture, ExternalDataWizardWalksItsPagesAndImportsTheTickedTables) {
  const samples::builder::BuiltUnit &firm = demo.units[1];
  const std::string report = demo.reports[1].name;
  const std::string tables = fs::FromNative(dir.file("tables"));
  std::filesystem::create_directories(dir.file("empty"));
  std::filesystem::create_directories(dir.file("tables/sub"));
  // The folder holds one good table, one with a field name that does not exist, a file of another
  // extension and a sub-folder, so each kind of entry is met on the way through the pages.
  testsupport::WriteFileBytes(dir.file("tables/ZG.txt"),
                              "ID," + report + "_B2\r\n" + firm.code + ",4321\r\n");
  testsupport::WriteFileBytes(dir.file("tables/BAD.txt"), "ID,NOPE\r\n" + firm.code + ",1\r\n");
  testsupport::WriteFileBytes(dir.file("tables/notes.doc"), "x");
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &form = dynamic_cast<import::TfrmImportData &>(dialog);
        EXPECT_EQ(form.PageIndex(), 0);
        // No note file beside the program: the format is told in the wizard.
        EXPECT_EQ(gbk::FromQString(form.NoteMemo()->toPlainText()),
                  std::string(import::BuiltInNoteText));
        EXPECT_TRUE(testsupport::SavePicture(form, "Tfrmimportdata_note"));
        ClickButton(*form.NextButton());
        ASSERT_EQ(form.PageIndex(), 1);
        EXPECT_TRUE(
            form.DirPrompt()->text().startsWith(gbk::ToQString("你想将哪个目录下的数据导入到")));
        EXPECT_TRUE(form.FolderEdit()->text().isEmpty());
        // The folder list walks into a sub-folder and back up.
        TypeLine(*form.FolderEdit(), tables);
        // The first entry leads up to the parent folder and the second is the sub-folder; files
        // are not listed on this page.
        ASSERT_EQ(form.FolderList()->count(), 2);
        EXPECT_EQ(form.FolderList()->item(1)->text(), QStringLiteral("sub"));
        // The signal is sent directly, which needs no mouse position over the item.
        emit form.FolderList()->itemDoubleClicked(form.FolderList()->item(1));
        EXPECT_EQ(gbk::FromQString(form.FolderEdit()->text()), tables + "\\sub");
        emit form.FolderList()->itemDoubleClicked(form.FolderList()->item(0));
        EXPECT_EQ(gbk::FromQString(form.FolderEdit()->text()), tables);
        EXPECT_TRUE(testsupport::SavePicture(form, "Tfrmimportdata_dir"));
        // A folder without tables keeps the page.
        TypeLine(*form.FolderEdit(), fs::FromNative(dir.file("empty")));
        // The empty folder raises a message, which the second queued answer closes; the page index
        // must not move.
        ClickButton(*form.NextButton());
        EXPECT_EQ(form.PageIndex(), 1);
        TypeLine(*form.FolderEdit(), tables);
        ClickButton(*form.NextButton());
        ASSERT_EQ(form.PageIndex(), 2);
        // BAD.txt and ZG.txt are offered; notes.doc and the sub-folder are left out.
        ASSERT_EQ(form.FileList()->count(), 2);
        EXPECT_EQ(form.FileList()->item(0)->text(), QStringLiteral("BAD.txt"));
        EXPECT_TRUE(testsupport::SavePicture(form, "Tfrmimportdata_files"));
        // The faulty table is named; "是" goes on with the next.
        ClickButton(*form.StartButton());
        EXPECT_EQ(form.PageIndex(), 3);
        EXPECT_EQ(form.StartButton()->text(), gbk::ToQString("完成"));
        EXPECT_FALSE(form.CancelButton()->isVisible());
        EXPECT_TRUE(testsupport::SavePicture(form, "Tfrmimportdata_progress"));
        ClickButton(*form.StartButton());
      })
      .Then(runtime::testing::Press(QMessageBox::Ok))
      .Then(PressButton("是", "NOPE不是合法的字段名!"));
  ChooseFromMenu(Qt::Key_T, {"导入标准数据"});
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_TRUE(dialogs.texts[1].contains(gbk::ToQString("下找不到任何可以导入的文件!")));
  // The kept folder ends in a backslash although it was typed without one.
  EXPECT_EQ(import::TExternalDataWizard::KeptFolder(), tables + "\\");
  GoToFirm();
  // The value comes from ZG.txt, which proves that the faulty table before it did not stop the
  // run.
  EXPECT_EQ(rtl::Trim(Value(report.c_str(), "B2")), "4321");

  // The next use offers the folder again; "否" after a faulty table closes
  // the wizard.
  bool closed = false;
  // A second script for the second use of the command. The page for the folder must already hold
  // the kept path, so nothing is typed this time.
  testsupport::TScriptedDialogs again;
  again
      .Then([&](QDialog &dialog) {
        auto &form = dynamic_cast<import::TfrmImportData &>(dialog);
        ClickButton(*form.NextButton());
        EXPECT_EQ(gbk::FromQString(form.FolderEdit()->text()), tables + "\\");
        ClickButton(*form.NextButton());
        ClickButton(*form.StartButton());
        // Read inside the answer, while the form surely still exists; after the command it may be
        // gone.
        closed = !form.isVisible() || form.result() == QDialog::Rejected;
      })
      .Then(PressButton("否", "NOPE不是合法的字段名!"));
  ChooseFromMenu(Qt::Key_T, {"导入标准数据"});
  // The wizard and one question: after No there is no further dialog.
  EXPECT_EQ(again.texts.size(), 2u);
  EXPECT_TRUE(closed);
  // Empties the kept folder in the shared configuration, since this test expects an empty folder
  // box on its first pass.
  common::system::GetSystemConfig().SetValue(import::CsvDataPathKey, "");
}

} // namespace importtest
