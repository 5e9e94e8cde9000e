// A task with two fixed analysis tables "FX1" and "FX2" (one amount
// each), built and opened in a folder of its own: one installation.
#pragma once

#include <filesystem>
#include <string>

#include "platform/fs/path.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/exchange/access_fixture.h"
#include "tests/support/calc_task_host.h"

namespace apktest {

class ApkSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &) override {}
};

// The access task with two analysis tables.
inline samples::builder::BuiltTask ApkTask() {
  samples::builder::BuiltTask task = exchangetest::AccessTask();
  for (const char *name : {"FX1", "FX2"}) {
    samples::builder::BuiltReport table{name, "分析", taskmodel::rkFormatCalc, {}, {}};
    table.rows.push_back({"合计", taskmodel::dtNumeric, 14, 2, "", ""});
    task.reports.push_back(table);
  }
  return task;
}

// One installation of the task: its own folder, opened.
struct ApkInstall {
  explicit ApkInstall(const std::filesystem::path &parent)
      : folder(samples::builder::BuildTask(parent, ApkTask())), host(folder, &sink),
        task(*host.task) {}
  std::string Path(const std::string &name) const {
    return fs::FromNative(folder.string()) + "\\" + name;
  }
  taskmodel::TReport &Report(const std::string &name) {
    return dynamic_cast<taskmodel::TFileTaskReport &>(*task.Reports().ReportByName(name)).Report();
  }
  std::filesystem::path folder;
  ApkSink sink;
  testsupport::CalcTaskHost host;
  taskmodel::TTask &task;
};

} // namespace apktest
