// One step of 1,000 cell edits on a designer sheet (each cell recorded and
// its colour changed, as a fill does) undone and redone through the
// designer's undo steps, beside making the same edits with their undo
// records. The ratios are undo and redo together, and one of them, over
// making the edits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/ratio_reporter.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/sheet_surface.h"
#include "designer/surface/undo_kinds.h"
#include "taskmodel/undo/undo_framework.h"

namespace {

constexpr int kCells = 1000;

designer::model::TRPForm &BenchSheet() {
  static std::unique_ptr<designer::model::TRPForm> sheet = [] {
    auto made = designer::surface::BuildNewSheet(nullptr, "B1", 0, kCells / 10, 10, 20, 60);
    designer::surface::RegisterDesignUndoKinds();
    return made;
  }();
  return *sheet;
}

void MakeEdits(designer::model::TRPForm &sheet, int colour) {
  taskmodel::BeginUndoOperation("表元属性");
  designer::model::TRPdatagrid &grid = sheet.Grid();
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c) {
      designer::model::TRPCell &cell = *grid.Cell(r, c);
      cell.RecordUndo();
      cell.Layout().SetBkColor(colour + r * 16 + c);
    }
  taskmodel::EndUndoOperation(true);
}

void BM_MakeCellEdits(benchmark::State &state) {
  designer::model::TRPForm &sheet = BenchSheet();
  int colour = 0;
  for (auto _ : state)
    MakeEdits(sheet, colour += 7);
  taskmodel::GetUndoFactory().Clear();
}
BENCHMARK(BM_MakeCellEdits)->Unit(benchmark::kMillisecond);

void BM_UndoRedoCellEdits(benchmark::State &state) {
  designer::model::TRPForm &sheet = BenchSheet();
  taskmodel::GetUndoFactory().Clear();
  MakeEdits(sheet, 3);
  for (auto _ : state) {
    designer::surface::UndoSteps(1, nullptr);
    designer::surface::RedoSteps(1, nullptr);
  }
  taskmodel::GetUndoFactory().Clear();
}
BENCHMARK(BM_UndoRedoCellEdits)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double making = reporter.Time("BM_MakeCellEdits");
  if (making > 0) {
    const double both = reporter.Time("BM_UndoRedoCellEdits");
    std::printf("1,000 cell edits, undone and redone/made: %.3f\n", both / making);
    std::printf("1,000 cell edits, undone or redone/made: %.3f\n", both / 2 / making);
  }
  benchmark::Shutdown();
  return 0;
}
