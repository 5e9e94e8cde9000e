// A small task for the property dialogs' tests: the unit list XXB and the
// fixed report ZCB (rows 资产 and 负债, data cells B2 and B3), built and
// opened whole; SaveAndReopen writes the task and its reports and reads
// them into a fresh task.
#pragma once

#include <memory>
#include <string>

#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace proptest {

struct PropTask {
  testsupport::TempDir dir;
  std::string folder;
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
  PropTask() {
    testsupport::EnsureApplication("sheet_tests");
    samples::builder::BuiltTask built;
    built.name = "BAL";
    built.caption = "舍位";
    built.reports = {{"XXB", "单位", taskmodel::rkFixed, {{"单位名称", taskmodel::dtChar, 40, 0}}},
                     {"ZCB", "资产", taskmodel::rkFixed, {{"资产"}, {"负债"}}}};
    folder = fs::FromNative(samples::builder::BuildTask(dir.path(), built).string());
    Reopen();
  }
  void Reopen() {
    task.reset();
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(folder, true);
  }
  taskmodel::TReport &Report() { return *taskmodel::FileReportOf(*task, "ZCB"); }
  // Marks ZCB changed first, so that its file is written.
  void SaveAndReopen() {
    task->DataReports.Report(task->DataReports.IndexOf("ZCB"))->SetChanged(true);
    task->SaveTaskAndReports();
    Reopen();
  }
};

} // namespace proptest
