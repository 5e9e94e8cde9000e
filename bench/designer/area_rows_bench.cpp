// 100 rows inserted into a 200-row sheet holding 20 analysis areas, the
// areas following (growing by condition or indicator entries, or moving),
// and deleted again; beside the grid's own insert and delete of the same
// rows on the same sheet without areas.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/sheet_surface.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"

namespace {

constexpr int kRows = 200;
constexpr int kCols = 20;
constexpr int kAreas = 20;
constexpr int kInserted = 100;
constexpr int kAt = 50;

std::unique_ptr<designer::model::TRPForm> Sheet(const char *code, bool areas) {
  auto sheet = designer::surface::BuildNewSheet(nullptr, code, 0, kRows, kCols, 20, 60);
  if (!areas)
    return sheet;
  taskmodel::TReport &report = sheet->Report();
  for (int i = 0; i < kAreas; ++i) {
    // Half cross the insert row (conditions by row or indicators by row),
    // half lie below it and only move.
    auto &area =
        *report.AnalysisAreas.emplace_back(std::make_unique<taskmodel::TFXQ>(&report, nullptr));
    const int top = i % 2 == 0 ? kAt - 10 + i / 2 : kAt + 20 + i * 5;
    const int bottom = top + 20;
    area.RowisCondition = i % 4 < 2;
    area.FxqRect = {1 + i % 10, top, 5 + i % 10, bottom};
    for (int line = top; line <= bottom; ++line) {
      if (area.RowisCondition) {
        area.CalcConditions.Add("A" + std::to_string(line) + ">0");
      } else {
        area.Zbs.push_back(std::make_unique<taskmodel::TFxqZb>());
        area.Zbs.back()->zbname = "Z" + std::to_string(line);
      }
    }
  }
  return sheet;
}

void InsertAndDelete(benchmark::State &state, bool areas) {
  auto sheet = Sheet(areas ? "B1" : "B2", areas);
  designer::model::TRPdatagrid &grid = sheet->Grid();
  for (auto _ : state) {
    grid.InsertRows(kAt, kInserted, true);
    grid.DeleteRows(kAt, kInserted);
    benchmark::DoNotOptimize(grid.Rows());
  }
}

void BM_InsertWithAreas(benchmark::State &state) {
  InsertAndDelete(state, true);
}
BENCHMARK(BM_InsertWithAreas)->Unit(benchmark::kMillisecond);

void BM_GridInsert(benchmark::State &state) {
  InsertAndDelete(state, false);
}
BENCHMARK(BM_GridInsert)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double plain = reporter.Time("BM_GridInsert");
  if (plain > 0)
    std::printf("100 rows inserted and deleted with 20 analysis areas/the grid alone: %.3f\n",
                reporter.Time("BM_InsertWithAreas") / plain);
  benchmark::Shutdown();
  return 0;
}
