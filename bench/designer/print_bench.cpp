// Printing a 60-page sheet to PDF through the design program's print view
// beside the runtime's batch print of the same report cut into the same
// number of pages (50 rows a page). Prints the ratio (aim 1.5 or less).
#include <benchmark/benchmark.h>

#include <QPrinter>

#include <memory>
#include <string>

#include "bench/designer/qt_ratio_main.h"
#include "designer/editor/sheet_printing.h"
#include "designer/surface/sheet_surface.h"
#include "sheet/print/printer_list.h"

namespace {

// Prints one sheet to PDF in two ways, through the designer's page printing and through the
// runtime's batch print. Both benchmarks share one lazily built fixture, so they read the same
// report and print options, and each has its own printer set up alike. The page count follows from
// the constants: 3000 rows at 50 a page give 60 pages.
constexpr int kRows = 3000;
constexpr int kRowsPerPage = 50;

// PrintReport takes a task to ask for planar tables; this one answers null for every report.
class TNoTables : public sheet::model::IPrintTask {
public:
  sheet::model::IPrintTable *PlanarTable(taskmodel::TReport &) override { return nullptr; }
};

struct TSheets {
  TSheets() {
    auto built =
        designer::surface::BuildNewSheet(nullptr, "B1", designer::model::skBasic, kRows, 5, 20, 80);
    // Refers into the report that built owns. Moving the unique_ptr into the surface below moves
    // only the pointer, so the options set here go along with the sheet.
    taskmodel::TPrintOption &option = built->Report().PrintOption;
    designer::model::SetDesignPrintMode(option, designer::model::pmByScale);
    option.Margins = {10, 15, 10, 15};
    option.MultiPage = true;
    option.FloatRows = kRowsPerPage;
    // More than the sheet's 5 columns, so the width is not split and the pages run only downwards.
    option.FloatCols = 8;
    sheet = std::make_unique<designer::surface::TSheetSurface>(std::move(built), "");
    // The printers are declared below this constructor, yet they already exist here, since member
    // initializers run before the constructor body.
    for (QPrinter *printer : {&designerPrinter, &runtimePrinter}) {
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setFullPage(true);
      printer->setPageSize(QPageSize(QPageSize::A4));
    }
    designerPrinter.setOutputFileName("/tmp/designer_print_bench_a.pdf");
    runtimePrinter.setOutputFileName("/tmp/designer_print_bench_b.pdf");
  }
  std::unique_ptr<designer::surface::TSheetSurface> sheet;
  QPrinter designerPrinter{QPrinter::HighResolution};
  QPrinter runtimePrinter{QPrinter::HighResolution};
  TNoTables task;
};

TSheets &Sheets() {
  static TSheets sheets;
  return sheets;
}

void BM_DesignerPrint(benchmark::State &state) {
  TSheets &s = Sheets();
  designer::editor::TSheetLayout layout;
  std::string error;
  // Laid out once before the loop, so the layout is not part of the measured time.
  designer::editor::LayoutSheet(*s.sheet,
                                designer::editor::SettingsOf(s.sheet->Report().PrintOption),
                                designer::editor::MetricsOf(s.designerPrinter), layout, error);
  for (auto _ : state) {
    // New for each round, so that no round starts from the cuts of the one before.
    designer::model::TCutlines cuts;
    designer::editor::PrintSheetPages(s.designerPrinter, *s.sheet, cuts, layout, 0, 0, error);
  }
  designer::model::TCutlines cuts;
  designer::surface::Paginate(cuts, layout.Width, layout.Height, 1.0, layout.Geometry);
  // Cut lines include both outer edges, so pages are one fewer in each direction: 61 row cuts and
  // 2 column cuts give 60 * 1 = 60.
  state.counters["pages"] = (cuts.Rows.Count - 1) * (cuts.Cols.Count - 1);
}
BENCHMARK(BM_DesignerPrint)->Unit(benchmark::kMillisecond);

void BM_RuntimeBatchPrint(benchmark::State &state) {
  TSheets &s = Sheets();
  // The 60 is written out and must follow kRows / kRowsPerPage if either changes.
  for (auto _ : state)
    sheet::PrintReport(s.sheet->Report(), 1, 60, 1, s.runtimePrinter, s.task);
}
BENCHMARK(BM_RuntimeBatchPrint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return RunQtRatioBenches(argc, argv, "BM_DesignerPrint", "BM_RuntimeBatchPrint",
                           "printing 60 pages to PDF, designer / runtime batch print: %.2f (aim "
                           "1.5)\n");
}
