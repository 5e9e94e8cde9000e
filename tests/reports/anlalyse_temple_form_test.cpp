/*
 * Exercises the folder of report templates on disk and the editor dialog that works on it. The
 * first test drives TTempletFiles directly in a temporary folder. The second triggers the menu
 * command and works inside a callback that runs while the modal dialog is open; it carries the
 * path of the generated report out of that callback, so the file can be read again once the dialog
 * has closed.
 */
#include "reports/anlalyse_temple_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMessageBox>
#include <QTabWidget>
#include <QTextEdit>

#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/richtext/rtf_document.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "reports/report_commands.h"
#include "taskmodel/task/task.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::TScriptedDialogs;

TEST(TempletFiles, NamesStayPlainAndUniqueAndRenamesMoveTheFiles) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  reports::TTempletFiles files(folder);
  EXPECT_EQ(files.NewEntry(), "分析报告(1)");
  EXPECT_EQ(files.NewEntry(), "分析报告(2)");
  struct Case {
    const char *name, *refusal;
  } cases[] = {
      {"  ", reports::TempletNameEmptyText},
      {"分析报告(2)", reports::TempletNameTakenText},
      {"../x", "模板名称不合法:../x"},
      {"a\\b", "模板名称不合法:a\\b"},
      {" 分析报告(1) ", ""},
      {"月报", ""},
  };
  // Names are judged against the entry being renamed, 分析报告(1). Its own name with spaces around it
  // passes, because the name is trimmed before it is compared.
  for (const Case &c : cases)
    EXPECT_EQ(files.CheckNewName("分析报告(1)", c.name), c.refusal) << c.name;
  EXPECT_THROW(files.Rename("分析报告(1)", "../x"), rtl::Exception);
  EXPECT_TRUE(fs::FileExists(files.TemplatePath("分析报告(1)")));
  // Gives the entry a report besides its template, so the rename has two files to move.
  rtl::SaveFileAtomic(files.ReportPath("分析报告(1)"), "r");
  files.Rename("分析报告(1)", " 月报 ");
  // The renamed entry keeps its place at the front of the list.
  EXPECT_EQ(files.Names(), (std::vector<std::string>{"月报", "分析报告(2)"}));
  EXPECT_TRUE(fs::FileExists(files.TemplatePath("月报")));
  EXPECT_TRUE(fs::FileExists(files.ReportPath("月报")));
  EXPECT_FALSE(fs::FileExists(files.TemplatePath("分析报告(1)")));
  files.Delete("月报");
  EXPECT_FALSE(fs::FileExists(files.ReportPath("月报")));
  EXPECT_EQ(reports::TTempletFiles(folder).Names(), std::vector<std::string>{"分析报告(2)"});
}

class AnalysisReportCommandTest : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    reports::InstallReportCommands();
  }
};

TEST_F(AnalysisReportCommandTest, TheEditorChecksAndGeneratesTheDemoTemplate) {
  TScriptedDialogs dialogs;
  std::string reportPath;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<reports::TfrmAnlalyseTemple &>(dialog);
    // A task without templates starts with one.
    ASSERT_EQ(form.List()->count(), 1);
    EXPECT_EQ(form.List()->item(0)->text(), gbk::ToQString("分析报告(1)"));
    form.TemplateView()->setPlainText(gbk::ToQString("资产<%=ZCFZB->B2%>元 <%PRINT RPT X9%>"));
    // The message box blocks SyntaxCheck until it is answered, so its script has to be in place
    // before the call.
    TScriptedDialogs inner;
    inner.Then([](QDialog &box) {
      EXPECT_EQ(static_cast<QMessageBox &>(box).text(), gbk::ToQString("X9 对象不存在"));
      box.accept();
    });
    EXPECT_FALSE(form.SyntaxCheck());
    EXPECT_EQ(form.TemplateView()->textCursor().position(), 32); // at the "%>" after X9
    form.TemplateView()->setPlainText(
        gbk::ToQString("资产<%=ZCFZB->B2%>元<%IIF ZCFZB->B2>0%>,为正<%ENDIF%>\n"
                       "<%PRINT RPT ZCFZB 100 200%>"));
    ASSERT_TRUE(form.Generate());
    EXPECT_EQ(form.Pages()->currentIndex(), 1);
    EXPECT_TRUE(form.ReportView()->toPlainText().startsWith(gbk::ToQString("资产")));
    EXPECT_TRUE(form.ReportView()->toPlainText().contains(gbk::ToQString("元,为正")));
    reportPath = form.Files().ReportPath("分析报告(1)");
    testsupport::SavePicture(form, "TfrmAnlalyseTemple");
    // Rejecting the dialog does not discard the report: Generate has already written the file that
    // is read below.
    form.reject();
  });
  Act("analyReport").trigger();
  ASSERT_TRUE(fs::FileExists(reportPath));
  QTextDocument saved;
  richtext::LoadRtfFile(reportPath, saved);
  EXPECT_TRUE(saved.toPlainText().contains(gbk::ToQString("元,为正")));
  // In a QTextDocument this character stands where an inline object such as a picture sits, so
  // PRINT RPT has left one in the saved file.
  EXPECT_TRUE(saved.toPlainText().contains(QChar::ObjectReplacementCharacter));
}

} // namespace
