// Retagging a sheet's formulas after its rows moved beside a fair peer: a
// sheet of 2,000 data cells whose formulas read the two cells above,
// opened by the designer (which tags them), every tagged formula led to
// its cells' current names; and the same formulas, untagged, compiled once
// each by the designer's compiler. Prints the ratio retag/compile.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/compiler/formula_rewrite.h"
#include "designer/formula/formula_service.h"
#include "designer/model/model_formula_tags.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kCells = 2000;

struct TRetagTask {
  testsupport::TempDir dir;
  designer::model::TRpProject task;
  designer::model::TRPForm *sheet = nullptr;
  std::vector<std::string> texts; // the formulas untagged, for the peer
};

// Made by main, so that it goes before the program's own statics.
TRetagTask *theTask = nullptr;

TRetagTask &RetagTask() {
  TRetagTask &built = *theTask;
  if (built.sheet)
    return built;
  using namespace samples::builder;
  BuiltTask task;
  task.name = "RETAG";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport big{"BIG", "大表", taskmodel::rkFixed, {}, {}};
  for (int i = 0; i < kCells; ++i) {
    // Cell B<i+2> reads B<i> and B<i+1>.
    const std::string formula =
        i < 2 ? std::string() : "B" + std::to_string(i) + "+B" + std::to_string(i + 1) + "*2";
    big.rows.push_back({"项目" + std::to_string(i), taskmodel::dtNumeric, 14, 2, formula});
  }
  big.autoSum = true;
  task.reports = {units, big};
  designer::formula::InstallFormulaService();
  const std::string folder = fs::FromNative(BuildTask(built.dir.path(), task).string()) + "\\";
  if (!built.task.OpenTask(0, folder))
    return built;
  built.sheet = built.task.SheetByName("BIG");
  for (const taskmodel::TDataCell *cell : built.sheet->Report().DataCells)
    if (!cell->FormulaZz.empty())
      built.texts.push_back(calc::StripFormulaCellIds(cell->FormulaZz));
  return built;
}

void BM_RetagSheetFormulas(benchmark::State &state) {
  TRetagTask &t = RetagTask();
  if (!t.sheet || t.texts.size() < kCells - 2) {
    state.SkipWithError("the task did not open");
    return;
  }
  for (auto _ : state)
    if (!designer::model::FollowCellTags(*t.sheet).empty())
      state.SkipWithError("a reference was lost");
}
BENCHMARK(BM_RetagSheetFormulas)->Unit(benchmark::kMillisecond);

void BM_CompileTheSameFormulasOnce(benchmark::State &state) {
  TRetagTask &t = RetagTask();
  if (!t.sheet) {
    state.SkipWithError("the task did not open");
    return;
  }
  std::unique_ptr<designer::model::IFormulaService> compiler =
      designer::formula::MakeProjectFormulaService(t.task);
  taskmodel::TReport &report = t.sheet->Report();
  for (auto _ : state)
    for (const std::string &text : t.texts)
      if (calc::IsFailedCompile(compiler->CompileFormula(report, "bench", text)))
        state.SkipWithError(text.c_str());
}
BENCHMARK(BM_CompileTheSameFormulasOnce)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TRetagTask task;
  theTask = &task;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double compile = reporter.Time("BM_CompileTheSameFormulasOnce");
  if (compile > 0)
    std::printf("retag/compile: %.3f\n", reporter.Time("BM_RetagSheetFormulas") / compile);
  benchmark::Shutdown();
  return 0;
}
