// A sequence fill of 254 cells as one undo step beside setting the same
// texts on the model's cells without undo.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/series_fill.h"
#include "designer/surface/sheet_surface.h"
#include "designer/surface/undo_kinds.h"
#include "taskmodel/undo/undo_framework.h"

namespace {

// Both benchmarks write numbered texts into column 1 of one shared sheet, which is built on first
// use and kept for the process. FillSequence gets the sheet but no range, so the selection made
// while building it must span the same rows that the plain loop writes. After the runs, main looks
// up the two times by benchmark name and prints the fill's time over the plain one's.
constexpr int kCells = 254;

designer::model::TRPForm &BenchSheet() {
  static std::unique_ptr<designer::model::TRPForm> sheet = [] {
    auto made = designer::surface::BuildNewSheet(nullptr, "B1", 0, kCells, 2, 20, 60);
    designer::surface::RegisterDesignUndoKinds();
    for (int r = 1; r <= kCells; ++r)
      made->Grid().Cell(r, 1)->MakeFixed("", false);
    made->Grid().SetSelection(1, kCells, 1, 1);
    return made;
  }();
  return *sheet;
}

void BM_SequenceFill(benchmark::State &state) {
  designer::model::TRPForm &sheet = BenchSheet();
  designer::surface::TSequenceFill fill;
  fill.Prefix = "第";
  fill.Suffix = "项";
  for (auto _ : state) {
    // Consecutive passes start from different numbers, so a pass does not just write again what
    // the one before it left.
    fill.Start = fill.Start == 1 ? 2 : 1;
    benchmark::DoNotOptimize(designer::surface::FillSequence(sheet, fill).Filled);
  }
  // The undo records outlive the sheet reference and this function, so they are dropped here,
  // after the timed loop.
  taskmodel::GetUndoFactory().Clear();
}
BENCHMARK(BM_SequenceFill)->Unit(benchmark::kMicrosecond);

void BM_SetTexts(benchmark::State &state) {
  designer::model::TRPForm &sheet = BenchSheet();
  int start = 1;
  for (auto _ : state) {
    // The first pass starts at 2 and gives rows 1 to 254 the numbers 2 to 255; the next gives them
    // 1 to 254.
    start = start == 1 ? 2 : 1;
    for (int r = 1; r <= kCells; ++r)
      sheet.Grid().Cell(r, 1)->MakeFixed("第" + std::to_string(start + r - 1) + "项", false);
  }
}
BENCHMARK(BM_SetTexts)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double plain = reporter.Time("BM_SetTexts");
  if (plain > 0)
    std::printf("sequence fill of 254 cells with undo/setting the texts: %.3f\n",
                reporter.Time("BM_SequenceFill") / plain);
  reporter.PrintCpuRatio("BM_SequenceFill", "BM_SetTexts");
  benchmark::Shutdown();
  return 0;
}
