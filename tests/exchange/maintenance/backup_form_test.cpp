/*
 * Drives one wizard form both ways: built with true it packs a task folder into a package, built
 * with false it restores a package into a folder. The fixture's host records questions and
 * messages instead of opening dialogs, so a case fills fields, calls Next or Complete, and
 * compares the recorded text and the files on disk. Restore cases make their package with
 * BackupTask directly and so do not depend on the backup pages. Host callbacks that a case adds
 * are set before its form is constructed.
 */
#include "exchange/maintenance/backup_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "exchange/maintenance/task_backup.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/shared_task.h"
#include "tests/support/temp_dir.h"

namespace backupformtest {

namespace mt = exchange::maintenance;
namespace stdfs = std::filesystem;
using testsupport::WriteFileBytes;

// Paths typed into the form and paths expected in its messages both pass through this conversion,
// so the comparisons are between strings of the same form.
std::string SysPath(const stdfs::path &path) {
  return fs::FromNative(path.string());
}

class BackupFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("backup");
    // Every case writes into the task (packs it, restores over it): each
    // gets its own copy of the one built for the suite.
    folder = testsupport::CopyOfSharedTask(dir.path() / "src", samples::builder::DemoTask(),
                                           "backup_demo");
    // The host holds only a pointer. The loader is a fixture member and outlives the forms, which
    // are locals of the cases.
    host.loader = &loader;
    // The reply is read when the question comes, so a case can change answer between two calls of
    // Next.
    host.ask = [this](const std::string &q) {
      asked.push_back(q);
      return answer;
    };
    // Information and errors share one list: cases see their combined order, not which callback
    // was used.
    host.inform = [this](const std::string &text) { shown.push_back(text); };
    host.error = [this](const std::string &text) { shown.push_back(text); };
  }

  testsupport::TempDir dir;
  stdfs::path folder;
  taskmodel::TReportFileLoader loader;
  mt::TBackupHost host;
  std::vector<std::string> asked, shown;
  bool answer = true;
};

TEST_F(BackupFormTest, BackupAsksForAnOpenTaskThenPacksAndTests) {
  std::string openTask = SysPath(folder / "TASK.PRJ");
  bool closed = false;
  // The open task is the very one chosen for packing below, which leads to the question about
  // closing it.
  host.openTaskFile = [&] { return openTask; };
  host.closeOpenTask = [&] { closed = true; };
  mt::TFormBackup form(true, host);
  ASSERT_TRUE(testsupport::SavePicture(form, "backup_wizard_file"));

  // The checks of the page, in order.
  form.Next();
  // Each Next stops at the first failing check and stays on the page: nothing chosen, then a
  // folder that does not exist, then a good task without a target.
  form.ComboTask->setEditText(gbk::ToQString(SysPath(dir.path() / "none.QRP")));
  form.Next();
  form.ComboTask->setEditText(gbk::ToQString(SysPath(folder)));
  form.Next();
  EXPECT_EQ(shown, (std::vector<std::string>{"请选择您要备份的任务！", "您选择的任务目录不存在！",
                                             "请选择备份文件的保存目录！"}));

  // Declining to close the open task writes nothing.
  const stdfs::path package = dir.path() / "Demo.PAK";
  // The typed name ends in .bak but the package is expected as Demo.PAK, so the form replaces the
  // extension.
  form.Edit_file_Fn->setText(gbk::ToQString(SysPath(dir.path() / "Demo.bak")));
  answer = false;
  form.Next();
  // One question in all: the three failed checks ended before the open task mattered.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(stdfs::exists(package));

  answer = true;
  form.Next();
  EXPECT_TRUE(closed);
  ASSERT_TRUE(stdfs::exists(package));
  EXPECT_TRUE(form.Btn_Progress_Complete->isEnabled());
  EXPECT_FALSE(form.Btn_Cancel->isEnabled());
  EXPECT_FALSE(form.CheckOpenTask->isHidden());
  ASSERT_TRUE(testsupport::SavePicture(form, "backup_wizard_progress"));

  // The same box serves both directions: here it asks Complete to test the package, in a restore
  // it asks for registration.
  form.CheckOpenTask->setChecked(true);
  form.Complete();
  EXPECT_EQ(shown.back(), "备份包 " + SysPath(package) + " 测试成功！");
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(BackupFormTest, RestoreChecksItsFieldsThenRestoresAndRegisters) {
  const stdfs::path package = dir.path() / "Demo.PAK";
  mt::BackupTask(SysPath(folder), SysPath(package), nullptr);
  std::string registered;
  host.registerRestored = [&](const std::string &f) { registered = f; };
  mt::TFormBackup form(false, host);
  EXPECT_EQ(form.windowTitle(), gbk::ToQString("恢复任务"));
  EXPECT_TRUE(form.ComboTask->isHidden());
  ASSERT_TRUE(testsupport::SavePicture(form, "restore_wizard_file"));

  form.Next();
  // In a restore Edit_file_Dir names the package and Edit_file_Fn the target folder, while a
  // backup uses Edit_file_Fn for the package to write.
  form.Edit_file_Dir->setText(gbk::ToQString(SysPath(dir.path() / "no.PAK")));
  form.Next();
  form.Edit_file_Dir->setText(gbk::ToQString(SysPath(package)));
  form.Next();
  form.Edit_file_Fn->setText(gbk::ToQString(SysPath(dir.path() / "absent")));
  form.Next();
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "请选择待恢复的任务备份文件！",
                       "文件\"" + fs::ShownPath(SysPath(dir.path() / "no.PAK")) + "\" 不存在！",
                       "请选择备份文件的恢复目录！",
                       "\"" + fs::ShownPath(SysPath(dir.path() / "absent")) + "\" 不存在！"}));

  // The form refuses a target that does not exist instead of creating it, so the folder has to be
  // made first.
  stdfs::create_directories(dir.path() / "to");
  form.Edit_file_Fn->setText(gbk::ToQString(SysPath(dir.path() / "to")));
  form.Next();
  // The task goes into a Demo.QRP folder below the chosen one, and that inner folder is what gets
  // registered.
  EXPECT_TRUE(stdfs::exists(dir.path() / "to" / "Demo.QRP" / "TASK.PRJ"));
  ASSERT_TRUE(testsupport::SavePicture(form, "restore_wizard_progress"));
  form.CheckOpenTask->setChecked(true);
  form.Complete();
  EXPECT_EQ(registered, SysPath(dir.path() / "to" / "Demo.QRP"));
}

TEST_F(BackupFormTest, AFailedRegistrationShowsTheWizardAgainWithItsError) {
  const stdfs::path package = dir.path() / "Demo.PAK";
  mt::BackupTask(SysPath(folder), SysPath(package), nullptr);
  // Complete must catch this itself: an exception leaving it would fail the case. Its text reaches
  // the host as a message, and the button stays enabled for another try.
  host.registerRestored = [](const std::string &) { throw rtl::Exception("注册失败"); };
  mt::TFormBackup form(false, host);
  // A top-level widget that was never shown reports itself hidden, so the check at the end needs
  // this call.
  form.show();
  form.Next();
  form.Edit_file_Dir->setText(gbk::ToQString(SysPath(package)));
  form.Next();
  stdfs::create_directories(dir.path() / "to");
  form.Edit_file_Fn->setText(gbk::ToQString(SysPath(dir.path() / "to")));
  form.Next();
  form.CheckOpenTask->setChecked(true);
  form.Complete();
  EXPECT_FALSE(form.isHidden());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "注册失败");
  EXPECT_TRUE(form.Btn_Progress_Complete->isEnabled());
}

} // namespace backupformtest
