// The save-as commands driven through the main window on the demo task.
#include "reports/report_commands.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>

#include <filesystem>

#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/dialogs/drive_picker.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/run_command.h"

namespace {

// Adds the report commands to the command fixture and keeps the text of the last question for the
// tests. SaveAs plays a whole save through the dialogs, and Sheets reads the result back.
class SaveCommandTest : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    reports::InstallReportCommands();
  }
  // The chooser answered with a folder on disk and a name; the question
  // whether to view the file answered No.
  void SaveAs(const char *action, const std::string &name) {
    // The scripts live for one call, so each SaveAs has to use up its own two dialogs: the
    // chooser, then the question.
    testsupport::TScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog &d) {
          auto *drives = d.findChild<runtime::TDrivesComboBox *>(QStringLiteral("DrivesComboBox"));
          drives->SetPath(fs::FromNative(dir.path().string()));
          // The activated signal is sent by hand, as a user's choice would send it, so that the
          // chooser moves to the folder.
          emit drives->activated(drives->currentIndex());
          d.findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(gbk::ToQString(name));
          d.accept();
        })
        .Then([&](QDialog &box) {
          // The text is read from the label Qt keeps inside a message box. If there is no such
          // label the question becomes empty, and the comparison fails instead of a null pointer
          // being used.
          question = gbk::FromQString(
              box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))
                  ? box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text()
                  : QString());
          box.reject();
        });
    form.UpdateActionStates();
    // A disabled action would ignore the trigger and show no dialog. The ASSERT leaves SaveAs
    // alone; the calling test goes on.
    ASSERT_TRUE(Act(action).isEnabled());
    Act(action).trigger();
  }
  // Keeps just the sheet lines of the script's output, one per sheet and each with its line end,
  // for instance "sheet|ZCFZB" for a workbook with that one report.
  std::string Sheets(const std::string &file) {
    const std::string facts = gbk::FromUtf8(testsupport::RunCommandOutput(
        testsupport::PythonPath() + " " SYS_SOURCE_DIR "/tests/reports/xlsx_peer.py '" +
        dir.file(gbk::ToUtf8(file)) + "' | grep '^sheet|'"));
    return facts;
  }
  std::string question;
};

TEST_F(SaveCommandTest, TheCurrentReportAndTheTaskBecomeWorkbooks) {
  Show("ZCFZB");
  // The shown sheet is painted afresh after each export.
  int repaints = 0;
  // The handler in place is kept, called from the counting one if it is set, and put back below,
  // since the counter it refers to ends with the test.
  auto painted = Book().OnSheetRepaint;
  Book().OnSheetRepaint = [&](sheet::model::TBookSheet &sheet) {
    ++repaints;
    if (painted)
      painted(sheet);
  };
  // The typed ending is replaced: 资产.txt is written as 资产.xlsx, which both the question and the
  // file show.
  SaveAs("aSaveAsExel", "资产.txt");
  EXPECT_NE(question.find(".xlsx\" .\r\n是否要立即查看？"), std::string::npos) << question;
  EXPECT_EQ(Sheets("资产.xlsx"), "sheet|ZCFZB\n");
  EXPECT_EQ(repaints, 1);

  SaveAs("savetaskasExcel", "全部");
  // The count goes on from the first export, so the whole task adds one repaint, not one for each
  // report.
  EXPECT_EQ(repaints, 2);
  Book().OnSheetRepaint = painted;
  const std::string sheets = Sheets("全部.xlsx");
  // The line end is part of the search, so a sheet whose name merely begins with the same letters
  // does not count.
  for (const char *report : {"ZCFZB", "LRB", "NSB"})
    EXPECT_NE(sheets.find(std::string("sheet|") + report + "\n"), std::string::npos) << sheets;
}

TEST_F(SaveCommandTest, TheCurrentReportBecomesAPage) {
  Show("LRB");
  const std::string page = dir.file("lrb.Html");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &d) {
    auto &chooser = dynamic_cast<QFileDialog &>(d);
    chooser.selectFile(QString::fromStdString(page));
    // Goes straight to the accept of QDialog and leaves out what QFileDialog checks in its own, so
    // the name is taken as set above.
    chooser.QDialog::accept();
  });
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aSaveAsHTML").isEnabled());
  Act("aSaveAsHTML").trigger();
  ASSERT_TRUE(std::filesystem::exists(page));
  // The page has to declare its character set, which a browser needs to show the Chinese texts
  // correctly.
  EXPECT_NE(testsupport::ReadFileBytes(page).find("charset=gb2312"), std::string::npos);
}

} // namespace
