/*
 * Drives the load-task wizard, and the functions below it, from package to installed task without
 * a user. Each wizard test sets the fixture's answer flags, creates a form, moves it with Next or
 * CancelClicked, and then compares the pages, the recorded questions and messages, the registry
 * and the files on disk. Work that the wizard posts to the event loop runs in Settle, so results
 * of such a step are read after it. The folder checks and the import run are also called directly,
 * with a TLoadTaskInfo that carries the state from one call to the next. The last test builds the
 * confirmation form alone from hand-made contents.
 */
#include "exchange/tasks/load_task.h"
#include "exchange/tasks/load_task_wizard.h"
#include "exchange/tasks/task_confirm_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_registration.h"
#include "tests/exchange/tasks/load_task_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace loadtasktest {

using exchange::tasks::TFormLoadTask;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

TEST_F(LoadTaskTest, APackageFileBecomesANewTaskOnlyAfterItsContentsWereConfirmed) {
  {
    // Both strings are empty, so the wizard starts on the way page instead of going straight to a
    // package.
    TFormLoadTask form(host, "", "");
    EXPECT_EQ(form.CurrentPage(), TFormLoadTask::pgWay);
    EXPECT_TRUE(form.WayFile->isChecked());
    ASSERT_TRUE(testsupport::SavePicture(form, "LoadTaskWay"));
    form.Next();
    ASSERT_EQ(form.CurrentPage(), TFormLoadTask::pgFile);
    // A path that does not exist leaves the wizard on the file page with one message, so the right
    // path can be typed there next.
    form.FileEdit->setText(gbk::ToQString(SysPath(dir.path() / "none.QSK")));
    form.Next();
    EXPECT_EQ(told, std::vector<std::string>{exchange::tasks::NoPackageText});
    form.FileEdit->setText(gbk::ToQString(SysPath(package)));
    ASSERT_TRUE(testsupport::SavePicture(form, "LoadTaskFile"));
    form.Next();
    // The folder is always shown: the default task folder and the
    // package's clean folder name.
    ASSERT_EQ(form.CurrentPage(), TFormLoadTask::pgFolder);
    EXPECT_EQ(gbk::FromQString(form.FolderEdit->text()), SysPath(Target()));
    ASSERT_TRUE(testsupport::SavePicture(form, "LoadTaskFolder"));
    // The fixture's confirm callback stores the contents before it returns this flag, so a refusal
    // still leaves one entry in seen to examine.
    install = false;
    form.Next();
    Settle();
    // Refusing the contents ends the wizard as Accepted, so the result alone does not tell whether
    // a task was installed; the folder and the registry do.
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  // Declined: nothing written, nothing registered.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].sender, SysPath(package));
  // Entry names inside a package use backslashes, although the fixture wrote the script through a
  // portable path.
  EXPECT_EQ(seen[0].scripts, std::vector<std::string>{"_script\\up.sct"});
  EXPECT_FALSE(std::filesystem::exists(Target()));
  EXPECT_EQ(Registry().Count(), 0);
  // The chosen way is kept in the settings file even though the installation was declined.
  EXPECT_NE(ReadFileBytes(dir.path() / "submit.ini").find("way=1"), std::string::npos);

  // A package named on the command line passes its page at once.
  install = true;
  // The start with a given package is posted, not run in the constructor, so Settle has to come
  // before the page is checked.
  TFormLoadTask form(host, SysPath(package), "");
  Settle();
  ASSERT_EQ(form.CurrentPage(), TFormLoadTask::pgFolder);
  form.Next();
  Settle();
  EXPECT_EQ(form.CurrentPage(), TFormLoadTask::pgRun);
  EXPECT_TRUE(form.BtnFinish->isEnabled());
  EXPECT_FALSE(form.BtnCancel->isEnabled());
  // The form is not shown here, so isVisible would be false for any button; isVisibleTo tells
  // whether Back would appear if the form were shown.
  EXPECT_FALSE(form.BtnBack->isVisibleTo(&form));
  ASSERT_TRUE(testsupport::SavePicture(form, "LoadTaskRun"));
  ExpectInstalled(Target());
  // The host's registerTask and openTask both append to this list, so a single entry means that
  // just one of them has run so far.
  EXPECT_EQ(registered, std::vector<std::string>{SysPath(Target() / "TASK.PRJ")});
}

TEST_F(LoadTaskTest, AnUpdateOfTheInstalledTaskKeepsItsDataAndOwnUnit) {
  // This first installation already puts one entry into seen, which is why the update below
  // expects two.
  InstallHeadless();
  // This installation's returns and own unit.
  std::filesystem::copy(source / "data", Target() / "data",
                        std::filesystem::copy_options::recursive);
  WriteFileBytes(Target() / "Userinfo.ini", "UserId=110101\r\nUserName=本单位\r\n");
  std::map<std::string, std::string> data;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(Target() / "data"))
    if (entry.is_regular_file())
      data[entry.path().string()] = ReadFileBytes(entry.path());
  // Without any file in the snapshot, the comparison loop after the update would pass without
  // checking anything.
  ASSERT_FALSE(data.empty());
  const std::string ownUnit = ReadFileBytes(Target() / "Userinfo.ini");

  // A newer definition of the same task, while that task is open here.
  WriteFileBytes(source / "_Resource" / "notice.txt", "new");
  // Only a resource changed, so the new package has the same guid and main version and is taken as
  // an update, not as another version.
  Pack();
  // The openTaskFile callback now reports the installed task as open. closeOpenTask clears the
  // name again, so the second wizard below meets no open task.
  openFile = SysPath(Target() / "TASK.PRJ");
  // With keepAnalysis still false and noMerge true, the answers become the options
  // overrideanalyser=true and mergeAudit=false.
  noMerge = true;
  TFormLoadTask form(host, SysPath(package), "");
  Settle();
  // The order matters: the question about the open task comes first, then the update question, and
  // both callbacks write to the same list.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], exchange::tasks::SameTaskOpenText);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(asked[1].starts_with("待装入任务与已注册任务\r\n任务名称：")) << asked[1];
  EXPECT_TRUE(asked[1].ends_with("数据结构相同，是否需要更新原任务？"));
  // An update goes into the folder of the installed task, so the wizard reaches the run page
  // without a stop on the folder page.
  EXPECT_EQ(form.CurrentPage(), TFormLoadTask::pgRun);
  EXPECT_EQ(form.Info().options, "overrideanalyser=true;mergeAudit=false");
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(ReadFileBytes(Target() / "_Resource" / "notice.txt"), "new");
  EXPECT_EQ(ReadFileBytes(Target() / "Userinfo.ini"), ownUnit);
  for (const auto &[file, bytes] : data)
    EXPECT_EQ(ReadFileBytes(file), bytes) << file;
  EXPECT_EQ(Registry().Count(), 1);
  EXPECT_EQ(form.Info().taskFileToOpen, SysPath(Target() / "TASK.PRJ"));

  // Declining the update leaves everything as it is.
  WriteFileBytes(source / "_Resource" / "notice.txt", "newer");
  Pack();
  update = false;
  TFormLoadTask again(host, SysPath(package), "");
  Settle();
  // After the refusal the wizard stands on the file page, and the resource still reads "new", not
  // the "newer" of the latest package.
  EXPECT_EQ(again.CurrentPage(), TFormLoadTask::pgFile);
  EXPECT_EQ(ReadFileBytes(Target() / "_Resource" / "notice.txt"), "new");
}

