/*
 * Exports an open task into new folders, as a derived or as a new task, and checks what the copy
 * carries over. The fixture prepares a source with a full registration, a login and an audit hash;
 * each test exports it, reads the copy's registration files and opens the copy as a task. The
 * source must stay unchanged in memory and on disk. The remaining tests cover the rules for the
 * next Guid and the target name, and the option dialog that gathers the choices.
 */
#include "exchange/maintenance/task_export_folder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "common/text/name_value_text.h"
#include "exchange/maintenance/task_export_form.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_registration.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace taskexporttest {

namespace mt = exchange::maintenance;
namespace stdfs = std::filesystem;

// Ends in FF so that a derived copy's Guid has to wrap round to 00.
constexpr const char *kSourceGuid = "{0A1B2C3D-0000-1111-2222-3333444455FF}";

class TaskExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path() / "src", samples::builder::DemoTask());
    const std::string sys = fs::FromNative(folder.string());
    taskmodel::TRegisterInfo reg;
    reg.LoadRegistration(sys + "\\task.ini");
    reg.Guid = kSourceGuid;
    reg.MainVersion = "3";
    reg.SecondVersion = "7";
    reg.UserList.Add("PC1");
    reg.UserId = "100";
    reg.UserName = "总局";
    reg.NSRSBH = "911100001";
    reg.RegisterType = 1;
    reg.SaveToFiles(sys + "\\task.ini", sys + "\\Userinfo.ini");
    // The registration is saved before the task is opened, so the task reads it from disk. The
    // audit hash and login are set on the open task afterwards.
    task.OpenFolder(sys, true);
    task.Options().AuditHash = "H1";
    task.SetRegUser("管理员");
    task.SetRegPassword("pw");
    task.SetPasswordNeeded(true);
    // Taken as the last step, so it holds the file as it stands just before a test exports.
    sourceTaskIni = testsupport::ReadFileBytes(folder / "task.ini");
  }

  std::string Target(const char *name) { return fs::FromNative((dir.path() / name).string()); }

  // The registration the copy's task.ini holds, without filling missing ids.
  taskmodel::TRegisterInfo CopyRegistration(const std::string &target) {
    taskmodel::TRegisterInfo reg;
    reg.LoadRegistration(target + "\\task.ini");
    reg.LoadOwnUnit(target + "\\Userinfo.ini");
    return reg;
  }

  testsupport::TempDir dir;
  stdfs::path folder;
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  std::string sourceTaskIni;
};

TEST_F(TaskExportTest, DerivedCopiesShareTheNextGuidCarryTheParentKeysAndOpen) {
  // Two exports of one unchanged source must give the same Guid, which shows that it is computed
  // from the source's Guid and not drawn at random.
  for (const char *name : {"D1.QRP", "D2.QRP"})
    mt::ExportTaskFolder(task, true, "派生的任务", Target(name), true);
  for (const char *name : {"D1.QRP", "D2.QRP"}) {
    SCOPED_TRACE(name);
    const taskmodel::TRegisterInfo reg = CopyRegistration(Target(name));
    EXPECT_EQ(reg.Guid, "{0A1B2C3D-0000-1111-2222-333344445500}");
    EXPECT_EQ(reg.MainVersion, "");
    EXPECT_EQ(reg.SecondVersion, "");
    EXPECT_TRUE(reg.IsInherited);
    EXPECT_EQ(reg.UserList.Count(), 0);
    EXPECT_EQ(reg.UserId, "");
    EXPECT_EQ(reg.UserName, "");

    taskmodel::TTask copy(&loader);
    copy.OpenFolder(Target(name), true);
    EXPECT_EQ(copy.TaskCaption, "派生的任务");
    EXPECT_FALSE(copy.Options().LoginFlag());
    EXPECT_EQ(copy.Reports().LoadedDataReports().size(), task.Reports().LoadedDataReports().size());
    const common::TStringMap &props = copy.Options().ExtraProps;
    // The "-" is the fallback for a missing key, so a key that was not written cannot pass for an
    // empty one.
    EXPECT_EQ(props.ValueOf("Parent_Guid", "-"), kSourceGuid);
    EXPECT_EQ(props.ValueOf("Parent_MainVersion", "-"), "3");
    EXPECT_EQ(props.ValueOf("Parent_AuditHash", "-"), "H1");
  }
  // The source is as it was, in memory and on disk.
  EXPECT_EQ(task.TaskCaption, "税收调查演示任务");
  EXPECT_TRUE(task.Options().LoginFlag());
  EXPECT_EQ(task.RegInfo.Guid, kSourceGuid);
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "task.ini"), sourceTaskIni);
}

TEST_F(TaskExportTest, ANewTaskHasNoGuidAndNoParentKeys) {
  mt::ExportTaskFolder(task, false, "税收调查演示任务", Target("N.QRP"), false);
  const taskmodel::TRegisterInfo reg = CopyRegistration(Target("N.QRP"));
  EXPECT_EQ(reg.Guid, "");
  EXPECT_FALSE(reg.IsInherited);
  taskmodel::TTask copy(&loader);
  copy.OpenFolder(Target("N.QRP"), true);
  EXPECT_FALSE(copy.Options().ExtraProps.HasName("Parent_Guid"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "N.QRP" / "_Resource" / "source"));
}

