// Opening a builder-made task of 60 sheets of 400 data cells (and its unit
// list) into the design program's model (TRpProject.OpenTask: TASK.PRJ,
// the registration and every sheet with its grid), beside reading the
// bytes of the same files, and beside the runtime opening the same task
// whole (its reports read by the runtime's loader). The ratios are printed after the runs with
// their aims: within 3x the reading and 1.2x the runtime.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/designer/sixty_sheet_task.h"
#include "bench/ratio_reporter.h"
#include "designer/model/model_project.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

struct BenchTask {
  benchdesigner::TSixtySheetFolder sixty{"designer_open_bench", false};
  std::string folder = sixty.folder;
  std::vector<std::string> files;
  BenchTask() {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(sixty.built))
      if (entry.is_regular_file())
        files.push_back(fs::FromNative(entry.path().string()));
    // The model writes the registration's identity at the first opening.
    designer::model::TRpProject first;
    first.OpenTask(0, folder);
  }
};

BenchTask &Task() {
  static BenchTask task;
  return task;
}

void BM_ReadTaskBytes(benchmark::State &state) {
  for (auto _ : state) {
    std::size_t size = 0;
    for (const std::string &file : Task().files)
      if (file.size() > 4 && (file.ends_with(".RPF") || file.ends_with(".PRJ")))
        size += fs::ReadFile(file).value_or(std::string()).size();
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(BM_ReadTaskBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DesignerOpenTask(benchmark::State &state) {
  for (auto _ : state) {
    designer::model::TRpProject task;
    if (!task.OpenTask(0, Task().folder))
      state.SkipWithError("not opened");
    benchmark::DoNotOptimize(task.SheetCount());
  }
}
BENCHMARK(BM_DesignerOpenTask)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RuntimeOpenTask(benchmark::State &state) {
  taskmodel::TReportFileLoader loader;
  for (auto _ : state) {
    taskmodel::TTask task(&loader);
    task.OpenFolder(Task().folder, true);
    benchmark::DoNotOptimize(task.DataReports.Count());
  }
}
BENCHMARK(BM_RuntimeOpenTask)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  Task();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double read = reporter.Time("BM_ReadTaskBytes");
  const double design = reporter.Time("BM_DesignerOpenTask");
  const double runtime = reporter.Time("BM_RuntimeOpenTask");
  if (read > 0 && design > 0)
    std::printf("designer opening / reading the files' bytes: %.2f (aim 3)\n", design / read);
  if (runtime > 0 && design > 0)
    std::printf("designer opening / runtime opening: %.2f (aim 1.2)\n", design / runtime);
  return 0;
}