TEST_F(LoadTaskTest, TheNewTaskFolderIsCheckedBeforeAnythingIsWritten) {
  using exchange::tasks::AcceptNewTaskFolder;
  exchange::tasks::TLoadTaskInfo info;
  info.packageFile = SysPath(package);
  // The comparison comes first because the guid and main version in info.header are used below to
  // write a matching task.ini.
  ASSERT_EQ(exchange::tasks::CompareWithInstalledTask(info, host),
            exchange::tasks::TCompareOutcome::NewTask);
  EXPECT_FALSE(AcceptNewTaskFolder(info, host, "  "));
  EXPECT_EQ(told.back(), exchange::tasks::NoTargetFolderText);

  // A name without the task extension gets it.
  ASSERT_TRUE(AcceptNewTaskFolder(info, host, SysPath(second / "Plain")));
  // The accepted folder is stored with a closing backslash: "Plain" becomes "Plain.QRP\".
  // Accepting a name does not create the folder.
  EXPECT_EQ(info.targetFolder, SysPath(second / "Plain.QRP") + "\\");
  EXPECT_FALSE(std::filesystem::exists(second / "Plain.QRP"));

  // An unregistered folder of the same structure keeps its data; of
  // another structure it is removed when the user agrees.
  const std::filesystem::path old = second / "Old.QRP";
  WriteFileBytes(old / "data.DBF", "rows");
  // The same guid and main version as in the package make this folder count as the same structure,
  // even though it is not in the registry.
  WriteFileBytes(old / "task.ini", "[任务注册信息]\r\nGuid=" + info.header.guid +
                                       "\r\nMainVersion=" + info.header.majorVersion + "\r\n");
  ASSERT_TRUE(AcceptNewTaskFolder(info, host, SysPath(old)));
  EXPECT_EQ(asked.back(), exchange::tasks::SameStructureTaskText);
  EXPECT_EQ(ReadFileBytes(old / "data.DBF"), "rows");
  // Guid {X} with version 77 matches nothing in the package, so the same folder now counts as
  // another structure.
  WriteFileBytes(old / "task.ini", "[任务注册信息]\r\nGuid={X}\r\nMainVersion=77\r\n");
  // Answering no refuses the folder and keeps its files; the same call with yes removes the whole
  // folder, not just its task files.
  yes = false;
  EXPECT_FALSE(AcceptNewTaskFolder(info, host, SysPath(old)));
  EXPECT_EQ(asked.back(), exchange::tasks::OtherStructureTaskText);
  EXPECT_TRUE(std::filesystem::exists(old / "data.DBF"));
  yes = true;
  ASSERT_TRUE(AcceptNewTaskFolder(info, host, SysPath(old)));
  EXPECT_FALSE(std::filesystem::exists(old));

  // The folder of an installed task is refused.
  InstallHeadless();
  // The list is emptied so that the last check can show that an installed task's folder is refused
  // with a message and no question.
  asked.clear();
  EXPECT_FALSE(AcceptNewTaskFolder(info, host, SysPath(Target())));
  EXPECT_EQ(told.back(), exchange::tasks::SameActiveTaskText);
  EXPECT_TRUE(asked.empty());
}