// "清除任务注册信息" takes this installation's taxpayer number, unit kind
// and login out of a new task; a derived task ignores the box.
TEST_F(TaskExportTest, ClearingTheRegistrationLeavesNoOwnUnitOrLoginInANewTask) {
  // "cleared" is the expected outcome and is true only for a new task with the box ticked. The
  // third row ticks it for a derived task, where it must have no effect.
  const struct {
    const char *name;
    bool derived, clear, cleared;
  } cases[] = {{"Kept.QRP", false, false, false},
               {"Cleared.QRP", false, true, true},
               {"Derived.QRP", true, true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mt::ExportTaskFolder(task, c.derived, "税收调查演示任务", Target(c.name), false, c.clear);
    const taskmodel::TRegisterInfo reg = CopyRegistration(Target(c.name));
    // The unit code is empty in all three cases, whereas the taxpayer number and register type
    // depend on the clearing.
    EXPECT_EQ(reg.UserId, "");
    EXPECT_EQ(reg.NSRSBH, c.cleared ? "" : "911100001");
    EXPECT_EQ(reg.RegisterType, c.cleared ? 0 : 1);
    taskmodel::TTask copy(&loader);
    copy.OpenFolder(Target(c.name), true);
    EXPECT_FALSE(copy.Options().LoginFlag());
    // The task file keeps the login enciphered unless it is cleared.
    const std::string storedLogin = common::FetchParamValue(copy.Options().Text(), "pinfo");
    // Fresh options give the stored form of "no login". Equality therefore means the login was
    // cleared, and inequality that it is still in the file.
    EXPECT_EQ(storedLogin == taskmodel::TTaskOptions().ProtectedText(), c.cleared);
  }
  EXPECT_EQ(task.RegUser(), "管理员");
  EXPECT_TRUE(task.RegPasswordMatches("pw"));
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "task.ini"), sourceTaskIni);
}

TEST(TaskExportNames, NextGuidAndTargetFolder) {
  const struct {
    // Only the last two hex digits are counted up, and they come out in upper case: "0a" gives
    // "0B". FF becomes 00 without a carry, so the 44 before it stays. An empty text and bare
    // braces come back unchanged.
    const char *in, *out;
  } guids[] = {{"{0A1B2C3D-0000-1111-2222-33334444550a}", "{0A1B2C3D-0000-1111-2222-33334444550B}"},
               {"{0A1B2C3D-0000-1111-2222-3333444455FF}", "{0A1B2C3D-0000-1111-2222-333344445500}"},
               {"", ""},
               {"{}", "{}"}};
  for (const auto &c : guids)
    EXPECT_EQ(mt::NextGuid(c.in), c.out) << c.in;
  const struct {
    const char *in, *out;
  } folders[] = {{"d:\\t\\x", "d:\\t\\x.QRP"}, {" d:\\t\\y.qrp ", "d:\\t\\y.qrp"}};
  for (const auto &c : folders)
    EXPECT_EQ(mt::ExportTargetFolder(c.in), c.out) << c.in;
}

TEST_F(TaskExportTest, TheDialogRefusesAnExistingTaskAndMakesTheFolder) {
  testsupport::EnsureApplication("taskexport");
  std::vector<std::string> shown;
  // Both boxes write to one list, so the test sees every text whichever box the form uses.
  mt::TTaskExportBoxes boxes{[&](const std::string &t) { shown.push_back(t); },
                             [&](const std::string &t) { shown.push_back(t); }};
  mt::TFmTaskExportOption form(task.TaskCaption, boxes);
  EXPECT_FALSE(form.BitBtn1->isEnabled());
  EXPECT_FALSE(form.CheckBox1->isEnabled());
  form.NewTask->setChecked(true);
  EXPECT_TRUE(form.CheckBox1->isEnabled());
  // This is the source task's own folder, which exists: enough to enable the button, but Confirm
  // must refuse it.
  form.Edit1->setText(gbk::ToQString(fs::FromNative(folder.string())));
  EXPECT_TRUE(form.BitBtn1->isEnabled());
  ASSERT_TRUE(testsupport::SavePicture(form, "task_export_option"));

  form.Confirm();
  EXPECT_EQ(shown, std::vector<std::string>{"不能覆盖已经存在的任务！"});
  EXPECT_EQ(form.result(), QDialog::Rejected);

  form.Edit1->setText(gbk::ToQString(Target("Fresh")));
  form.Confirm();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // Confirm itself creates the folder, under the name with the extension added.
  EXPECT_TRUE(stdfs::is_directory(dir.path() / "Fresh.QRP"));
  EXPECT_FALSE(form.Derived());
  EXPECT_EQ(form.NewCaption(), "税收调查演示任务");
  EXPECT_FALSE(form.ClearRegistration());
  form.CheckBox1->setChecked(true);
  EXPECT_TRUE(form.ClearRegistration());
  // The box was ticked a moment ago, yet choosing the derived kind makes ClearRegistration answer
  // false, in line with the export ignoring it.
  form.Derive->setChecked(true);
  EXPECT_FALSE(form.ClearRegistration());
}

} // namespace taskexporttest
