// A second installation that the demo task reaches as a task package: the
// demo task (with an upgrade script) packed in "src", an empty default task
// folder "second", the installed tasks in a store of the test's own, and a
// load-task host whose questions answer from the fixture's flags and are
// kept.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/tasks/load_task.h"
#include "exchange/tasks/load_task_wizard.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace loadtasktest {

inline std::string SysPath(const std::filesystem::path &path) {
  return fs::FromNative(path.string());
}

class LoadTaskTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("loadtask");
    win::SetSettingsFolder(dir.file("config"));
    units::FreeTaskRegMgr();
    const samples::builder::BuiltTask demo = samples::builder::DemoTask();
    source = samples::builder::BuildTask(dir.path() / "src", demo);
    samples::builder::RegisterOwnUnit(source, demo.units.front());
    testsupport::WriteFileBytes(source / "_script" / "up.sct", "run");
    package = dir.path() / "send.QSK";
    Pack();
    second = dir.path() / "second";
    std::filesystem::create_directories(second);

    host.registry = &units::GetTaskRegMgr();
    host.loader = &loader;
    host.defaultTaskFolder = SysPath(second);
    host.openTaskFile = [this] { return openFile; };
    host.closeOpenTask = [this] {
      closed = true;
      openFile.clear();
    };
    host.ask = [this](const std::string &q) {
      asked.push_back(q);
      return yes;
    };
    host.inform = [this](const std::string &text) { told.push_back(text); };
    host.error = [this](const std::string &text) {
      if (!text.empty() && text != "cancel")
        told.push_back(text);
    };
    host.askUpdate = [this](const std::string &text, bool &keep, bool &noAudit) {
      asked.push_back(text);
      keep = keepAnalysis;
      noAudit = noMerge;
      return update;
    };
    host.confirm = [this](const exchange::tasks::TTaskPackageContents &contents) {
      seen.push_back(contents);
      return install;
    };
    host.registerTask = [this](const std::string &taskFile, bool) {
      exchange::tasks::RegisterTaskFileQuietly(taskFile, &loader);
      registered.push_back(taskFile);
      return true;
    };
    host.unregister.computerName = "PC2";
    host.settingsFile = SysPath(dir.path() / "submit.ini");
    host.openTask = [this](const std::string &taskFile) { registered.push_back(taskFile); };
  }
  void TearDown() override {
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }

  // Packs the source task as it now is.
  void Pack() {
    taskmodel::TTask task(&loader);
    task.OpenFolder(SysPath(source), true);
    guid = task.RegInfo.Guid;
    major = task.RegInfo.MainVersion;
    exchange::tasks::WriteTaskSendPackageFile(task, SysPath(package), nullptr,
                                              "isPublishAnalyser=false");
  }
  // Where a new task goes by default.
  std::filesystem::path Target() const { return second / source.filename(); }
  units::TRpTaskRegMgr &Registry() {
    units::GetTaskRegMgr().Reload();
    return units::GetTaskRegMgr();
  }
  // Lets the wizard's posted starts run.
  static void Settle() {
    for (int i = 0; i < 20; ++i)
      QCoreApplication::processEvents();
  }
  // The package installed as a new task in the default place, confirmed.
  void InstallHeadless() {
    exchange::tasks::TLoadTaskInfo info;
    info.packageFile = SysPath(package);
    ASSERT_EQ(exchange::tasks::CompareWithInstalledTask(info, host),
              exchange::tasks::TCompareOutcome::NewTask);
    ASSERT_TRUE(exchange::tasks::AcceptNewTaskFolder(
        info, host, exchange::tasks::ProposedNewTaskPath(info, host)));
    exchange::tasks::RunLoadTaskAction(info, host, nullptr, true);
  }
  // The task in the folder is installed here and opens as the demo task.
  void ExpectInstalled(const std::filesystem::path &folder) {
    units::TRpTaskRegMgr &registry = Registry();
    const int index = registry.IndexOf(guid, major);
    ASSERT_GE(index, 0);
    EXPECT_EQ(registry.GetItem(index).FileName, SysPath(folder / "TASK.PRJ"));
    taskmodel::TTask task(&loader);
    task.OpenFolder(SysPath(folder), true);
    EXPECT_EQ(task.RegInfo.Guid, guid);
    EXPECT_EQ(task.TaskCaption, "税收调查演示任务");
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "_script" / "up.sct"), "run");
  }

  testsupport::TempDir dir;
  std::filesystem::path source, package, second;
  std::string guid, major;
  taskmodel::TReportFileLoader loader;
  exchange::tasks::TLoadTaskWizardHost host;
  std::vector<std::string> asked, told, registered;
  std::vector<exchange::tasks::TTaskPackageContents> seen;
  bool yes = true, install = true, update = true, keepAnalysis = false, noMerge = false;
  bool closed = false;
  std::string openFile;
};

} // namespace loadtasktest
