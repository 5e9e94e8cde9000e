// Opening a task of 100 reports of 400 cells each beside reading the bytes
// of its files: the opening must stay within three times the reading. The
// ratio, of the time a user waits, is printed after the runs. The task reads
// and frees its reports on several threads: the CPU column of the opening
// counts them all.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kReports = 100;
constexpr int kRows = 21; // a label row and 20 rows of 20 data cells
constexpr int kCols = 20;

class NoTask : public taskmodel::IReportTask {
public:
  std::string UnitReportName() const override { return "R0"; }
  taskmodel::TReport *ReportByName(std::string_view) const override { return nullptr; }
};

// Report files written by the system's own writer: a caption row of
// labels, then integer, numeric, character and date cells, some with
// formulas, notes and prefixes. Removed at exit.
struct TaskFolder {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("report_file_bench_" + std::to_string(::getpid()) + ".QRP");
  std::string taskFile;
  std::vector<std::string> reportFiles;

  TaskFolder() {
    std::filesystem::create_directories(folder / "_Reports");
    taskFile = fs::FromNative((folder / "TASK.PRJ").string());
    taskmodel::TTask task;
    task.TaskName = "BENCH";
    task.TaskCaption = "一百张报表的任务";
    task.UnitReportName = "R0";
    task.UnitNameCell = "B2";
    NoTask noTask;
    for (int i = 0; i < kReports; ++i) {
      std::string name = "R" + std::to_string(i);
      task.DataReports.Add(name);
      taskmodel::TReport report(&noTask);
      report.Name = name;
      report.DetailName = "报表" + std::to_string(i);
      report.SetGridSize(kRows, kCols);
      for (int c = 0; c < kCols; ++c)
        report.CellAt(0, c)->MainCell()->SetLabelText("栏目" + std::to_string(c));
      int id = 0;
      for (int r = 1; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
          taskmodel::TDataCell *cell = report.CellAt(r, c)->MainCell()->DataCell();
          cell->Id = ++id;
          cell->DataType = static_cast<std::uint8_t>(c % 5 == 4 ? 4 : c % 4);
          cell->Len = 12;
          cell->Dec = 2;
          if (c % 3 == 0) {
            cell->FormulaZz = "[A" + std::to_string(r) + "]+1";
            cell->FormulaHz = "N\x01"
                              "A1\x01"
                              "1\x01+";
          }
          if (c % 7 == 0)
            cell->DetailName = "第" + std::to_string(r) + "行";
        }
      report.AfterLoad();
      std::string path = fs::FromNative((folder / "_Reports" / (name + ".RPF")).string());
      taskmodel::SaveReportToFile(report, path);
      reportFiles.push_back(path);
    }
    task.SaveToFile(taskFile);
  }
  ~TaskFolder() { std::filesystem::remove_all(folder); }
};

const TaskFolder &Folder() {
  static const TaskFolder folder;
  return folder;
}

void BM_ReadTaskFilesBytes(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(fs::ReadFile(Folder().taskFile));
    for (const std::string &path : Folder().reportFiles)
      benchmark::DoNotOptimize(fs::ReadFile(path));
  }
}

void BM_OpenTaskWithReports(benchmark::State &state) {
  taskmodel::TReportFileLoader loader;
  for (auto _ : state) {
    taskmodel::TTask task(&loader);
    task.Open(Folder().taskFile, true);
    benchmark::DoNotOptimize(task.DataReports.Count());
  }
}

} // namespace

BENCHMARK(BM_ReadTaskFilesBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenTaskWithReports)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Folder();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double read = reporter.Time("BM_ReadTaskFilesBytes");
  double open = reporter.Time("BM_OpenTaskWithReports");
  if (read > 0 && open > 0)
    std::printf("opening the task with its reports / reading the bytes: %.2f (limit 3)\n",
                open / read);
  return 0;
}
