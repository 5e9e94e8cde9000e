// Storing an analysis area beside a fair peer: an area of 500 indicators
// by 50 conditions checked (each indicator judged as a cell reference or
// compiled, each condition compiled as a logical) and written into the
// area, and the same indicator and condition formulas compiled by the
// runtime's compiler alone. Prints the ratio designer/runtime.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/designer/analysis_sheet_host.h"
#include "bench/ratio_reporter.h"
#include "calc/compiler/formula_compiler.h"
#include "designer/formula/area_definition.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kIndicators = 500;
constexpr int kConditions = 50;

struct TAreaTask : designerbench::TAnalysisSheetHost {
  std::vector<designer::formula::TAreaIndicatorRow> indicators;
  std::vector<designer::formula::TAreaConditionRow> conditions;
};

// Both benchmarks draw on these 500 indicators and 50 conditions, so any change to the mix here
// shifts both sides of the ratio together.
void BuildAreaTask(TAreaTask &t) {
  designerbench::BuildAnalysisSheetHost(t, "STORE", kConditions, kIndicators);
  for (int r = 0; r < kConditions; ++r)
    for (int c = 0; c < kIndicators; ++c) {
      taskmodel::TDataCell *cell = t.sheet->CellAt(r, c)->MainCell()->DataCell();
      cell->DataType = taskmodel::dtNumeric;
      cell->Len = 16;
      cell->Dec = 2;
    }
  t.sheet->AfterLoad();
  for (int i = 0; i < kIndicators; ++i) {
    // The reference cycles through FIX->B2 to FIX->B5, and i % 3 picks the shape around it: a bare
    // cell, a product with a sum, or a rounded quotient. For i = 7 the cell is B5 and the shape is
    // the second, giving FIX->B5*7+FIX->B3.
    const std::string cell = "FIX->B" + std::to_string(2 + i % 4);
    std::string text;
    switch (i % 3) {
    case 0:
      text = cell;
      break;
    case 1:
      text = cell + "*" + std::to_string(i) + "+FIX->B3";
      break;
    default:
      text = "ROUND(" + cell + "/(FIX->B4+1),2)";
      break;
    }
    // Odd indicators carry the third field, and every fifth one carries a condition of its own, so
    // 100 of the 500 rows add a second formula to compile.
    t.indicators.push_back({"", text, i % 2 ? "平均值" : "", i % 5 ? "" : "FIX->B2>0"});
  }
  for (int j = 0; j < kConditions; ++j)
    t.conditions.push_back({"", "FIX->B3>" + std::to_string(j)});
}

// The host pointer doubles as the "already built" mark. Both benchmarks call this before their
// timing loops, so the building stays out of the measured time.
TAreaTask &AreaTask() {
  static TAreaTask built;
  if (!built.host)
    BuildAreaTask(built);
  return built;
}

void BM_DesignerAreaStore(benchmark::State &state) {
  TAreaTask &t = AreaTask();
  designer::formula::TDesignCompiler compiler(*t.host->task, &t.sink);
  designer::formula::TAreaDefinition definition(compiler, *t.sheet);
  definition.ObjectSheet = &t.host->Report("UL");
  definition.Indicators = t.indicators;
  definition.Conditions = t.conditions;
  for (auto _ : state) {
    // Validation runs inside the loop because checking the formulas is part of the work being
    // measured. After a failure the explicit break is needed, since SkipWithError records the
    // error but does not leave the loop.
    if (!definition.Validate()) {
      state.SkipWithError(t.sink.Messages.back().c_str());
      break;
    }
    // A new area for each pass keeps the rows stored by one pass from being carried into the next.
    taskmodel::TFXQ area(t.sheet.get(), t.host->task.get());
    area.FxqRect = {1, 1, 1, 1};
    definition.StoreInto(area);
    benchmark::DoNotOptimize(area.Zbs.size());
  }
}
BENCHMARK(BM_DesignerAreaStore)->Unit(benchmark::kMillisecond);

void BM_RuntimeCompileOfTheSameFormulas(benchmark::State &state) {
  TAreaTask &t = AreaTask();
  taskmodel::TReport &source = *taskmodel::FileReportOf(*t.host->task, "UL");
  std::vector<std::string> texts;
  for (const auto &row : t.indicators) {
    texts.push_back(row.Formula);
    // Empty conditions are left out, so the list holds 500 indicator formulas, 100 indicator
    // conditions and 50 area conditions, 650 texts in all.
    if (!row.Condition.empty())
      texts.push_back(row.Condition);
  }
  for (const auto &row : t.conditions)
    texts.push_back(row.Formula);
  for (auto _ : state)
    for (const std::string &text : texts)
      if (calc::IsFailedCompile(t.host->calc->CompileQuiet(source, text, text)))
        state.SkipWithError(text.c_str());
}
BENCHMARK(BM_RuntimeCompileOfTheSameFormulas)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double runtime = reporter.Time("BM_RuntimeCompileOfTheSameFormulas");
  // The division is made only when a positive runtime was recorded, so no ratio appears without a
  // usable divisor.
  if (runtime > 0)
    std::printf("designer area store/runtime compile: %.3f\n",
                reporter.Time("BM_DesignerAreaStore") / runtime);
  benchmark::Shutdown();
  return 0;
}
