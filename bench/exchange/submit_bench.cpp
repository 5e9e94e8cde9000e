// The submit wizard's folder way for 20,000 units of a task of ten
// reports (the unit list, eight fixed reports and a variable-length table
// of two rows a unit): the pages' checks answered, the period's package
// written to the folder and the task's log kept, beside the version 1.0
// packer alone writing the same units' package (the package bench's
// version 1.0 row: the same task, units and values). The whole way should
// take at most one and a half times the packing; the ratio is printed after
// the runs, by wall time and by the CPU time of all the process's threads
// (both sides deflate on a second thread).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/exchange/scaled_units.h"
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "common/system/secret_store.h"
#include "exchange/access/net_task.h"
#include "exchange/access/task_access.h"
#include "exchange/packages/package10.h"
#include "exchange/wizards/submit_core.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"

namespace {

constexpr int kUnits = 20000;
constexpr int kCells = 10;
constexpr const char *kBbq = "202401--";

struct Bench {
  std::string folder = benchfolder::BenchFolder("/tmp/submit-bench-XXXXXX");
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
  std::vector<int> records;

  Bench() {
    common::system::SetSecretStorePath(folder + "/secrets");
    auto built = samples::builder::BuildTask(
        folder + "/task", benchexchange::TenReportTask("SUBMITBENCH", kUnits, kCells, kBbq));
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(built.string()), true);
    task->DataSets().SelectDataSet(taskmodel::MainDataSetName);
    task->Context().CurrentBbq = kBbq;
    // A unit of the list submits every unit below it, failing ones too.
    exchange::ITask &access = exchange::TaskAccessOf(*task);
    access.SetOwnUserId("U000000");
    access.SetRegisterType(0);
    task->Options().Option.UpLoadErrUserMode = 2;
    task->Context().CurrentUnitId = "U000000";
    task->Context().CurrentBtype = "0";
    exchange::IRpReportData *units = access.GetUnitReport()->GetData();
    for (bool more = units->First(); more; more = units->Next())
      records.push_back(units->GetRecNo());
  }
};

Bench &TheBench() {
  static Bench bench;
  return bench;
}

// The wizard's pages with every unit and the one period, then its run to
// a folder emptied before.
void BM_WizardFolderWay(benchmark::State &state) {
  Bench &bench = TheBench();
  const std::string out = bench.folder + "/out";
  int files = 0;
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    state.ResumeTiming();
    exchange::wizards::TSubmitQuestions asked;
    asked.AskWithButtons = [](const std::string &, const std::vector<std::string> &, bool &) {
      return 1;
    };
    asked.AskYesNo = [](const std::string &, const std::string &) { return true; };
    exchange::wizards::TSubmitWizardCore core(*bench.task, exchange::wizards::TSubmitEnvironment{},
                                              asked, false);
    if (!core.Startup()) {
      state.SkipWithError("the wizard did not start");
      return;
    }
    core.FirstNext(3);
    core.WayNext(0);
    core.PeriodsNext({kBbq}, 0);
    core.PrepareFolder();
    // One period: the path names the package in its folder.
    core.RunFolder(fs::FromNative(out + "/BENCH.PAT"));
    state.PauseTiming();
    files = 0;
    if (std::filesystem::exists(out))
      for (const auto &entry : std::filesystem::directory_iterator(out))
        if (entry.is_regular_file() && entry.file_size() > 0) {
          ++files;
          bytes = static_cast<double>(entry.file_size());
        }
    state.ResumeTiming();
  }
  if (files != 1)
    state.SkipWithError("the wizard wrote no package");
  state.counters["bytes"] = bytes;
}

void BM_PackAlone(benchmark::State &state) {
  Bench &bench = TheBench();
  const std::string file = fs::FromNative(bench.folder + "/ALONE.PAT");
  for (auto _ : state) {
    exchange::packages::TPackage10Writer writer;
    writer.Task = &exchange::TaskAccessOf(*bench.task);
    benchmark::DoNotOptimize(writer.Write(file, bench.records));
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(fs::ToNative(file)));
}

} // namespace

BENCHMARK(BM_WizardFolderWay)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_PackAlone)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TheBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double way = reporter.Time("BM_WizardFolderWay");
  const double pack = reporter.Time("BM_PackAlone");
  const double wayCpu = reporter.CpuTime("BM_WizardFolderWay");
  const double packCpu = reporter.CpuTime("BM_PackAlone");
  if (way > 0 && pack > 0)
    std::printf("the submit wizard's folder way for 20,000 units / packing them alone: %.2f "
                "(aim 1.5); the way %.0f ms, packing %.0f ms; by CPU %.2f (%.0f ms, %.0f ms)\n",
                way / pack, way, pack, packCpu > 0 ? wayCpu / packCpu : 0.0, wayCpu, packCpu);
  TheBench().task.reset();
  common::system::SetSecretStorePath("");
  return 0;
}
