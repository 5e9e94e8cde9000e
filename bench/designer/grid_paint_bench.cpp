// Painting a 300 x 60 designer sheet of merged blocks (two rows by two
// columns each, a fixed text in the first column, data cells showing
// their types) through the model's painter, beside the runtime's sheet
// painter painting the same report with those texts as its values. Both paint the whole
// sheet offscreen. Prints the ratio (aim 1.2 or less).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

#include "bench/designer/qt_ratio_main.h"
#include "designer/model/model_grid_paint.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/cells/data_cell.h"

namespace {

constexpr int kRows = 300;
constexpr int kCols = 60;

struct TPaintedSheet {
  designer::model::TRpProject task;
  std::unique_ptr<designer::model::TRPForm> sheet;
  QImage image{1600, 1000, QImage::Format_RGB32};
  taskmodel::TRect clip;
  TPaintedSheet() {
    using namespace designer::model;
    sheet = task.NewSheet("B1", skBasic, kRows, kCols, 22, 72);
    TRPdatagrid &grid = sheet->Grid();
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c)
        grid.Cell(r, c)->SetEdges(static_cast<std::uint8_t>((c % 2 == 1 ? edLeft : edRight) |
                                                            (r % 2 == 1 ? edTop : edBottom)));
    sheet->Report().AfterLoad();
    for (int r = 1; r <= kRows; r += 2)
      for (int c = 1; c <= kCols; c += 2) {
        TRPCell &cell = *grid.Cell(r, c);
        if (c == 1)
          cell.MakeFixed("第" + std::to_string(r) + "行项目", false);
        else
          cell.Data().Def()->ValueText = cell.Data().TypeText(); // the same texts for both
      }
    sheet->DisplayMode = dmType;
    const taskmodel::TRect gridRect = grid.GridRect();
    clip = {0, 0, gridRect.Right + 1, gridRect.Bottom + 1};
  }
};

TPaintedSheet &TheSheet() {
  static TPaintedSheet sheet;
  return sheet;
}

void BM_DesignerGridPaint(benchmark::State &state) {
  TPaintedSheet &s = TheSheet();
  for (auto _ : state) {
    QPainter painter(&s.image);
    designer::model::PaintGrid(painter, s.sheet->Grid(), s.clip);
  }
}
BENCHMARK(BM_DesignerGridPaint)->Unit(benchmark::kMillisecond);

void BM_RuntimeSheetPaint(benchmark::State &state) {
  TPaintedSheet &s = TheSheet();
  for (auto _ : state) {
    QPainter painter(&s.image);
    sheet::model::PaintReport(painter, s.sheet->Report(), s.clip, {});
  }
}
BENCHMARK(BM_RuntimeSheetPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return RunQtRatioBenches(argc, argv, "BM_DesignerGridPaint", "BM_RuntimeSheetPaint",
                           "painting a 300 x 60 sheet of merged blocks, designer / runtime: %.2f "
                           "(aim 1.2)\n");
}
