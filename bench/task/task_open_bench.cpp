// Opening the parameters of a task of 200 reports beside reading the bytes
// of its TASK.PRJ: the opening must stay within three times the reading.
// The ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "share/api/task.h"

namespace {

constexpr int kReports = 200;

// A task folder whose TASK.PRJ lists 200 reports with a calculated item,
// a related task and a report group per ten reports, written by the
// task's own writer; removed at exit.
struct TaskFolder {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("task_open_bench_" + std::to_string(::getpid()) + ".QRP");
  std::string taskFile;
  TaskFolder() {
    std::filesystem::create_directories(folder);
    taskFile = fs::FromNative((folder / "TASK.PRJ").string());
    shareapi::TTask task;
    task.TaskName = "BENCH";
    task.TaskCaption = "二百张报表的任务";
    task.UnitReportName = "R0";
    task.UnitNameCell = "B2";
    for (int i = 0; i < kReports; ++i) {
      std::string name = "R" + std::to_string(i);
      task.DataReports.Add(name);
      shareapi::TCalcItem item;
      item.Name = "ZB" + std::to_string(i);
      item.Formula = name + "->A1+" + name + "->B2";
      item.Compiled = std::string("\x01") + name +
                      "\x01"
                      "A1"
                      "\x01"
                      "+";
      item.Group = "默认分组";
      task.CalcItems.push_back(item);
      if (i % 10 == 0) {
        task.RelatedTasks.Items.push_back({"{" + std::to_string(i) + "}", name, "任务\t1"});
        auto group = std::make_unique<shareapi::TRpfGroup>("分组" + std::to_string(i));
        group->Option(3)->Filter = {"[A1]>0", "\x01"
                                              "A1\x01"
                                              "0\x01>"};
        task.ReportGroups.push_back(std::move(group));
      }
    }
    for (int i = 0; i < 40; ++i)
      task.OptionText += "Key" + std::to_string(i) + "=value " + std::to_string(i) + ";";
    task.SaveToFile(taskFile);
  }
  ~TaskFolder() { std::filesystem::remove_all(folder); }
};

const TaskFolder &Folder() {
  static const TaskFolder folder;
  return folder;
}

void BM_ReadTaskFileBytes(benchmark::State &state) {
  const std::string &path = Folder().taskFile;
  for (auto _ : state)
    benchmark::DoNotOptimize(fs::ReadFile(path));
}

void BM_OpenTaskParameters(benchmark::State &state) {
  const std::string &path = Folder().taskFile;
  for (auto _ : state) {
    shareapi::TTask task;
    task.Open(path, false);
    benchmark::DoNotOptimize(task.DataReports.Count());
  }
}

} // namespace

BENCHMARK(BM_ReadTaskFileBytes)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_OpenTaskParameters)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Folder();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double read = reporter.Time("BM_ReadTaskFileBytes");
  double open = reporter.Time("BM_OpenTaskParameters");
  if (read > 0 && open > 0)
    std::printf("opening the parameters / reading the bytes: %.2f (limit 3)\n", open / read);
  return 0;
}
