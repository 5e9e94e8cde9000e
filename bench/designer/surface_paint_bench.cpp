// Painting a 200 x 60 sheet's design surface (1280 x 800 offscreen, the
// whole visible part) beside a bare QTableView of the same rows, columns,
// sizes and texts. Prints the ratio (aim 1.5 or less).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <memory>

#include "bench/designer/qt_ratio_main.h"
#include "designer/editor/sheet_view.h"
#include "designer/surface/sheet_surface.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/cells/data_cell.h"

namespace {

// The design surface and the bare table get the same texts, cell sizes and widget size, and both
// paint into one shared image. Views builds the two on the first call of TheViews, which each
// benchmark makes before its timed loop, so building is not measured. Since it creates widgets,
// that call needs a QApplication to exist already.
constexpr int kRows = 200;
constexpr int kCols = 60;
constexpr int kRowHeight = 22;
constexpr int kColWidth = 72;
// At 72 by 22 pixels a cell, 1280 by 800 shows at most 18 columns and 37 rows of the bare table.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

std::string TextAt(int row, int col) {
  // Numbers run on along the rows: row 2, column 5 gives 2 * 60 + 5 = 125, while column 0 of that
  // row reads 第3行.
  return col == 0 ? "第" + std::to_string(row + 1) + "行" : std::to_string(row * kCols + col);
}

struct Views {
  std::unique_ptr<designer::editor::TRPForm> sheet;
  // The table does not own its model. Members are destroyed in reverse order, so declaring the
  // model first lets the table go before it.
  std::unique_ptr<QStandardItemModel> model;
  std::unique_ptr<QTableView> table;
  QImage image{kWidth, kHeight, QImage::Format_RGB32};
  Views() {
    auto made =
        designer::surface::BuildNewSheet(nullptr, "B1", 0, kRows, kCols, kRowHeight, kColWidth);
    taskmodel::TReport &report = made->Report();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        // Column 0 is filled as label text and the others as data cell values, so both kinds are
        // painted.
        taskmodel::TMainCell *main = report.CellAt(r, c)->MainCell();
        if (c == 0)
          main->SetLabelText(TextAt(r, c));
        else
          main->DataCell()->ValueText = TextAt(r, c);
      }
    // The texts are set before this point because made is empty once it has been moved into the
    // surface.
    sheet = std::make_unique<designer::editor::TRPForm>(
        std::make_unique<designer::surface::TSheetSurface>(std::move(made), ""));
    sheet->resize(kWidth, kHeight);
    model = std::make_unique<QStandardItemModel>(kRows, kCols);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        model->setItem(r, c, new QStandardItem(gbk::ToQString(TextAt(r, c))));
    table = std::make_unique<QTableView>();
    table->setModel(model.get());
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Hidden headers still decide the column widths and row heights, so the sizes must be set
    // although no header shows.
    table->horizontalHeader()->setDefaultSectionSize(kColWidth);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->resize(kWidth, kHeight);
  }
};

Views &TheViews() {
  static Views views;
  return views;
}

void BM_DesignSurfacePaint(benchmark::State &state) {
  Views &v = TheViews();
  // render paints at once into the image, even for a widget that was never shown, so no event loop
  // is needed here.
  for (auto _ : state)
    v.sheet->viewport()->render(&v.image);
}
BENCHMARK(BM_DesignSurfacePaint)->Unit(benchmark::kMillisecond);

void BM_BareTableViewPaint(benchmark::State &state) {
  Views &v = TheViews();
  for (auto _ : state)
    v.table->viewport()->render(&v.image);
}
BENCHMARK(BM_BareTableViewPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return RunQtRatioBenches(argc, argv, "BM_DesignSurfacePaint", "BM_BareTableViewPaint",
                           "painting a 200 x 60 design surface / a bare QTableView: %.2f (aim "
                           "1.5)\n");
}
