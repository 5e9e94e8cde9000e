// The save-as commands driven through the main window on the demo task.
#include "reports/export/sheet_picture.h"
#include "reports/forms/report_commands.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <filesystem>

#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/dialogs/drive_picker.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/run_command.h"

namespace {

class SaveCommandTest : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    reports::InstallReportCommands();
  }
  // The chooser answered with a folder on disk and a name; the question
  // whether to view the file answered No.
  void SaveAs(const char *action, const std::string &name) {
    testsupport::TScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog &d) {
          auto *drives = d.findChild<runtime::TDrivesComboBox *>(QStringLiteral("DrivesComboBox"));
          drives->SetPath(fs::FromNative(dir.path().string()));
          emit drives->activated(drives->currentIndex());
          d.findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(gbk::ToQString(name));
          d.accept();
        })
        .Then([&](QDialog &box) {
          question = gbk::FromQString(
              box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))
                  ? box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text()
                  : QString());
          box.reject();
        });
    form.UpdateActionStates();
    ASSERT_TRUE(Act(action).isEnabled());
    Act(action).trigger();
  }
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
  auto painted = Book().OnSheetRepaint;
  Book().OnSheetRepaint = [&](sheet::model::TBookSheet &sheet) {
    ++repaints;
    if (painted)
      painted(sheet);
  };
  SaveAs("aSaveAsExel", "资产.txt");
  EXPECT_NE(question.find(".xlsx\" .\r\n是否要立即查看？"), std::string::npos) << question;
  EXPECT_EQ(Sheets("资产.xlsx"), "sheet|ZCFZB\n");
  EXPECT_EQ(repaints, 1);

  SaveAs("savetaskasExcel", "全部");
  EXPECT_EQ(repaints, 2);
  Book().OnSheetRepaint = painted;
  const std::string sheets = Sheets("全部.xlsx");
  for (const char *report : {"ZCFZB", "LRB", "NSB"})
    EXPECT_NE(sheets.find(std::string("sheet|") + report + "\n"), std::string::npos) << sheets;
}

TEST_F(SaveCommandTest, TheCurrentReportBecomesAPageOrAVectorPicture) {
  Show("LRB");
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aSaveAsHTML").isEnabled());
  testsupport::TScriptedDialogs dialogs;
  std::vector<std::string> told;
  const auto save = [&](const char *action, const std::string &chosen) {
    dialogs
        .Then([&, chosen](QDialog &d) {
          auto &chooser = dynamic_cast<QFileDialog &>(d);
          chooser.selectFile(QString::fromStdString(chosen));
          chooser.QDialog::accept();
        })
        .Then([&](QDialog &box) {
          told.push_back(gbk::FromQString(static_cast<QMessageBox &>(box).text()));
          box.reject(); // not now
        });
    Act(action).trigger();
  };
  // The page keeps the letters typed; another ending gets ".htm" behind it.
  const struct {
    const char *chosen, *written;
  } pages[] = {{"Lrb.Html", "Lrb.Html"}, {"lrb.TXT", "lrb.TXT.htm"}};
  for (const auto &c : pages) {
    save("aSaveAsHTML", dir.file(c.chosen));
    ASSERT_TRUE(std::filesystem::exists(dir.file(c.written))) << c.written;
    EXPECT_NE(testsupport::ReadFileBytes(dir.file(c.written)).find("charset=gb2312"),
              std::string::npos);
    EXPECT_EQ(told.back(), "已经成功存为" + fs::FromNative(dir.file(c.written)) + ",要马上查看吗?");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("lrb.html")));

  // No metafile here: an SVG picture of the sheet, and the user is told.
  save("aSaveAsEMF", dir.file("profit.emf"));
  const std::string svg = dir.file("profit.svg");
  ASSERT_TRUE(std::filesystem::exists(svg));
  EXPECT_FALSE(std::filesystem::exists(dir.file("profit.emf")));
  EXPECT_NE(testsupport::ReadFileBytes(svg).find("<svg"), std::string::npos);
  EXPECT_EQ(told.back(), reports::SvgInsteadOfEmfText(fs::FromNative(svg)));
}

} // namespace
