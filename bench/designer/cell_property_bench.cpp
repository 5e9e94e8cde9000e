// A changed font, data type and border applied to a 100 x 50 block of data
// cells by the cell property dialog's writer (the changed rows written into
// every cell, the borders by edge) beside a plain loop setting the same
// font, type and lines on the model. Each round flips between two fonts,
// types and line colours, so every round changes every cell. The reading
// of the block into the dialog's rows, and the writer inside its undo
// step, are timed beside them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/cell_property_items.h"
#include "designer/surface/sheet_surface.h"
#include "designer/surface/undo_kinds.h"
#include "taskmodel/undo/undo_framework.h"

namespace {

constexpr int kRows = 100;
constexpr int kCols = 50;

using designer::model::TRPForm;

std::unique_ptr<TRPForm> Sheet(const char *code) {
  auto sheet = designer::surface::BuildNewSheet(nullptr, code, 0, kRows + 1, kCols + 1, 20, 60);
  sheet->Grid().SetSelection(1, kRows, 1, kCols);
  return sheet;
}

struct TRound {
  const char *font;
  char letter;
  const char *typeName;
  taskmodel::TLineRecord line;
};
const TRound kRounds[] = {{"黑体", 'C', "字符串", {0x0000FF, 2, 0}},
                          {"宋体", 'N', "浮点型", {0xFF0000, 1, 0}}};

// The dialog's rows for the block with the changes typed in, as the
// clerk leaves them before confirming.
std::unique_ptr<designer::surface::TCellPropertyItems> ChangedRows(TRPForm &sheet,
                                                                   const TRound &r) {
  auto items = std::make_unique<designer::surface::TCellPropertyItems>(sheet);
  designer::surface::TCellPropertyRow *font = items->Find("Font");
  font->Value = std::string(r.font) + "  10";
  font->Changed = true;
  std::string type = r.typeName;
  items->ValueChanged("DataKind", type);
  for (int edge = designer::surface::beLeft; edge <= designer::surface::beInnerV; ++edge)
    items->Borders.SetLine(edge, r.line);
  return items;
}

// Confirming: the changed rows and the borders written into the block;
// with `undo` inside the dialog's undo step "表元属性", every cell of the
// block recorded whole, as the dialog confirms it.
void RunWriter(benchmark::State &state, const char *code, bool undo) {
  if (undo)
    designer::surface::RegisterDesignUndoKinds();
  auto sheet = Sheet(code);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto items = ChangedRows(*sheet, kRounds[round++ % 2]);
    state.ResumeTiming();
    if (undo)
      taskmodel::BeginUndoOperation(designer::surface::CellPropertyUndoText);
    items->ApplyAll();
    if (undo)
      taskmodel::EndUndoOperation(true);
    benchmark::DoNotOptimize(sheet->Grid().Cell(kRows, kCols));
  }
  taskmodel::GetUndoFactory().Clear();
}

void BM_DialogWriter(benchmark::State &state) {
  RunWriter(state, "B1", false);
}
BENCHMARK(BM_DialogWriter)->Unit(benchmark::kMillisecond);

// Shown beside the others, not part of the ratio.
void BM_DialogWriterWithUndo(benchmark::State &state) {
  RunWriter(state, "B4", true);
}
BENCHMARK(BM_DialogWriterWithUndo)->Unit(benchmark::kMillisecond);

// Opening: the block's cells read and compared into the rows (shown
// beside the others, not part of the ratio).
void BM_DialogRows(benchmark::State &state) {
  auto sheet = Sheet("B3");
  for (auto _ : state) {
    designer::surface::TCellPropertyItems items(*sheet);
    benchmark::DoNotOptimize(items.Rows.data());
  }
}
BENCHMARK(BM_DialogRows)->Unit(benchmark::kMillisecond);

void BM_PlainModelLoop(benchmark::State &state) {
  auto sheet = Sheet("B2");
  designer::model::TRPdatagrid &grid = sheet->Grid();
  int round = 0;
  for (auto _ : state) {
    const TRound &r = kRounds[round++ % 2];
    for (int row = 1; row <= kRows; ++row)
      for (int col = 1; col <= kCols; ++col) {
        designer::model::TRPCell &cell = *grid.Cell(row, col);
        cell.Layout().Font().Name = r.font;
        cell.Layout().Font().Size = 10;
        cell.SetDataKind(r.letter, true);
        cell.ApplyScheme();
        // What the dialog writes with a new type: no enumeration and no
        // code input.
        cell.Data().Def()->EnumInput = false;
        cell.Data().Def()->CodeBound = false;
        cell.LeftLine() = cell.RightLine() = cell.TopLine() = cell.BottomLine() = r.line;
      }
    benchmark::DoNotOptimize(grid.Cell(kRows, kCols));
  }
}
BENCHMARK(BM_PlainModelLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double plain = reporter.Time("BM_PlainModelLoop");
  if (plain > 0) {
    std::printf("font, type and border of a 100 x 50 block by the dialog/plain model loop: %.3f\n",
                reporter.Time("BM_DialogWriter") / plain);
    std::printf("the dialog's rows of that block read/plain model loop: %.3f\n",
                reporter.Time("BM_DialogRows") / plain);
    std::printf("the writer inside its undo step/plain model loop: %.3f\n",
                reporter.Time("BM_DialogWriterWithUndo") / plain);
  }
  reporter.PrintCpuRatio("BM_DialogWriter", "BM_PlainModelLoop");
  benchmark::Shutdown();
  return 0;
}
