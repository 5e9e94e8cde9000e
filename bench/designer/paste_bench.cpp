// Pasting a copied 200 x 60 block by structure onto a sheet built alike
// (the structure match of both sides, then each block copied by the copy
// mask) beside a plain loop copying the same cells on the model.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "designer/model/model_cell_services.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/exchange_buffer.h"
#include "designer/surface/sheet_surface.h"

namespace {

constexpr int kRows = 200;
constexpr int kCols = 60;

std::unique_ptr<designer::model::TRPForm> TextSheet(const char *code, const std::string &prefix) {
  auto sheet = designer::surface::BuildNewSheet(nullptr, code, 0, kRows, kCols, 20, 60);
  designer::model::TRPdatagrid &grid = sheet->Grid();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      grid.Cell(r, c)->MakeFixed(prefix + designer::model::CellNameOf(r, c), false);
  return sheet;
}

struct TBench {
  std::unique_ptr<designer::model::TRPForm> from = TextSheet("B1", "a");
  std::unique_ptr<designer::model::TRPForm> to = TextSheet("B2", "b");
  designer::surface::TDataExChangeBuf buffer;
  TBench() {
    from->Grid().SetSelection(1, kRows, 1, kCols);
    buffer.CopyFrom(from->Grid());
  }
};

TBench &Bench() {
  static TBench bench;
  return bench;
}

void BM_PasteByStructure(benchmark::State &state) {
  TBench &bench = Bench();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench.buffer.PasteStructureInto(bench.to->Grid(), 1, kCols, kRows, 1));
}
BENCHMARK(BM_PasteByStructure)->Unit(benchmark::kMillisecond);

void BM_PlainCellCopy(benchmark::State &state) {
  TBench &bench = Bench();
  designer::model::TRPdatagrid &grid = bench.to->Grid();
  for (auto _ : state) {
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c)
        designer::model::CopyCellParts(*grid.Cell(r, c), *bench.buffer.Cell(r, c),
                                       bench.buffer.CopyMask, false);
    benchmark::DoNotOptimize(grid.Cell(kRows, kCols));
  }
}
BENCHMARK(BM_PlainCellCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  Bench(); // both sheets and the held block made before any timing
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double plain = reporter.Time("BM_PlainCellCopy");
  if (plain > 0)
    std::printf("200 x 60 block pasted by structure/plain cell copy: %.3f\n",
                reporter.Time("BM_PasteByStructure") / plain);
  benchmark::Shutdown();
  return 0;
}
