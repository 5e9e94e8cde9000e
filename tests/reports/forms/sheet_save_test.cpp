// A sheet that is none of the task's reports (the forecast's result) saved
// as a workbook and as a page, as the forecast window asks the reports
// part to.
#include "reports/forms/report_commands.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <filesystem>

#include "calc/task/task_calc.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/dialogs/drive_picker.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/run_command.h"

namespace {

using SheetSaveTest = runtime::testing::TCommandFixture;

TEST_F(SheetSaveTest, AFreeStandingSheetBecomesAWorkbookAndAPage) {
  // A calculated copy of the income statement, outside the task's lists.
  auto made = std::make_unique<calc::TCalcReport>(nullptr);
  // The copy takes its layout from the task's LRB report but is a separate object, so the value
  // set below does not reach the task.
  taskmodel::CopyReportDefinition(*made, *taskmodel::FileReportOf(Task(), "LRB"));
  made->Name = "预测表";
  made->Kind = taskmodel::rkFormatCalc;
  made->DataCellByRef("B2")->SetValue("123.45");
  // Ownership of the report moves into the sheet; made is empty from here on.
  taskmodel::TFileTaskReport sheet(Task(), std::move(made));

  // The scripts are used up in order, two for the workbook and two for the page: the target is
  // chosen, then the question that follows is turned down. The two save calls below must keep that
  // order.
  testsupport::TScriptedDialogs dialogs;
  std::string question;
  dialogs
      .Then([&](QDialog &d) {
        auto *drives = d.findChild<runtime::TDrivesComboBox *>(QStringLiteral("DrivesComboBox"));
        drives->SetPath(fs::FromNative(dir.path().string()));
        // The signal is sent by hand, as a user's choice in the box would send it, so that the
        // dialog follows to the new folder.
        emit drives->activated(drives->currentIndex());
        d.findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(gbk::ToQString("预测"));
        d.accept();
      })
      .Then([&](QDialog &box) { box.reject(); })
      .Then([&](QDialog &d) {
        auto &chooser = dynamic_cast<QFileDialog &>(d);
        chooser.selectFile(QString::fromStdString(dir.file("forecast.htm")));
        // Calls the accept of QDialog directly and so passes by the checks QFileDialog makes in
        // its own accept, such as those on the chosen file.
        chooser.QDialog::accept();
      })
      .Then([&](QDialog &box) {
        // The text is kept here and compared after both saves, when the box is gone.
        question = gbk::FromQString(static_cast<QMessageBox &>(box).text());
        box.reject();
      });
  reports::SaveSheetAsExcel(sheet, &form);
  reports::SaveSheetAsHtml(sheet, &form);
  const std::string workbook = gbk::FromUtf8(testsupport::RunCommandOutput(
      testsupport::PythonPath() + " " SYS_SOURCE_DIR "/tests/reports/xlsx_peer.py '" +
      dir.file(gbk::ToUtf8("预测.xlsx")) + "'"));
  // 123.45 was set in the copy by hand, so finding it shows that the free-standing sheet was
  // exported and not the task's own report.
  EXPECT_NE(workbook.find("123.45"), std::string::npos) << workbook;
  const std::string page = testsupport::ReadFileBytes(dir.file("forecast.htm"));
  EXPECT_NE(page.find("123.45"), std::string::npos);
  EXPECT_NE(question.find("forecast.htm"), std::string::npos) << question;
  // Nothing of it joined the task.
  EXPECT_EQ(taskmodel::FileReportOf(Task(), "预测表"), nullptr);
}

} // namespace
