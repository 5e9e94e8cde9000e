// The save-as commands driven through the main window on the demo task.
#include "reports/export/sheet_picture.h"
#include "reports/forms/report_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <filesystem>

#include "common/system/system_info.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/commands/small_commands.h"
#include "runtime/dialogs/drive_picker.h"
#include "taskmodel/context/task_context.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/run_command.h"

namespace {

class SaveCommandTest : public runtime::testing::TKeyboardFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TKeyboardFixture::SetUpTestSuite();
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

// The clerk's way through the workbook chooser: it opens where the last
// save went (the desktop or the home folder the first time), lists only
// workbooks, takes a typed path in either form, and the message names the
// export with the path as this system writes it.
TEST_F(SaveCommandTest, TheExcelChooserTakesTypedPathsAndStartsWhereTheLastSaveWent) {
  Show("ZCFZB");
  std::filesystem::create_directories(dir.path() / "x");
  testsupport::WriteFileBytes(dir.path() / "x" / "picture.png", "png");
  testsupport::WriteFileBytes(dir.path() / "x" / "old.xlsx", "xlsx");
  const std::string desktop = common::system::GetDesktopDirNoSlash();
  const std::string first =
      fs::DirectoryExists(desktop) ? desktop : fs::FromNative(QDir::homePath().toStdString());
  const std::string x = fs::FromNative((dir.path() / "x").string());
  struct Save {
    std::string typed, written, startsIn;
  } saves[] = {
      {(dir.path() / "x" / "ZCFZB").string(), "x/ZCFZB.xlsx", first},
      {x.substr(0, x.size() - 1) + "X\\Zc2", "x/Zc2.xlsx", x},
  };
  for (const Save &save : saves) {
    testsupport::TScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog &d) {
          auto *drives = d.findChild<runtime::TDrivesComboBox *>(QStringLiteral("DrivesComboBox"));
          EXPECT_EQ(drives->Path(), save.startsIn);
          auto *view = d.findChild<QTreeView *>(QStringLiteral("FileView1"));
          auto *model = static_cast<QFileSystemModel *>(view->model());
          if (save.startsIn == x) {
            // Only the workbooks of the folder are listed.
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) >= 2; }));
            QStringList names;
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
              names << model->index(row, 0, view->rootIndex()).data().toString();
            names.sort();
            EXPECT_EQ(names,
                      (QStringList{QStringLiteral("ZCFZB.xlsx"), QStringLiteral("old.xlsx")}));
            EXPECT_TRUE(testsupport::SavePicture(d, "TfrmgetOstrelFilename_typed"));
          }
          auto *name = d.findChild<QLineEdit *>(QStringLiteral("nameEdit"));
          // Typed into the name box, which holds the dialog's focus.
          name->setFocus();
          name->selectAll();
          QTest::keyClicks(name, gbk::ToQString(save.typed));
          QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("saveButton")),
                            Qt::LeftButton);
        })
        .Then([&](QDialog &box) {
          question = gbk::FromQString(static_cast<QMessageBox &>(box).text());
          box.reject();
        });
    form.UpdateActionStates();
    Act("aSaveAsExel").trigger();
    const std::string written = (dir.path() / gbk::ToUtf8(save.written)).string();
    EXPECT_TRUE(std::filesystem::exists(written)) << save.typed;
    EXPECT_EQ(question, "已经成功的导出 \"" + gbk::FromUtf8(written) + "\" .\r\n是否要立即查看？");
  }
}

// The sheet's pop-up menu, opened from the keyboard, saves the report as a
// page; the question whether to view it is answered by a click.
TEST_F(SaveCommandTest, TheCurrentReportBecomesAPageOrAVectorPicture) {
  Show("LRB");
  testsupport::TScriptedDialogs dialogs;
  std::vector<std::string> told;
  // The file chosen, then the message after the save answered by a click
  // (No to the question whether to view it).
  const auto answer = [&](const std::string &chosen,
                          QMessageBox::StandardButton reply = QMessageBox::No) {
    dialogs
        .Then([&, chosen](QDialog &d) {
          auto &chooser = dynamic_cast<QFileDialog &>(d);
          chooser.selectFile(QString::fromStdString(chosen));
          chooser.QDialog::accept();
        })
        .Then([&, reply](QDialog &box) {
          told.push_back(gbk::FromQString(static_cast<QMessageBox &>(box).text()));
          if (reply == QMessageBox::No) {
            EXPECT_TRUE(testsupport::SavePicture(box, "save_as_html_view_question"));
          }
          runtime::testing::Click(reply)(box);
        });
  };
  // The page keeps the letters typed; another ending gets ".htm" behind it.
  const struct {
    const char *chosen, *written;
  } pages[] = {{"Lrb.Html", "Lrb.Html"}, {"lrb.TXT", "lrb.TXT.htm"}};
  for (const auto &c : pages) {
    answer(dir.file(c.chosen));
    FocusSheet();
    runtime::testing::ChooseFromContextMenu({"另存为HTML"});
    ASSERT_TRUE(std::filesystem::exists(dir.file(c.written))) << c.written;
    EXPECT_NE(testsupport::ReadFileBytes(dir.file(c.written)).find("charset=gb2312"),
              std::string::npos);
    EXPECT_EQ(told.back(), "已经成功存为" + gbk::FromUtf8(dir.file(c.written)) + ",要马上查看吗?");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("lrb.html")));
  // The page's title names the unit and the period it shows.
  const taskmodel::TTaskContext &c = Task().Context();
  EXPECT_NE(testsupport::ReadFileBytes(dir.file("Lrb.Html"))
                .find(" " + c.CurrentUnitName() + " " + c.BbqCaption(c.CurrentBbq) + "</title>"),
            std::string::npos);

  // Without a program for pages the clerk who asked to see it is told so.
  runtime::SetDesktopOpener([](const std::string &, bool) { return false; });
  dialogs
      .Then([&](QDialog &d) {
        auto &chooser = dynamic_cast<QFileDialog &>(d);
        chooser.selectFile(QString::fromStdString(dir.file("seen.htm")));
        chooser.QDialog::accept();
      })
      .Then(runtime::testing::Click(QMessageBox::Yes))
      .Then([&](QDialog &box) {
        told.push_back(gbk::FromQString(static_cast<QMessageBox &>(box).text()));
        EXPECT_TRUE(testsupport::SavePicture(box, "save_as_html_no_browser"));
        runtime::testing::Click(QMessageBox::Ok)(box);
      });
  FocusSheet();
  runtime::testing::ChooseFromContextMenu({"另存为HTML"});
  runtime::SetDesktopOpener({});
  EXPECT_EQ(told.back(), runtime::NoFileProgramText + gbk::FromUtf8(dir.file("seen.htm")));

  // No metafile here: an SVG picture of the sheet, and the user is told.
  // (a command of no menu)
  answer(dir.file("profit.emf"), QMessageBox::Ok);
  Act("aSaveAsEMF").trigger();
  const std::string svg = dir.file("profit.svg");
  ASSERT_TRUE(std::filesystem::exists(svg));
  EXPECT_FALSE(std::filesystem::exists(dir.file("profit.emf")));
  EXPECT_NE(testsupport::ReadFileBytes(svg).find("<svg"), std::string::npos);
  EXPECT_EQ(told.back(), reports::SvgInsteadOfEmfText(gbk::FromUtf8(svg)));
}

} // namespace
