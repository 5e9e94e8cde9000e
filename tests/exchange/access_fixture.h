// A builder-made task for the access interfaces: a unit list report and
// table, a fixed
// report with a number, a GBK text and a memo, and a variable-length
// report; a summary unit over two enterprises; two periods, with nulls.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "exchange/access/net_task.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/shared_task.h"
#include "tests/support/temp_dir.h"

namespace exchangetest {

inline constexpr const char *AccessPeriod1 = "202401--";
inline constexpr const char *AccessPeriod2 = "202402--";

inline samples::builder::BuiltTask AccessTask(std::vector<samples::builder::BuiltUnit> units = {}) {
  samples::builder::BuiltTask task;
  task.name = "ACCESS";
  task.caption = "交换测试";
  task.reports = {
      {"DWXX",
       "单位信息",
       taskmodel::rkFixed,
       {{"单位名称", taskmodel::dtChar, 40, 0, "", ""},
        {"负责人", taskmodel::dtChar, 10, 0, "", ""}},
       {}},
      {"ZB",
       "收支表",
       taskmodel::rkFixed,
       {{"收入", taskmodel::dtNumeric, 14, 2, "", ""},
        {"备注", taskmodel::dtChar, 20, 0, "", ""},
        {"说明", taskmodel::dtMemo, 10, 0, "", ""}},
       {}},
      {"MX",
       "纳税明细",
       taskmodel::rkPlanar,
       {{"纳税人", taskmodel::dtChar, 20, 0, "", ""},
        {"税额", taskmodel::dtNumeric, 14, 2, "", ""}},
       {}},
  };
  task.units = units.empty()
                   ? std::vector<samples::builder::BuiltUnit>{{"9000", "汇总局", "", "9"},
                                                              {"0001", "甲厂", "9000", "0"},
                                                              {"0002", "乙厂", "9000", "0"}}
                   : units;
  task.userList = true;
  task.periods = {AccessPeriod1, AccessPeriod2};
  task.values = [](const samples::builder::BuiltReport &report,
                   const samples::builder::BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    if (report.name == "DWXX")
      return {unit.name, unit.code == "0001" ? "张三" : ""};
    if (report.name != "ZB" || bbq != AccessPeriod1)
      return {};
    if (unit.code == "0001")
      return {"100.5", "甲的备注", "长说明：第一行"};
    return {"", "", ""}; // a record of nulls
  };
  task.planarRows = [](const samples::builder::BuiltReport &,
                       const samples::builder::BuiltUnit &unit,
                       const std::string &bbq) -> std::vector<std::vector<std::string>> {
    if (unit.code != "0001" || bbq != AccessPeriod1)
      return {};
    return {{"纳税人甲", "10"}, {"纳税人乙", "20"}, {"纳税人丙", "30"}};
  };
  return task;
}

// The built task opened with its reports, in the main data set.
class AccessSession {
public:
  explicit AccessSession(const samples::builder::BuiltTask &spec)
      : folder(samples::builder::BuildTask(dir.path(), spec)) {
    Open();
  }
  // A layout given a shared name is built once per test program and copied.
  AccessSession(const samples::builder::BuiltTask &spec, const std::string &sharedAs)
      : folder(testsupport::CopyOfSharedTask(dir.path(), spec, sharedAs)) {
    Open();
  }
  void Open() {
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
    task->DataSets().SelectDataSet(taskmodel::MainDataSetName);
    task->Context().CurrentBbq = AccessPeriod1;
  }
  exchange::ITask &Access() { return exchange::TaskAccessOf(*task); }
  // The folder of a report's main table, below the task folder.
  std::string TableFolderOf(const std::string &report) {
    auto *file = dynamic_cast<taskmodel::TFileTaskReport *>(task->Reports().ReportByName(report));
    std::string path = file->Table()->Table().FileName();
    path = path.substr(task->Paths().TaskFolder().size());
    return path.substr(0, path.rfind('\\'));
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
};

} // namespace exchangetest
