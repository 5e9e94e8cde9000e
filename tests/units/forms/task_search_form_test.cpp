/*
 * Searches a temporary folder tree for tasks and task packages through the search window and acts
 * on the rows found. The chosen kind decides which list and label are filled, and the selected row
 * decides which buttons work. Opening and loading leave the window through callbacks of the shared
 * messenger, where the tests catch the path. The fixture redirects settings before the form is
 * prepared and undoes the shared state afterwards.
 */
#include "units/forms/tasks/search_form.h"

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/hub/messenger.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace units {
namespace {

class TaskSearchWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("unitsforms_tests"); }
  void SetUp() override {
    win::SetSettingsFolder(dir.file("settings"));
    const std::filesystem::path root = dir.path() / "root";
    samples::builder::BuiltTask spec;
    spec.caption = "月报任务";
    spec.reports = {
        {"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
    spec.name = "YB";
    samples::builder::BuildTask(root, spec);
    spec.name = "NB";
    spec.caption = "年报任务";
    // The second task lies one folder deeper, so finding it proves that the search goes into
    // subfolders.
    samples::builder::BuildTask(root / "old", spec);
    // An empty file is enough, because the package list takes it up without any content.
    testsupport::WriteFileBytes(root / "send.QSK", "");
    rootPath = fs::FromNative(root.string());
    // Only YB is registered. That gives its row the state 活动任务 and keeps the register and delete
    // buttons off, while NB can still be registered.
    GetTaskRegMgr().AddTask("{YB}", "1", "1", "YB", rootPath + "\\YB.QRP\\TASK.PRJ");
    form.Prepare();
    form.combobox1->setEditText(gbk::ToQString(rootPath));
  }
  void TearDown() override {
    // The callbacks capture local variables of a test by reference and would dangle in the shared
    // messenger after it ends.
    taskmodel::Messenger().OnOpenTask = nullptr;
    taskmodel::Messenger().OnLoadTaskPackage = nullptr;
    FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }

  testsupport::TempDir dir;
  std::string rootPath;
  units::forms::TFormSearch form;
};

TEST_F(TaskSearchWindow, FoundTasksAreListedAndOpenedThroughTheHub) {
  form.BitBtn1->click();
  QTreeWidget &list = *form.Lists[smTasks];
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(gbk::FromQString(list.topLevelItem(0)->text(0)), "YB");
  EXPECT_EQ(gbk::FromQString(list.topLevelItem(0)->text(2)), "活动任务");
  EXPECT_EQ(gbk::FromQString(list.topLevelItem(1)->text(1)), "年报任务");
  EXPECT_EQ(gbk::FromQString(form.Labels[smTasks]->text()), "共搜索到2个任务！");
  list.setCurrentItem(list.topLevelItem(0));
  EXPECT_TRUE(form.OpenButton->isEnabled());
  EXPECT_FALSE(form.RegisterButton->isEnabled());
  EXPECT_FALSE(form.TaskDeleteButton->isEnabled());
  form.resize(720, 360);
  EXPECT_TRUE(testsupport::SavePicture(form, "task_search"));

  list.setCurrentItem(list.topLevelItem(1));
  EXPECT_TRUE(form.RegisterButton->isEnabled());
  std::string opened;
  // Registering goes through the same callback as opening, so the path caught here shows which
  // task was handed over.
  taskmodel::Messenger().OnOpenTask = [&](const std::string &path, bool) { opened = path; };
  form.RegisterButton->click();
  EXPECT_EQ(opened, rootPath + "\\old\\NB.QRP\\TASK.PRJ");
  // The searched folder heads the history next time.
  TSearchHistory history;
  // A new history object reads the stored settings, which proves that the search saved its folder
  // and did not just keep it in the form.
  history.Load();
  ASSERT_FALSE(history.Items.empty());
  EXPECT_EQ(history.Items.front(), rootPath);
}

TEST_F(TaskSearchWindow, AMissingFolderIsToldAndPackagesAreLoadedOrDeleted) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { d.accept(); });
  form.combobox1->setEditText(gbk::ToQString(rootPath + "\\none"));
  form.BitBtn1->click();
  // The handler closes the message and its text is recorded. The size check guards the index
  // access that follows.
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "指定的路径不存在！");
  EXPECT_EQ(gbk::FromQString(form.Labels[smTasks]->text()), "指定的路径不存在！");

  // The kind constant serves both as combo index and as index into Lists, so the two orders have
  // to match.
  form.EnhComboBox1->setCurrentIndex(smTaskPackages);
  form.combobox1->setEditText(gbk::ToQString(rootPath));
  form.BitBtn1->click();
  QTreeWidget &list = *form.Lists[smTaskPackages];
  ASSERT_EQ(list.topLevelItemCount(), 1);
  EXPECT_FALSE(form.LoadTaskPackageButton->isEnabled());
  // click() does nothing on a disabled button, so a row has to be selected before loading or
  // deleting.
  list.setCurrentItem(list.topLevelItem(0));
  // Cancelled: the file stays.
  dialogs.Then([](QDialog &d) { d.reject(); });
  form.PackageDeleteButtons[0]->click();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "root" / "send.QSK"));
  std::string loaded;
  taskmodel::Messenger().OnLoadTaskPackage = [&](const std::string &file, int, int) {
    loaded = file;
  };
  form.LoadTaskPackageButton->click();
  // The path handed over ends in .Qsk although the file was written as .QSK. The comparison is
  // case sensitive, so a change in how the extension is spelt shows up here.
  EXPECT_EQ(loaded, rootPath + "\\send.Qsk");

  dialogs.Then([](QDialog &d) { static_cast<QMessageBox &>(d).button(QMessageBox::Ok)->click(); });
  form.PackageDeleteButtons[0]->click();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "root" / "send.QSK"));
  // After a confirmed deletion the row goes together with the file.
  EXPECT_EQ(list.topLevelItemCount(), 0);
}

} // namespace
} // namespace units