TEST_F(LoadTaskTest, AnotherVersionReplacesTheInstalledTaskKeepingItsDataOrIsSavedForLater) {
  using exchange::tasks::TLoadTaskInfo;
  InstallHeadless();
  WriteFileBytes(Target() / "data" / "rows.DBF", "rows");
  // The package holds the installed version itself, which the wizard would treat as a plain
  // update. The state of a version change is therefore filled in by hand, and the registry index
  // is looked up afresh for each use.
  const auto prepare = [&](int action) {
    TLoadTaskInfo info;
    info.packageFile = SysPath(package);
    info.header = exchange::tasks::ReadTaskSendPackageHeaderFile(info.packageFile);
    info.installedIndex = Registry().IndexOf(guid, major);
    info.installedFolder = SysPath(Target()) + "\\";
    info.installedVersion = major;
    info.action = action;
    return info;
  };

  // Replaced in its own folder: the data stay, one entry is left.
  {
    TFormLoadTask form(host, "", "");
    form.Info() = prepare(exchange::tasks::latReplace);
    form.GotoPage(TFormLoadTask::pgHandling);
    // The actions count from 1 and the combo box from 0, so the index is the action minus one.
    form.ActionCombo->setCurrentIndex(exchange::tasks::latReplace - 1);
    form.HandlingPath->setText(gbk::ToQString(SysPath(Target())));
    form.Next();
    Settle();
    EXPECT_EQ(ReadFileBytes(Target() / "data" / "rows.DBF"), "rows");
    EXPECT_EQ(seen.size(), 2u);
    ExpectInstalled(Target());
    EXPECT_EQ(Registry().Count(), 1);
  }
  {
    // The fixture gives this computer the name PC2. When the old entry is removed further down,
    // PC2 leaves this list and PC1 stays, which gives the count of 1 checked at the end.
    taskmodel::TRegisterInfo registration;
    registration.LoadRegistration(SysPath(Target() / "task.ini"));
    registration.UserList.Add("PC1");
    registration.UserList.Add("PC2");
    registration.SaveRegistration(SysPath(Target() / "task.ini"));
  }
  // Starting from an empty list shows that saving a package for later asks for no confirmation of
  // its contents.
  seen.clear();

  // The handling page: saved for later, copied to the chosen file.
  {
    TFormLoadTask form(host, "", "");
    form.Info() = prepare(exchange::tasks::latSavePackage);
    form.GotoPage(TFormLoadTask::pgHandling);
    // The page preselects replacing with import, although info carries the save action, so the
    // test has to choose saving itself.
    EXPECT_EQ(form.ActionCombo->currentIndex() + 1, exchange::tasks::latReplaceImport);
    ASSERT_TRUE(testsupport::SavePicture(form, "LoadTaskHandling"));
    form.ActionCombo->setCurrentIndex(exchange::tasks::latSavePackage - 1);
    // An empty path is answered with a message and the page stays, so the next path can be entered
    // in the same form.
    form.HandlingPath->setText(QString());
    form.Next();
    EXPECT_EQ(told.back(), "请选择路径！");
    form.HandlingPath->setText(gbk::ToQString(SysPath(dir.path() / "later.QSK")));
    form.Next();
    Settle();
    EXPECT_EQ(ReadFileBytes(dir.path() / "later.QSK"), ReadFileBytes(package));
    EXPECT_TRUE(seen.empty());
  }

  // Replaced with the old data imported: the old entry leaves (its data
  // stay), the new folder is registered, and a missing upgrade script is
  // told.
  TLoadTaskInfo info = prepare(exchange::tasks::latReplaceImport);
  ASSERT_TRUE(exchange::tasks::AcceptNewTaskFolder(info, host, SysPath(second / "New")));
  exchange::tasks::RunLoadTaskAction(info, host, nullptr, true);
  EXPECT_EQ(told.back(), exchange::tasks::NoUpgradeScriptText);
  units::TRpTaskRegMgr &registry = Registry();
  ASSERT_EQ(registry.Count(), 1);
  EXPECT_EQ(registry.GetItem(0).FileName, SysPath(second / "New.QRP" / "TASK.PRJ"));
  // The old folder is out of the registry but still on disk with its rows.
  EXPECT_EQ(ReadFileBytes(Target() / "data" / "rows.DBF"), "rows");
  taskmodel::TRegisterInfo old;
  old.LoadRegistration(SysPath(Target() / "task.ini"));
  EXPECT_EQ(old.UserList.Count(), 1);
  ExpectInstalled(second / "New.QRP");
}

