// What the tests of the send-task and publish-to-server wizards share:
// paths in the system's form, the texts boxes showed, pressing a box's
// button, and unpacking a sent package as another installation does.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <string>

#include "exchange/tasks/task_send_package.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/scripted_dialogs.h"

namespace taskwizardtest {

inline std::string SysPath(const std::filesystem::path &path) {
  return fs::FromNative(path.string());
}

inline std::string Shown(const QString &text) {
  return gbk::FromQString(text);
}

inline testsupport::TScriptedDialogs::Answer Press(QMessageBox::StandardButton button) {
  return [button](QDialog &box) { static_cast<QMessageBox &>(box).button(button)->click(); };
}

// The package unpacks into the folder (the user confirming its contents)
// and opens there as the same task.
inline void ExpectOpensAsTheTask(const std::string &package, const std::filesystem::path &target,
                                 const taskmodel::TTask &task) {
  exchange::tasks::TTaskPackageExtractOptions options;
  options.confirm = [](const exchange::tasks::TTaskPackageContents &) { return true; };
  ASSERT_TRUE(exchange::tasks::ExtractTaskPackageFile(package, nullptr, SysPath(target), options));
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask copy{&loader};
  copy.OpenFolder(SysPath(target), true);
  EXPECT_EQ(copy.TaskCaption, task.TaskCaption);
  EXPECT_EQ(copy.RegInfo.Guid, task.RegInfo.Guid);
  EXPECT_EQ(copy.DataReports.Count(), task.DataReports.Count());
}

} // namespace taskwizardtest
