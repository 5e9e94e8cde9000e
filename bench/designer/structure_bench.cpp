// A row inserted at the top of a sheet and deleted again, in a task of
// sixty sheets of 400 tagged formulas, with the tagged references of the
// whole task following their cells; beside it the runtime's shifting of
// the same 24,000 formulas by a row and back (ShiftFormulaRefs), what the
// runtime does to its formulas for the same edit. The ratio is ours over
// the runtime's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/designer/one_unit_task.h"
#include "bench/ratio_reporter.h"
#include "calc/compiler/formula_rewrite.h"
#include "calc/task/task_eval_context.h"
#include "designer/model/model_project.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;

std::string SheetName(int k) {
  return std::string("R") + (k < 10 ? "0" : "") + std::to_string(k);
}

// Every row reads the row above; every tenth row a row of another sheet.
struct TBenchTask {
  testsupport::TempDir dir;
  std::filesystem::path folder;
  calc::IFormulaErrorSink *sink = nullptr;
};

TBenchTask &BenchTask() {
  static TBenchTask built;
  if (!built.folder.empty())
    return built;
  BuiltTask task = benchdesigner::OneUnitTask("Rows");
  for (int k = 1; k <= 60; ++k) {
    BuiltReport sheet{SheetName(k), "表", taskmodel::rkFixed, {}, {}};
    for (int i = 0; i < 400; ++i) {
      std::string formula = i > 0 ? BuiltCellName(i - 1) + "+1" : "1";
      if (i % 10 == 5)
        formula += "+" + SheetName((k * 7 + i) % 60 + 1) + "->" + BuiltCellName((k * 13 + i) % 400);
      sheet.rows.push_back({"行", taskmodel::dtNumeric, 14, 2, formula});
    }
    task.reports.push_back(sheet);
  }
  built.folder = BuildTask(built.dir.path(), task);
  return built;
}

// The formulas of the designer's task with every cell reference tagged by
// its cell's id, as the design program holds them after opening.
void TagAll(designer::model::TRpProject &task) {
  for (int s = 0; s < task.SheetCount(); ++s) {
    taskmodel::TReport &report = task.Sheet(s)->Report();
    for (taskmodel::TDataCell *def : report.DataCells) {
      std::string tagged;
      std::size_t start = 0;
      const std::string &text = def->FormulaZz;
      while (start <= text.size() && !text.empty()) {
        const std::size_t plus = std::min(text.find('+', start), text.size());
        const std::string part = text.substr(start, plus - start);
        tagged += part;
        const std::size_t arrow = part.find("->");
        const taskmodel::TReport *owner =
            arrow == std::string::npos ? &report : report.SiblingReport(part.substr(0, arrow));
        const std::string cell = arrow == std::string::npos ? part : part.substr(arrow + 2);
        if (owner && !cell.empty() && cell[0] >= 'A' && cell[0] <= 'Z')
          tagged += calc::kCellIdTag + std::to_string(owner->CellIdOf(cell));
        if (plus < text.size())
          tagged += '+';
        start = plus + 1;
      }
      def->FormulaZz = tagged;
    }
  }
}

void BM_DesignerRowInsert(benchmark::State &state) {
  designer::model::TRpProject task;
  if (!task.OpenTask(0, fs::FromNative(BenchTask().folder.string()) + "\\")) {
    state.SkipWithError("the task did not open");
    return;
  }
  TagAll(task);
  designer::model::TRPdatagrid &grid = task.SheetByName("R01")->Grid();
  for (auto _ : state) {
    grid.InsertRow(1, true);
    grid.DeleteRows(1, 1);
  }
  // The formulas are as they were after the row went again.
  const std::string first = task.SheetByName("R01")->Grid().Cell(3, 2)->Data().Formula().zzexp;
  if (calc::StripFormulaCellIds(first) != "B2+1")
    state.SkipWithError(("moved formula " + first).c_str());
}
BENCHMARK(BM_DesignerRowInsert)->Unit(benchmark::kMillisecond);

void BM_RuntimeShiftFormulaRefs(benchmark::State &state) {
  testsupport::CalcTaskHost host(BenchTask().folder, nullptr);
  calc::TTaskFormulaTask formulas(*host.task);
  std::vector<std::pair<calc::TTaskFormulaReport *, std::string>> texts;
  for (int k = 1; k <= 60; ++k) {
    calc::TCalcReport &report = host.Report(SheetName(k));
    for (taskmodel::TDataCell *def : report.DataCells)
      texts.emplace_back(&formulas.Of(report), def->FormulaZz);
  }
  for (auto _ : state)
    for (const auto &[report, text] : texts) {
      const std::string down = calc::ShiftFormulaRefs(host.compiler, *report, "", text, true, 1, 0);
      benchmark::DoNotOptimize(
          calc::ShiftFormulaRefs(host.compiler, *report, "", down, true, -1, 0));
    }
}
BENCHMARK(BM_RuntimeShiftFormulaRefs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double runtime = reporter.Time("BM_RuntimeShiftFormulaRefs");
  if (runtime > 0)
    std::printf("row insert, designer/runtime: %.3f\n",
                reporter.Time("BM_DesignerRowInsert") / runtime);
  benchmark::Shutdown();
  return 0;
}