TEST_F(LoadTaskTest, AFolderTypedOnTheFilePageIsRegisteredAsItIs) {
  // Each call uses a new form: the first Next leaves the way page with the file way chosen, the
  // second handles the folder. The result is read without Settle because the registration is done
  // within Next.
  const auto typeFolder = [&](const std::filesystem::path &folder) {
    TFormLoadTask form(host, "", "");
    form.Next();
    form.FileEdit->setText(gbk::ToQString(SysPath(folder)));
    form.Next();
    return form.result();
  };
  std::filesystem::create_directories(dir.path() / "empty");
  // A folder without a task in it yields a message and no registration.
  typeFolder(dir.path() / "empty");
  EXPECT_EQ(told, std::vector<std::string>{"文件不存在！"});
  EXPECT_EQ(typeFolder(source), QDialog::Accepted);
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(Registry().Count(), 1);
  EXPECT_TRUE(seen.empty());
  // The second attempt finds the task in the registry, so the message appears and registered keeps
  // its one entry.
  typeFolder(source);
  EXPECT_EQ(told.back(), "该任务已经注册！");
  EXPECT_EQ(registered.size(), 1u);
}

TEST_F(LoadTaskTest, CancelClosesAnIdleWizardAndAsksBeforeStoppingABusyOne) {
  TFormLoadTask form(host, "", "");
  form.CancelClicked();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(asked.empty());

  // Stopped while it unpacks: asked first, then nothing is left behind.
  TFormLoadTask *running = nullptr;
  host.confirm = [&](const exchange::tasks::TTaskPackageContents &) {
    running->CancelClicked();
    // The contents are accepted on purpose, so it is the cancel, answered with yes, that stops the
    // installation and not a refusal.
    return true;
  };
  TFormLoadTask busy(host, SysPath(package), "");
  running = &busy;
  Settle();
  busy.Next();
  Settle();
  EXPECT_EQ(asked, std::vector<std::string>{exchange::tasks::StopOperationText});
  EXPECT_EQ(busy.result(), QDialog::Accepted);
  EXPECT_FALSE(std::filesystem::exists(Target()));
  EXPECT_EQ(Registry().Count(), 0);

  // The server way hands over; "back" shows the way page again.
  int runs = 0;
  // The first run returns 3 and the way page stays; the second returns 2 and the load-task wizard
  // closes as Rejected.
  host.runServerWizard = [&] { return ++runs == 1 ? 3 : 2; };
  TFormLoadTask server(host, "", "");
  server.WayServer->setChecked(true);
  server.Next();
  EXPECT_EQ(server.CurrentPage(), TFormLoadTask::pgWay);
  server.Next();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(server.result(), QDialog::Rejected);
  EXPECT_NE(ReadFileBytes(dir.path() / "submit.ini").find("way=4"), std::string::npos);
}

