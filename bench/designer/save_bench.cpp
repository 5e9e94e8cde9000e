// Saving a builder-made task of sixty sheets of 400 formula cells in the
// design program beside fair peers doing the same work:
// - its sheet files written by the design program (every sheet and
//   TASK.PRJ) beside writing the same files' bytes (aim within 3x);
// - the whole save (the checks with every formula compiled and ordered,
//   the cycle search, the writes) beside the runtime compiling the same
//   formulas and writing the same files (aim within 1.5x).
// The ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/designer/sixty_sheet_task.h"
#include "bench/ratio_reporter.h"
#include "designer/formula/formula_service.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "platform/fs/atomic_file.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/support/calc_task_host.h"

namespace {

struct BenchTask {
  benchdesigner::TSixtySheetFolder sixty{"designer_save_bench", true};
  std::string folder = sixty.folder;
  std::unique_ptr<designer::model::TRpProject> task;
  BenchTask() {
    designer::formula::InstallFormulaService();
    // A message would mean the save did not do its work.
    designer::model::TShellSeams seams;
    seams.ShowErrorBox = [](const std::string &text, const std::string &caption) {
      std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    };
    designer::model::SetShellSeams(seams);
    task = std::make_unique<designer::model::TRpProject>();
    if (!task->OpenTask(0, folder))
      std::fprintf(stderr, "the task did not open\n");
  }
};

BenchTask &Task() {
  static BenchTask task;
  return task;
}

void BM_WriteFileBytes(benchmark::State &state) {
  designer::model::TRpProject &task = *Task().task;
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back(task.TaskFilePath(), task.TaskFileBytes());
  for (int i = 0; i < task.SheetCount(); ++i)
    files.emplace_back(task.SheetFileName(task.SheetCode(i)), task.Sheet(i)->FileBytes());
  for (auto _ : state)
    for (const auto &[path, bytes] : files)
      fs::ReplaceFile(path, bytes);
}
BENCHMARK(BM_WriteFileBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DesignerWriteFiles(benchmark::State &state) {
  designer::model::TRpProject &task = *Task().task;
  for (auto _ : state) {
    task.WriteTaskFile();
    for (int i = 0; i < task.SheetCount(); ++i)
      task.Sheet(i)->SaveToFile(task.SheetFileName(task.SheetCode(i)));
  }
}
BENCHMARK(BM_DesignerWriteFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DesignerSaveTask(benchmark::State &state) {
  designer::model::TRpProject &task = *Task().task;
  for (auto _ : state) {
    // Every sheet checked and written, as after a forced save.
    task.Header.IsValid = false;
    task.SetAllSheetsModified(true);
    if (!task.SaveTask())
      state.SkipWithError("the save failed");
  }
}
BENCHMARK(BM_DesignerSaveTask)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RuntimeCompileAndWrite(benchmark::State &state) {
  testsupport::CalcTaskHost host(Task().sixty.built, nullptr);
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < host.task->DataReports.Count(); ++i)
    reports.push_back(taskmodel::FileReportOf(*host.task, host.task->DataReports.Name(i)));
  const std::string prj = Task().task->TaskFileBytes();
  for (auto _ : state) {
    for (taskmodel::TReport *report : reports) {
      for (taskmodel::TDataCell *cell : report->DataCells)
        if (!cell->FormulaZz.empty())
          cell->FormulaHz = host.compiler.CompileFormulaText(
              &host.calc->Adapter(*report), cell->Owner->CellName(), cell->FormulaZz);
      taskmodel::SaveReportToFile(*report, Task().folder + "_Reports\\" + report->Name + ".RPF");
    }
    fs::ReplaceFile(Task().task->TaskFilePath(), prj);
  }
}
BENCHMARK(BM_RuntimeCompileAndWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  Task();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double bytes = reporter.Time("BM_WriteFileBytes");
  const double files = reporter.Time("BM_DesignerWriteFiles");
  const double save = reporter.Time("BM_DesignerSaveTask");
  const double runtime = reporter.Time("BM_RuntimeCompileAndWrite");
  if (bytes > 0 && files > 0)
    std::printf("designer writing the files / writing their bytes: %.2f (aim 3)\n", files / bytes);
  if (runtime > 0 && save > 0)
    std::printf("designer saving the task / runtime compiling and writing: %.2f (aim 1.5)\n",
                save / runtime);
  return 0;
}