// A task read elsewhere may have left other file names in force; the
// wizard starts from the standard ones.
TEST_F(LoadTaskTest, TheWizardStartsWithTheStandardFileNames) {
  // These names are global, so they are spoiled before the wizard opens and read by the scripted
  // step while its dialog is up.
  taskmodel::TaskFileName = "OTHER.PRJ";
  taskmodel::TaskIniName = "other.ini";
  std::string names;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &) { names = taskmodel::TaskFileName + " " + taskmodel::TaskIniName; });
  exchange::tasks::RunLoadTaskWizard(nullptr, "", "", host);
  // The standard names are put back for the tests that follow. The names to compare were captured
  // earlier, so this call cannot hide a wrong start.
  taskmodel::InitFileNameConstants();
  EXPECT_EQ(names, "TASK.PRJ task.ini");
}

TEST(TaskConfirmForm, ShowsTheSenderTheTaskAndWhatWillRunHere) {
  testsupport::EnsureApplication("confirm");
  exchange::tasks::TTaskPackageContents contents;
  contents.sender = "county@example.org";
  contents.header.caption = "税收调查演示任务";
  contents.header.guid = "{G}";
  contents.entries = {"task.prj", "_script\\up.sct", "_Resource\\a.txt"};
  contents.scripts = {"_script\\up.sct"};
  contents.formulas = {"task.prj"};
  contents.bytes = 2048;
  exchange::tasks::TFormTaskConfirm form(contents);
  EXPECT_EQ(gbk::FromQString(form.SenderLabel->text()), "来源：county@example.org");
  // The list joins scripts and files with formulas: one of each makes two rows, with the script
  // first.
  ASSERT_EQ(form.ScriptList->count(), 2);
  EXPECT_EQ(gbk::FromQString(form.ScriptList->item(0)->text()), "_script\\up.sct");
  EXPECT_EQ(form.EntryList->count(), 3);
  // Cancel is the default button, so pressing Enter does not install by accident.
  EXPECT_TRUE(form.BtnCancel->isDefault());
  ASSERT_TRUE(testsupport::SavePicture(form, "TaskConfirm"));
  form.BtnInstall->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

} // namespace loadtasktest
